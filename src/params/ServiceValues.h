#pragma once
// The device's 16-bit value commands ("?VR", "VS"), its unique identifier ("?ID") and the
// address-assignment broadcast ("SA"), as the maintenance procedures use them. A failed
// read or write drops the link (CommError) so the connection manager rebuilds it; the
// broadcast is not answered and drops nothing.

#include "params/ParameterAccess.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kelvix::link {
class Link;
}

namespace kelvix::params {

using UniqueId = std::array<std::uint16_t, 6>;

class ServiceValues {
public:
    virtual ~ServiceValues() = default;

    // "?VR": the raw 32 bits of a 16-bit-identifier value (a float gives its bit pattern).
    [[nodiscard]] virtual std::optional<std::int32_t> readValue(std::uint32_t id16, std::uint32_t inst) = 0;
    // "VS": the raw 32 bits.
    virtual CommandResult writeValue(std::uint32_t id16, std::uint32_t inst, std::int32_t value) = 0;
    // "?ID": the six 16-bit groups, most significant first.
    [[nodiscard]] virtual std::optional<UniqueId> readUniqueId() = 0;
    // "SA" as a control frame to the broadcast address 255, handed straight to the USB
    // bridge and not answered.
    virtual CommandResult broadcastSetAddress(std::int32_t deviceType, std::int32_t serialNumber, std::uint8_t option,
                                              std::uint8_t address) = 0;
};

// "{0:X4}-{1:X4}-...": each group as four upper-case hex digits, joined by "-".
QString uniqueIdText(const UniqueId& id);

class DeviceServiceValues final : public ServiceValues {
public:
    explicit DeviceServiceValues(link::Link& link) : link_(link) {}

    [[nodiscard]] std::optional<std::int32_t> readValue(std::uint32_t id16, std::uint32_t inst) override;
    CommandResult writeValue(std::uint32_t id16, std::uint32_t inst, std::int32_t value) override;
    [[nodiscard]] std::optional<UniqueId> readUniqueId() override;
    CommandResult broadcastSetAddress(std::int32_t deviceType, std::int32_t serialNumber, std::uint8_t option,
                                      std::uint8_t address) override;

private:
    link::Link& link_;
};

}  // namespace kelvix::params
