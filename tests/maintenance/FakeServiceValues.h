#pragma once
// An in-memory device behind the 16-bit value commands, the unique identifier and the
// address broadcast: values by identifier and instance, a log of writes and broadcasts, and
// failure injection (a failing request counts as a dropped link, as over the real link).

#include "params/ServiceValues.h"

#include <bit>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kelvix::maintenance::testing {

class FakeServiceValues final : public params::ServiceValues {
public:
    struct Write {
        std::uint32_t id;
        std::uint32_t inst;
        std::int32_t value;
        friend bool operator==(const Write&, const Write&) = default;
    };

    std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> values;
    std::set<std::uint32_t> failingIds;  // reads and writes of these fail
    std::vector<Write> writes;
    std::vector<std::string> broadcasts;  // "type serial option address"
    std::optional<params::UniqueId> uniqueId;
    int linkDrops = 0;

    void setInt(std::uint32_t id, std::uint32_t inst, std::int32_t v) { values[{id, inst}] = v; }
    void setFloat(std::uint32_t id, std::uint32_t inst, float v)
    {
        values[{id, inst}] = std::bit_cast<std::int32_t>(v);
    }

    std::optional<std::int32_t> readValue(std::uint32_t id16, std::uint32_t inst) override
    {
        auto it = values.find({id16, inst});
        if (failingIds.count(id16) || it == values.end()) {
            ++linkDrops;
            return std::nullopt;
        }
        return it->second;
    }
    params::CommandResult writeValue(std::uint32_t id16, std::uint32_t inst, std::int32_t value) override
    {
        if (failingIds.count(id16)) {
            ++linkDrops;
            return params::CommandResult::Failed;
        }
        writes.push_back({id16, inst, value});
        values[{id16, inst}] = value;
        return params::CommandResult::Done;
    }
    std::optional<params::UniqueId> readUniqueId() override
    {
        if (!uniqueId)
            ++linkDrops;
        return uniqueId;
    }
    params::CommandResult broadcastSetAddress(std::int32_t type, std::int32_t serial, std::uint8_t option,
                                              std::uint8_t address) override
    {
        broadcasts.push_back(std::to_string(type) + " " + std::to_string(serial) + " " + std::to_string(option) + " " +
                             std::to_string(address));
        return params::CommandResult::Done;
    }
};

}  // namespace kelvix::maintenance::testing
