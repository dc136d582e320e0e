#pragma once
// The reads one walk collects: numeric and drop-down rows whose values are fetched together
// with "?PX" (up to 50 per request) instead of one request each. The walk's own list lives for
// one walk; the monitor refresh keeps its list, which is the same every cycle (BindingEngine).
// The values go into the parameter model, which shows them.

#include "params/ParameterAccess.h"
#include "params/ParameterModel.h"

#include <cstdint>
#include <vector>

namespace kelvix::params {

inline constexpr std::int32_t kBulkNumeric = 1;
inline constexpr std::int32_t kBulkDropDown = 2;

struct sBulkParRecords {
    std::int32_t instance = 0;
    std::uint32_t identifier = 0;
    std::int32_t kind = 0;  // 1 numeric, 2 drop-down
    int seq = 0;            // the catalogue row the value belongs to
};

class BulkList {
public:
    static constexpr int kCapacity = 1000;

    // Empties the list; the storage stays for the next walk.
    void clear() { BulkParIndex_ = 0; }
    int BulkParIndex() const { return BulkParIndex_; }
    const sBulkParRecords& record(int i) const { return entries_.at(static_cast<std::size_t>(i)); }

    // False (and nothing stored) when the list is full; the catalogue needs 366 of 1000.
    bool append(const CatalogueRow& row);

    // Reads every record, 50 per "?PX" in list order, into the model. Stops at the first failed
    // request (false); the rows of that and later requests are marked as failed reads and keep
    // their values.
    bool readValues(ParameterAccess& device, ParameterModel& model);

private:
    std::vector<sBulkParRecords> entries_;  // the first BulkParIndex_ are in use
    int BulkParIndex_ = 0;
};

}  // namespace kelvix::params
