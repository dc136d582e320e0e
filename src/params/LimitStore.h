#pragma once
// The limits the device reported for each parameter, kept for the whole run. Filled by the
// limit walk; every numeric binder looks its limits up here instead of asking the device.
// Fixed storage of 1000 records that fill from the front; a record is found by identifier and
// instance together through a hash index, so the lookups of the per-cycle walks are O(1).

#include "params/ParameterAccess.h"

#include <array>
#include <cstddef>
#include <cstdint>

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
    // Changes whenever stored limits may have changed (never 0): lets a reader keep limits it
    // looked up until then.
    std::uint64_t version() const { return version_; }
    const sParLimitsStore& record(int i) const { return records_.at(static_cast<std::size_t>(i)); }

private:
    // Open addressing with linear probing over twice the capacity, so a probe run stays short.
    // A slot holds the record number + 1; 0 is an empty slot. Records are never removed one by
    // one, only all together by Initialize.
    static constexpr std::size_t kIndexSize = 2048;
    static_assert(kIndexSize >= 2 * kCapacity && (kIndexSize & (kIndexSize - 1)) == 0);

    // The slot that holds this pair's record, or the empty slot where it goes.
    std::size_t slotOf(std::uint32_t ParID, std::uint8_t Inst) const;

    std::array<sParLimitsStore, kCapacity> records_{};
    int ctr_ = 0;
    std::array<std::uint16_t, kIndexSize> index_{};
    std::uint64_t version_ = 1;
};

}  // namespace kelvix::params
