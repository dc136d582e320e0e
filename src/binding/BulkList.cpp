/*
 * Collects catalogue rows as bulk records and fetches their values in requests of at most
 * kMaxBulkCount. Each value goes into the parameter model as a drop-down entry or a numeric value.
 * clear only resets BulkParIndex_, so append overwrites old slots before growing entries_.
 */
#include "binding/BulkList.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace kelvix::params {

bool BulkList::append(const CatalogueRow& row)
{
    // A full list returns false before BulkParIndex_ moves, so no slot is taken.
    if (BulkParIndex_ >= kCapacity)
        return false;
    const auto i = static_cast<std::size_t>(BulkParIndex_++);
    const sBulkParRecords r{static_cast<std::int32_t>(row.instance), row.identifier,
                            row.isDropDown() ? kBulkDropDown : kBulkNumeric, row.seq};
    if (i < entries_.size())
        entries_[i] = r;
    else
        entries_.push_back(r);
    return true;
}

bool BulkList::readValues(ParameterAccess& device, ParameterModel& model)
{
    std::array<ParRef, kMaxBulkCount> refs;
    // Requests go in chunks of kMaxBulkCount: with 50 and 120 records they cover records 0-49,
    // 50-99 and 100-119 (n = 20).
    for (int first = 0; first < BulkParIndex_; first += static_cast<int>(kMaxBulkCount)) {
        const auto n = static_cast<std::size_t>(std::min(static_cast<int>(kMaxBulkCount), BulkParIndex_ - first));
        const auto chunk = std::span(entries_).subspan(static_cast<std::size_t>(first), n);
        for (std::size_t i = 0; i < n; ++i)
            refs[i] = {chunk[i].identifier, static_cast<std::uint32_t>(chunk[i].instance)};
        const std::optional<BulkValues> values = device.PAR_GetMultiple(std::span(refs).first(n));
        if (!values) {
            // A failed request marks its own records and every later one as failed; earlier chunks
            // were already stored.
            for (const sBulkParRecords& r : std::span(entries_).subspan(
                     static_cast<std::size_t>(first), static_cast<std::size_t>(BulkParIndex_ - first)))
                model.readFailed(r.seq);
            return false;
        }
        // Values an implementation did not return count as 0.
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t bits = i < values->count ? values->values[i] : 0;
            if (chunk[i].kind == kBulkDropDown)
                model.setEntryValue(chunk[i].seq, bits);
            else
                model.setNumeric(chunk[i].seq, bits);
        }
    }
    return true;
}

}  // namespace kelvix::params
