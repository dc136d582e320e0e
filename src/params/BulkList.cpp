#include "params/BulkList.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace kelvix::params {

bool BulkList::append(const sBulkParRecords& r, ui::Element& label, ui::Element* comboBox) {
    if (BulkParIndex_ >= kCapacity) return false;
    const auto i = static_cast<std::size_t>(BulkParIndex_++);
    records_[i] = r;
    BulkParRecord_LabelValues[i] = &label;
    BulkParRecord_ComboValues[i] = comboBox;
    return true;
}

bool BulkList::appendNumeric(std::uint32_t Inst, std::uint32_t ParID, double Factor, int NbDeci, ui::Element& label) {
    return append({static_cast<std::int32_t>(Inst), ParID, Factor, NbDeci, kBulkNumeric, 0}, label, nullptr);
}

bool BulkList::appendDropDown(std::uint32_t Inst, std::uint32_t ParID, int offset, ui::Element& label,
                              ui::Element& comboBox) {
    return append({static_cast<std::int32_t>(Inst), ParID, 0, 0, kBulkDropDown, offset}, label, &comboBox);
}

bool BulkList::readValues(ParameterAccess& device, const LimitStore& limits, const NumberFormat& format) const {
    std::vector<ParRef> refs;
    std::vector<std::int32_t> values;
    for (int first = 0; first < BulkParIndex_; first += static_cast<int>(kMaxBulkCount)) {
        const int n = std::min(static_cast<int>(kMaxBulkCount), BulkParIndex_ - first);
        refs.clear();
        for (int i = first; i < first + n; ++i) {
            const sBulkParRecords& r = records_[static_cast<std::size_t>(i)];
            refs.push_back({r.identifier, static_cast<std::uint32_t>(r.instance)});
        }
        values.assign(static_cast<std::size_t>(n), 0);
        if (device.PAR_GetMultiple(refs, values)) return false;
        for (int i = 0; i < n; ++i) show(first + i, values[static_cast<std::size_t>(i)], limits, format);
    }
    return true;
}

void BulkList::show(int i, std::int32_t bits, const LimitStore& limits, const NumberFormat& format) const {
    const auto k = static_cast<std::size_t>(i);
    const sBulkParRecords& r = records_[k];
    ui::Element& label = *BulkParRecord_LabelValues[k];
    if (r.kind == kBulkNumeric) {
        const sParLimits lim = limits.GetLimit(r.identifier, static_cast<std::uint8_t>(r.instance));
        const ShownValue shown = showNumericValue(bits, lim, r.factor, r.decimals, format);
        label.setText(shown.text);
        label.setRaw(shown.raw);
    } else if (r.kind == kBulkDropDown) {
        label.setText(dropDownTextOf(bits, r.offset, *BulkParRecord_ComboValues[k]));
    }
}

ShownValue showNumericValue(std::int32_t bits, const sParLimits& limits, double factor, int nbDeci,
                            const NumberFormat& format) {
    if (limits.type == kParInt) {
        const double v = factor * static_cast<double>(bits);
        const QString text = format.decimals(v, nbDeci, Width::Double);
        return {text, text};
    }
    if (limits.type == kParFloat) {
        const float f = std::bit_cast<float>(bits);
        if (std::isnan(f)) return {QStringLiteral("NA"), QString()};
        const double wide = factor < 0 ? (-factor) / static_cast<double>(f) : static_cast<double>(f) * factor;
        const auto v = static_cast<float>(wide);
        return {format.decimals(v, nbDeci, Width::Single), format.general(v, Width::Single)};
    }
    return {QStringLiteral("Typ Err"), QStringLiteral("Typ Err")};
}

QString dropDownTextOf(std::int32_t bits, std::int32_t offset, const ui::Element& comboBox) {
    const std::int64_t index = std::int64_t{bits} - offset + 1;
    if (index < 0 || index >= comboBox.count()) return QStringLiteral("ERROR!");
    return comboBox.itemText(static_cast<int>(index));
}

}  // namespace kelvix::params
