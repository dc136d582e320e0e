#pragma once
// The reads one walk collects: numeric and drop-down fields whose values are fetched together
// with "?PX" (up to 50 per request) instead of one request each. Lives for one walk only.

#include "params/LimitStore.h"
#include "params/NumberFormat.h"
#include "params/ParameterAccess.h"
#include "ui/model/Element.h"

#include <array>
#include <cstdint>

namespace kelvix::params {

inline constexpr std::int32_t kBulkNumeric = 1;
inline constexpr std::int32_t kBulkDropDown = 2;

struct sBulkParRecords {
    std::int32_t instance = 0;
    std::uint32_t identifier = 0;
    double factor = 0;       // numeric only
    std::int32_t decimals = 0;  // numeric only
    std::int32_t kind = 0;   // 1 numeric, 2 drop-down
    std::int32_t offset = 0; // drop-down only
};

class BulkList {
public:
    static constexpr int kCapacity = 1000;

    void clear() { BulkParIndex_ = 0; }
    int BulkParIndex() const { return BulkParIndex_; }
    const sBulkParRecords& record(int i) const { return records_.at(static_cast<std::size_t>(i)); }

    // False (and nothing stored) when the list is full; the catalogue needs 366 of 1000.
    bool appendNumeric(std::uint32_t Inst, std::uint32_t ParID, double Factor, int NbDeci, ui::Element& label);
    bool appendDropDown(std::uint32_t Inst, std::uint32_t ParID, int offset, ui::Element& label, ui::Element& comboBox);

    // Reads every record, 50 per "?PX" in list order, and shows the values. Stops at the first
    // failed request (false); the records of that and later requests keep their texts.
    bool readValues(ParameterAccess& device, const LimitStore& limits, const NumberFormat& format) const;

private:
    bool append(const sBulkParRecords& r, ui::Element& label, ui::Element* comboBox);
    void show(int i, std::int32_t bits, const LimitStore& limits, const NumberFormat& format) const;

    std::array<sBulkParRecords, kCapacity> records_{};
    std::array<ui::Element*, kCapacity> BulkParRecord_LabelValues{};
    std::array<ui::Element*, kCapacity> BulkParRecord_ComboValues{};
    int BulkParIndex_ = 0;
};

// What a numeric value label shows for the raw 32 bits of a device value.
struct ShownValue {
    QString text;
    QString raw;
};
ShownValue showNumericValue(std::int32_t bits, const sParLimits& limits, double factor, int nbDeci,
                            const NumberFormat& format);

// The text of the drop-down entry that stands for a device value, or "ERROR!".
QString dropDownTextOf(std::int32_t bits, std::int32_t offset, const ui::Element& comboBox);

}  // namespace kelvix::params
