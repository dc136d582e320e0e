/*
 * Stores parameter limits in a fixed record array filled from the front, with a 2048-slot index
 * keyed by identifier and instance. SaveNewLimit and GetLimit both go through slotOf, which
 * returns the slot holding the pair or the empty slot where it would go. A slot holds the record
 * number plus one, and each change increments version_.
 */
#include "params/LimitStore.h"

namespace kelvix::params {

void LimitStore::Initialize()
{
    records_.fill(sParLimitsStore{});
    index_.fill(0);
    ctr_ = 0;
    ++version_;
}

std::size_t LimitStore::slotOf(std::uint32_t ParID, std::uint8_t Inst) const
{
    // Fibonacci hashing of identifier and instance; the top bits pick the slot.
    const std::uint64_t key = (std::uint64_t{ParID} << 8) | Inst;
    // The shift keeps the top 11 bits, giving a slot in 0..2047.
    std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 53);
    static_assert(std::size_t{1} << (64 - 53) == kIndexSize);
    // The probe always ends, because at most 1000 of the 2048 slots are ever used.
    while (index_[slot] != 0) {
        const sParLimitsStore& r = records_[index_[slot] - 1u];
        if (r.identifier == ParID && r.instance == Inst)
            break;
        slot = (slot + 1) & (kIndexSize - 1);
    }
    return slot;
}

LimitStore::SaveResult LimitStore::SaveNewLimit(std::uint32_t ParID, std::uint8_t Inst, const sParLimits& Limit)
{
    const std::size_t slot = slotOf(ParID, Inst);
    if (index_[slot] != 0) {
        records_[index_[slot] - 1u].limits = Limit;
        ++version_;
        return SaveResult::Updated;
    }
    if (ctr_ >= kCapacity)
        return SaveResult::Refused;
    records_[static_cast<std::size_t>(ctr_)] = sParLimitsStore{ParID, Inst, Limit};
    ++ctr_;
    index_[slot] = static_cast<std::uint16_t>(ctr_);
    ++version_;
    return SaveResult::Added;
}

sParLimits LimitStore::GetLimit(std::uint32_t ParID, std::uint8_t Inst) const
{
    const std::size_t slot = slotOf(ParID, Inst);
    if (index_[slot] == 0)
        return sParLimits{};
    return records_[index_[slot] - 1u].limits;
}

}  // namespace kelvix::params
