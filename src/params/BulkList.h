#pragma once
// The reads one walk collects: numeric and drop-down fields whose values are fetched together
// with "?PX" (up to 50 per request) instead of one request each. The walk's own list lives for
// one walk; the monitor refresh keeps its list, which is the same every cycle (BindingEngine).

#include "params/LimitStore.h"
#include "params/NumberFormat.h"
#include "params/ParameterAccess.h"
#include "ui/model/Element.h"

#include <cstdint>
#include <vector>

namespace kelvix::params {

inline constexpr std::int32_t kBulkNumeric = 1;
inline constexpr std::int32_t kBulkDropDown = 2;

struct sBulkParRecords {
    std::int32_t instance = 0;
    std::uint32_t identifier = 0;
    double factor = 0;          // numeric only
    std::int32_t decimals = 0;  // numeric only
    std::int32_t kind = 0;      // 1 numeric, 2 drop-down
    std::int32_t offset = 0;    // drop-down only
};

class BulkList {
public:
    static constexpr int kCapacity = 1000;

    // Empties the list; the storage stays for the next walk.
    void clear() { BulkParIndex_ = 0; }
    int BulkParIndex() const { return BulkParIndex_; }
    const sBulkParRecords& record(int i) const { return entries_.at(static_cast<std::size_t>(i)).record; }

    // False (and nothing stored) when the list is full; the catalogue needs 366 of 1000.
    bool appendNumeric(std::uint32_t Inst, std::uint32_t ParID, double Factor, int NbDeci, ui::Element& label);
    bool appendDropDown(std::uint32_t Inst, std::uint32_t ParID, int offset, ui::Element& label, ui::Element& comboBox);

    // Reads every record, 50 per "?PX" in list order, and shows the values. Stops at the first
    // failed request (false); the records of that and later requests keep their texts.
    bool readValues(ParameterAccess& device, const LimitStore& limits, const NumberFormat& format);

private:
    // What the last read showed for a numeric record. Showing is a function of the value's bits
    // and limits alone (factor, decimals and the number format are fixed), so a value whose bits
    // and limits are unchanged, in a label that still holds the very strings put there last
    // time, would be shown exactly as it is: it is left alone.
    struct Shown {
        std::uint64_t limitsVersion = 0;  // the limit store's version `limits` was looked up in; 0 never
        sParLimits limits{};
        std::int32_t bits = 0;
        bool valid = false;  // bits, text and raw describe the label
        QString text;        // the label's text and raw value after showing (shared with the label)
        QString raw;
    };
    struct Entry {
        sBulkParRecords record;
        ui::Element* label = nullptr;     // BulkParRecord_LabelValues
        ui::Element* comboBox = nullptr;  // BulkParRecord_ComboValues (drop-down records)
        Shown shown;
    };

    bool append(const sBulkParRecords& r, ui::Element& label, ui::Element* comboBox);
    void show(Entry& e, std::int32_t bits, const LimitStore& limits, const NumberFormat& format);

    std::vector<Entry> entries_;  // the first BulkParIndex_ are in use
    int BulkParIndex_ = 0;
};

// Shows the raw 32 bits of a device value in a numeric value label: its text and its raw value.
void showNumericValue(std::int32_t bits, const sParLimits& limits, double factor, int nbDeci,
                      const NumberFormat& format, ui::Element& label);

// The text of the drop-down entry that stands for a device value, or "ERROR!".
QString dropDownTextOf(std::int32_t bits, std::int32_t offset, const ui::Element& comboBox);

}  // namespace kelvix::params
