#pragma once
// The limits the device reported for each parameter, kept for the whole run. Filled by the
// limit walk; every numeric binder looks its limits up here instead of asking the device.
// Fixed storage of 1000 records that fill from the front; a record is found by identifier and
// instance together (hash index, so the per-cycle walks stay cheap).

#include "params/ParameterAccess.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace kelvix::params {

struct sParLimitsStore {
    std::uint32_t identifier = 0;  // 0 marks a free record
    std::uint8_t instance = 0;
    sParLimits limits{};
};

class LimitStore {
public:
    static constexpr int kCapacity = 1000;

    enum class SaveResult : std::uint8_t { Updated, Added, Refused };

    // Marks every record free and starts filling from the front again.
    void Initialize();

    // Overwrites the record of this pair, or takes the next free record. When all records are
    // in use a new pair is refused: nothing is written and the caller reports it.
    SaveResult SaveNewLimit(std::uint32_t ParID, std::uint8_t Inst, const sParLimits& Limit);

    // The stored limits of this pair; type 255 when none are stored.
    sParLimits GetLimit(std::uint32_t ParID, std::uint8_t Inst) const;

    int LimitStoreCtr() const { return ctr_; }
    const sParLimitsStore& record(int i) const { return records_.at(static_cast<std::size_t>(i)); }

private:
    static std::uint64_t key(std::uint32_t id, std::uint8_t inst) { return (std::uint64_t{id} << 8) | inst; }

    std::array<sParLimitsStore, kCapacity> records_{};
    int ctr_ = 0;
    std::unordered_map<std::uint64_t, int> index_;
};

}  // namespace kelvix::params
