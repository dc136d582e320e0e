#pragma once
// The simulated device's parameters: numeric values (float or integer, with limits and a
// write permission) keyed by identifier and instance, and byte-string values (display
// texts). The device keeps one store for its 32-bit identifiers and one for its 16-bit ones.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvix::sim {

enum class ParType : std::uint8_t { Float = 0, Int = 1 };

struct Parameter {
    std::uint32_t id = 0;
    std::uint8_t instance = 1;
    ParType type = ParType::Int;
    std::uint32_t min = 0;  // raw 32 bits: a signed integer or a float bit pattern
    std::uint32_t max = 0;
    std::uint32_t value = 0;
    bool writable = true;
};

Parameter floatParameter(std::uint32_t id, std::uint8_t instance, float min, float max, float value,
                         bool writable = true);
Parameter intParameter(std::uint32_t id, std::uint8_t instance, std::int32_t min, std::int32_t max, std::int32_t value,
                       bool writable = true);

enum class SetResult : std::uint8_t { Ok, NotAvailable, ReadOnly, OutOfRange };

class ParameterStore {
public:
    // Adds a parameter, or replaces the one with the same identifier and instance.
    void addParameter(const Parameter& parameter);
    const Parameter* find(std::uint32_t id, std::uint8_t instance) const;

    // A write as the protocol does it: the value must lie within the limits.
    SetResult set(std::uint32_t id, std::uint8_t instance, std::uint32_t raw);
    // The device's own update (measurements, tests): no limit or permission check.
    bool force(std::uint32_t id, std::uint8_t instance, std::uint32_t raw);

    // True when raw lies within the parameter's limits (a NaN never does).
    static bool withinLimits(const Parameter& parameter, std::uint32_t raw);

    // Byte-string values with a fixed capacity.
    void addBytes(std::uint32_t id, std::uint8_t instance, std::string_view initial, std::size_t capacity);
    const std::vector<std::uint8_t>* bytes(std::uint32_t id, std::uint8_t instance) const;
    std::size_t bytesCapacity(std::uint32_t id, std::uint8_t instance) const;
    SetResult setBytes(std::uint32_t id, std::uint8_t instance, std::size_t offset,
                       const std::vector<std::uint8_t>& data);

    std::size_t size() const { return numeric_.size(); }

private:
    using Key = std::uint64_t;
    static Key key(std::uint32_t id, std::uint8_t instance) { return (std::uint64_t{id} << 8) | instance; }

    struct ByteValue {
        std::vector<std::uint8_t> data;
        std::size_t capacity = 0;
    };

    std::map<Key, Parameter> numeric_;
    std::map<Key, ByteValue> bytes_;
};

}  // namespace kelvix::sim
