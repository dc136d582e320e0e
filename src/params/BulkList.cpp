/*
 * Keeps a reusable list of bulk-read entries, each tying a device parameter reference to a label
 * and, for drop-downs, a combo box. readValues fetches the values in requests of at most
 * kMaxBulkCount and shows each one. BulkParIndex_ counts the entries in use, and append overwrites
 * old slots before it grows the vector. Each numeric entry caches the last bits, limits and the
 * exact label strings it wrote, so an unchanged value skips formatting.
 */
#include "params/BulkList.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <span>

namespace kelvix::params {

namespace {

// The same string data, not only the same text: while one of the two is kept, the other
// cannot have changed.
bool sameString(const QString& a, const QString& b)
{
    // Equal text held in a different buffer counts as changed, which costs only a redundant
    // reformat.
    return a.constData() == b.constData() && a.size() == b.size();
}

// A new value often shows as the text already there (it moved below the decimals shown):
// compare first, and build a QString only for a text that changed.
void showText(ui::Element& label, QStringView text)
{
    if (label.text() != text)
        label.setText(text.toString());
}
void showRaw(ui::Element& label, QStringView raw)
{
    if (label.raw() != raw)
        label.setRaw(raw.toString());
}

}  // namespace

bool BulkList::append(const sBulkParRecords& r, ui::Element& label, ui::Element* comboBox)
{
    // A full list refuses the record without advancing BulkParIndex_.
    if (BulkParIndex_ >= kCapacity)
        return false;
    const auto i = static_cast<std::size_t>(BulkParIndex_++);
    Entry e{r, &label, comboBox, {}};
    // A reused slot gets a default Shown cache, so its first show always formats.
    if (i < entries_.size())
        entries_[i] = std::move(e);
    else
        entries_.push_back(std::move(e));
    return true;
}

bool BulkList::appendNumeric(std::uint32_t Inst, std::uint32_t ParID, double Factor, int NbDeci, ui::Element& label)
{
    return append({static_cast<std::int32_t>(Inst), ParID, Factor, NbDeci, kBulkNumeric, 0}, label, nullptr);
}

bool BulkList::appendDropDown(std::uint32_t Inst, std::uint32_t ParID, int offset, ui::Element& label,
                              ui::Element& comboBox)
{
    return append({static_cast<std::int32_t>(Inst), ParID, 0, 0, kBulkDropDown, offset}, label, &comboBox);
}

bool BulkList::readValues(ParameterAccess& device, const LimitStore& limits, const NumberFormat& format)
{
    std::array<ParRef, kMaxBulkCount> refs;
    // With a chunk size of 50, 120 entries are read as 50, 50 and 20.
    for (int first = 0; first < BulkParIndex_; first += static_cast<int>(kMaxBulkCount)) {
        const auto n = static_cast<std::size_t>(std::min(static_cast<int>(kMaxBulkCount), BulkParIndex_ - first));
        const auto chunk = std::span(entries_).subspan(static_cast<std::size_t>(first), n);
        for (std::size_t i = 0; i < n; ++i)
            refs[i] = {chunk[i].record.identifier, static_cast<std::uint32_t>(chunk[i].record.instance)};
        const std::optional<BulkValues> values = device.PAR_GetMultiple(std::span(refs).first(n));
        // A failed request returns at once: earlier chunks are already shown, and later ones keep
        // their old text.
        if (!values)
            return false;
        // Values an implementation did not return count as 0.
        for (std::size_t i = 0; i < n; ++i)
            show(chunk[i], i < values->count ? values->values[i] : 0, limits, format);
    }
    return true;
}

void BulkList::show(Entry& e, std::int32_t bits, const LimitStore& limits, const NumberFormat& format)
{
    const sBulkParRecords& r = e.record;
    ui::Element& label = *e.label;
    // Drop-down entries bypass the cache and are reformatted on every read.
    if (r.kind == kBulkDropDown) {
        label.setText(dropDownTextOf(bits, r.offset, *e.comboBox));
        return;
    }
    if (r.kind != kBulkNumeric)
        return;

    Shown& s = e.shown;
    // When the limit store's version changes, the limits are fetched again and the cache is
    // dropped, because the limit type decides how the bits are read.
    if (s.limitsVersion != limits.version()) {
        s.limits = limits.GetLimit(r.identifier, static_cast<std::uint8_t>(r.instance));
        s.limitsVersion = limits.version();
        s.valid = false;
    }
    // The skip needs both the same bits and the very strings written last time; if anything else
    // has set the label, it is formatted again.
    if (s.valid && s.bits == bits && sameString(label.text(), s.text) && sameString(label.raw(), s.raw))
        return;
    showNumericValue(bits, s.limits, r.factor, r.decimals, format, label);
    s.bits = bits;
    s.text = label.text();
    s.raw = label.raw();
    s.valid = true;
}

void showNumericValue(std::int32_t bits, const sParLimits& limits, double factor, int nbDeci,
                      const NumberFormat& format, ui::Element& label)
{
    if (limits.type == kParInt) {
        // E.g. bits 250 with factor 0.1 and 1 decimal show "25.0", both as text and as raw.
        const double v = factor * static_cast<double>(bits);
        const NumberText text = format.decimalsText(v, nbDeci, Width::Double);
        showText(label, text.view());
        showRaw(label, text.view());
    } else if (limits.type == kParFloat) {
        const float f = std::bit_cast<float>(bits);
        if (std::isnan(f)) {
            label.setText(QStringLiteral("NA"));
            label.setRaw(QString());
            return;
        }
        // A negative factor divides instead: factor -1000 with f = 4 gives 250. The result is
        // computed in double and then narrowed to float.
        const double wide = factor < 0 ? (-factor) / static_cast<double>(f) : static_cast<double>(f) * factor;
        const auto v = static_cast<float>(wide);
        showText(label, format.decimalsText(v, nbDeci, Width::Single).view());
        // The raw text is the general format of the value, while the label shows nbDeci decimals.
        showRaw(label, format.generalText(v, Width::Single).view());
    } else {
        label.setText(QStringLiteral("Typ Err"));
        label.setRaw(QStringLiteral("Typ Err"));
    }
}

QString dropDownTextOf(std::int32_t bits, std::int32_t offset, const ui::Element& comboBox)
{
    // The 64-bit sum cannot overflow for any bits or offset; e.g. bits 3 with offset 2 selects
    // item 2.
    const std::int64_t index = std::int64_t{bits} - offset + 1;
    if (index < 0 || index >= comboBox.count())
        return QStringLiteral("ERROR!");
    return comboBox.itemText(static_cast<int>(index));
}

}  // namespace kelvix::params
