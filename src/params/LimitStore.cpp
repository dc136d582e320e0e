#include "params/LimitStore.h"

namespace kelvix::params {

void LimitStore::Initialize() {
    records_.fill(sParLimitsStore{});
    index_.clear();
    ctr_ = 0;
}

LimitStore::SaveResult LimitStore::SaveNewLimit(std::uint32_t ParID, std::uint8_t Inst, const sParLimits& Limit) {
    if (auto it = index_.find(key(ParID, Inst)); it != index_.end()) {
        records_[static_cast<std::size_t>(it->second)].limits = Limit;
        return SaveResult::Updated;
    }
    if (ctr_ >= kCapacity) return SaveResult::Refused;
    records_[static_cast<std::size_t>(ctr_)] = sParLimitsStore{ParID, Inst, Limit};
    index_.emplace(key(ParID, Inst), ctr_);
    ++ctr_;
    return SaveResult::Added;
}

sParLimits LimitStore::GetLimit(std::uint32_t ParID, std::uint8_t Inst) const {
    auto it = index_.find(key(ParID, Inst));
    if (it == index_.end()) return sParLimits{};
    return records_[static_cast<std::size_t>(it->second)].limits;
}

}  // namespace kelvix::params
