/*
 * Holds, for each row of a table numbered 1..n, what the device last reported and what is staged
 * for the next write, and tells subscribed observers about each change. The device-side setters
 * (setNumeric, setEntryValue, setText, setShown, readFailed, markStale) update a row's DeviceValue
 * and announce Change::Device only when its text, bits or state actually changed. The staging
 * calls check typed text against limits from the LimitStore and announce Change::Staged. Rows live
 * in rows_ at seq - 1, with shown_ as a parallel cache of the limits each numeric value was
 * formatted under. currentCount_ tracks how many rows are in Read, and every state change goes
 * through setDeviceState to keep it exact.
 */
#include "params/ParameterModel.h"

#include "params/DisplayString.h"
#include "params/TypedValue.h"
#include "params/Utf8Text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace kelvix::params {

namespace {

// Replaces `target` only when the text differs, so that an unchanged value keeps its string
// (and costs no allocation) and announces nothing. True when it changed.
bool assign(QString& target, QStringView text)
{
    // Comparing against the view first means an equal text costs no allocation.
    if (target == text)
        return false;
    target = text.toString();
    return true;
}

// A number in the row's units shown within the stored limits' type.
QString shownLimit(const CatalogueRow& r, const sParLimits& lim, std::uint32_t bits, const NumberFormat& format)
{
    // With integer limits the bits are read as signed 32 and scaled by the row's factor, e.g. bits
    // 0xFFFFFFF6 give -10, and with a factor of 0.1 that is -1. With float limits the bits are the
    // float itself and the factor is not applied.
    if (lim.type == kParInt)
        return format.general(static_cast<double>(static_cast<std::int32_t>(bits)) * r.factor, Width::Double);
    return format.general(std::bit_cast<float>(bits), Width::Single);
}

}  // namespace

ParameterModel::ParameterModel(NumberFormat format, std::span<const CatalogueRow> rows)
    : format_(std::move(format)), table_(rows)
{
    rows_.reserve(rows.size());
    for (const CatalogueRow& row : rows) {
        // index(seq) is seq - 1, so a row numbered out of order or with a gap would land at the
        // wrong slot. Such a table throws here instead.
        if (row.seq != static_cast<int>(rows_.size()) + 1)
            throw std::logic_error("parameter model: rows must be numbered 1..n in order");
        Parameter p;
        // Points into the span the model was given, which it does not own, so those rows must
        // outlive the model.
        p.row = &row;
        p.device.text = fromUtf8View(row.initialText);
        if (row.isDropDown()) {
            // -1 marks a drop-down on which nothing has been chosen yet. setEntries resets to the
            // same marker, while clearing through stageEntry(seq, 0) leaves 0.
            p.staged.entry = -1;
            // Rows whose entries come at run time get their list later from setEntries. Until then
            // the list is empty, and setEntryValue shows "ERROR!". Other rows get an empty entry 0
            // followed by the catalogue entries, so entries[k] is entry k.
            if (!row.hasRuntimeEntries()) {
                p.entries << QString();
                for (const DropDownEntry& e : entriesFor(row, MeasurementChip::Unknown))
                    p.entries << fromUtf8View(e.text);
            }
        }
        rows_.push_back(std::move(p));
    }
    // One cache slot per row, at the same index as rows_.
    shown_.resize(rows_.size());
}

std::optional<int> ParameterModel::findSeq(std::string_view elementName)
{
    // Built once, on the first call, from catalogue() and not from this model's table. Each row is
    // keyed by its value label and, if present, its input. emplace keeps the first row when two
    // rows share a name.
    static const std::unordered_map<std::string_view, int> bySeq = [] {
        std::unordered_map<std::string_view, int> m;
        for (const CatalogueRow& r : catalogue()) {
            m.emplace(r.valueLabel, r.seq);
            if (!r.input.empty())
                m.emplace(r.input, r.seq);
        }
        return m;
    }();
    const auto it = bySeq.find(elementName);
    if (it == bySeq.end())
        return std::nullopt;
    return it->second;
}

std::optional<int> ParameterModel::findRow(std::string_view elementName) const
{
    // Only a model over the catalogue itself (same data pointer) can use the shared map. Any other
    // table is scanned in order, and there an empty name never matches, even a row with an empty
    // input.
    if (table_.data() == catalogue().data())
        return findSeq(elementName);
    for (const CatalogueRow& r : table_)
        if (!elementName.empty() && (r.valueLabel == elementName || r.input == elementName))
            return r.seq;
    return std::nullopt;
}

int ParameterModel::seqOf(std::string_view elementName)
{
    // Static, so the lookup is always in the catalogue, whatever table a model was built with.
    if (const std::optional<int> seq = findSeq(elementName))
        return *seq;
    throw std::logic_error("parameter model: no catalogue row has the element " + std::string(elementName));
}

int ParameterModel::subscribe(Observer observer)
{
    // Tokens count up from 1 and are never reused, so unsubscribing a stale token removes nothing.
    observers_.emplace_back(nextToken_, std::move(observer));
    return nextToken_++;
}

void ParameterModel::unsubscribe(int token)
{
    std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

void ParameterModel::notify(int seq, Change change)
{
    for (const auto& [token, observer] : observers_)
        observer(seq, change);
}

void ParameterModel::setDeviceState(Parameter& p, ValueState state)
{
    // Returning on an unchanged state keeps currentCount_ from counting a row twice. The count
    // rises only on entering Read and falls only on leaving it.
    if (p.device.state == state)
        return;
    if (p.device.state == ValueState::Read)
        --currentCount_;
    if (state == ValueState::Read)
        ++currentCount_;
    p.device.state = state;
}

// ---- the device side ----------------------------------------------------------------------------

sParLimits ParameterModel::limitsOf(int seq) const
{
    const CatalogueRow& r = *at(seq).row;
    return limits_.GetLimit(r.identifier, r.instance);
}

void ParameterModel::setNumeric(int seq, std::int32_t bits, NumericSource source)
{
    Parameter& p = mut(seq);
    const CatalogueRow& r = *p.row;
    Shown& s = shown_[index(seq)];
    // Limits are fetched again only when the store's version moved. A slot still at version 0
    // always fetches, and a new fetch forces the texts to be rebuilt.
    if (s.limitsVersion != limits_.version()) {
        s.limits = limits_.GetLimit(r.identifier, r.instance);
        s.limitsVersion = limits_.version();
        s.valid = false;
    }
    // The same bits under the same limits show as they are shown: nothing to do.
    if (s.valid && s.source == source && p.device.bits == bits && p.device.state == ValueState::Read)
        return;

    DeviceValue& d = p.device;
    // Starts true for new bits or for a row coming back from NeverRead, Failed or Stale. Such a
    // row announces even when its texts come out the same.
    bool changed = d.bits != bits || d.state != ValueState::Read;
    d.bits = bits;
    if (s.limits.type == kParInt) {
        // For example, bits 1234 with a factor of 0.01 give 12.34, shown with the row's decimals.
        // A read keeps that same text as raw, while a written value gets the full-precision
        // general text.
        const double v = r.factor * static_cast<double>(bits);
        const NumberText text = format_.decimalsText(v, r.decimals, Width::Double);
        changed |= assign(d.text, text.view());
        if (source == NumericSource::Read)
            changed |= assign(d.raw, text.view());
        else
            changed |= assign(d.raw, format_.generalText(v, Width::Double).view());
        d.number = v;
    } else if (s.limits.type == kParFloat) {
        const float f = std::bit_cast<float>(bits);
        // A NaN float shows "NA", with an empty raw text and no number.
        if (std::isnan(f)) {
            changed |= assign(d.text, u"NA");
            changed |= assign(d.raw, u"");
            d.number.reset();
        } else {
            // A written value is shown as sent; a read one through the row's factor
            // (a negative factor shows its quotient by the value).
            float v = f;
            if (source == NumericSource::Read) {
                // A positive factor multiplies, e.g. f 1.5 and factor 2 give 3. A negative factor
                // divides its magnitude by the value, e.g. f 4 and factor -1000 give 250.
                const double wide =
                    r.factor < 0 ? (-r.factor) / static_cast<double>(f) : static_cast<double>(f) * r.factor;
                v = static_cast<float>(wide);
            }
            changed |= assign(d.text, format_.decimalsText(v, r.decimals, Width::Single).view());
            changed |= assign(d.raw, format_.generalText(v, Width::Single).view());
            d.number = static_cast<double>(v);
        }
    } else {
        // Limits of any other type give no readable value, yet the row still becomes current
        // below.
        changed |= assign(d.text, u"Typ Err");
        changed |= assign(d.raw, u"Typ Err");
        d.number.reset();
    }
    setDeviceState(p, ValueState::Read);
    s.valid = true;
    s.source = source;
    if (changed)
        notify(seq, Change::Device);
}

void ParameterModel::setEntryValue(int seq, std::int32_t bits)
{
    Parameter& p = mut(seq);
    // A negative index, or one beyond the list, shows "ERROR!" while the bits are still stored.
    const std::int64_t k = p.row->indexOfDeviceValue(bits);
    const QString text =
        k >= 0 && k < p.entries.size() ? p.entries.at(static_cast<qsizetype>(k)) : QStringLiteral("ERROR!");
    // Compared before the bits are overwritten two lines down.
    bool changed = p.device.bits != bits || p.device.state != ValueState::Read;
    changed |= assign(p.device.text, text);
    p.device.bits = bits;
    setDeviceState(p, ValueState::Read);
    if (changed)
        notify(seq, Change::Device);
}

void ParameterModel::setText(int seq, const QString& text)
{
    Parameter& p = mut(seq);
    // Only the text and state change; the stored bits stay as they were.
    bool changed = p.device.state != ValueState::Read;
    changed |= assign(p.device.text, text);
    setDeviceState(p, ValueState::Read);
    if (changed)
        notify(seq, Change::Device);
}

void ParameterModel::setShown(int seq, const QString& text, std::optional<double> number)
{
    Parameter& p = mut(seq);
    bool changed = p.device.state != ValueState::Read;
    changed |= assign(p.device.text, text);
    changed |= assign(p.device.raw, text);
    p.device.number = number;
    // Without this, a later setNumeric with the old bits would hit the cache and keep this text.
    shown_[index(seq)].valid = false;  // the next read formats its bits again
    setDeviceState(p, ValueState::Read);
    if (changed)
        notify(seq, Change::Device);
}

void ParameterModel::readFailed(int seq)
{
    Parameter& p = mut(seq);
    // Repeated failures announce only the first one.
    if (p.device.state == ValueState::Failed)
        return;
    setDeviceState(p, ValueState::Failed);
    notify(seq, Change::Device);
}

void ParameterModel::markStale()
{
    // With no row current, the loop would find nothing to change. Otherwise each current row is
    // announced separately.
    if (currentCount_ == 0)
        return;
    for (Parameter& p : rows_) {
        if (p.device.state != ValueState::Read)
            continue;
        setDeviceState(p, ValueState::Stale);
        notify(p.row->seq, Change::Device);
    }
}

// ---- staged values --------------------------------------------------------------------------------

StagedValue ParameterModel::checkNumeric(const Parameter& p, const QString& text) const
{
    StagedValue v;
    v.text = text;
    // Empty text means nothing staged: status None, and no limits lookup.
    if (text.isEmpty())
        return v;
    const CatalogueRow& r = *p.row;
    const sParLimits lim = limits_.GetLimit(r.identifier, r.instance);
    // Rounds toward zero. The resulting bits are stored whatever the status.
    const TypedValue typed = typedToDeviceValue(text, lim, r.factor, Rounding::TowardZero, format_);
    // The allowed range is given only for integer or float limits.
    if (lim.type == kParInt || lim.type == kParFloat) {
        v.allowedMin = shownLimit(r, lim, lim.minimum, format_);
        v.allowedMax = shownLimit(r, lim, lim.maximum, format_);
    }
    v.bits = typed.bits;
    switch (typed.status) {
    case TypedValue::Status::NoLimits:
        v.status = StagedStatus::NoLimits;
        v.reason = QStringLiteral(
            "The device's limits of this value are not known (read the configuration "
            "first) \u2014 not written");
        break;
    case TypedValue::Status::NotANumber:
        v.status = StagedStatus::NotANumber;
        v.reason = QStringLiteral("Not a number \u2014 not written");
        break;
    case TypedValue::Status::InLimits: v.status = StagedStatus::Valid; break;
    case TypedValue::Status::Clamped: {
        v.status = StagedStatus::Clamped;
        // A clamped value that equals the maximum was above the range; any other clamped value was
        // below it. For example, with a maximum of 100, a typed 150 gives bits 100 and the message
        // "larger".
        const bool above = static_cast<std::uint32_t>(typed.bits) == lim.maximum;
        v.reason = QStringLiteral("Allowed: %1 to %2 \u2014 a %3 value is written as %4")
                       .arg(v.allowedMin, v.allowedMax, above ? QStringLiteral("larger") : QStringLiteral("smaller"),
                            above ? v.allowedMax : v.allowedMin);
        break;
    }
    }
    return v;
}

StagedValue ParameterModel::checkText(const QString& text) const
{
    StagedValue v;
    v.text = text;
    if (text.isEmpty())
        return v;
    // The length counted here is the number of UTF-16 units in the QString.
    if (static_cast<std::size_t>(text.size()) > kMaxDisplayTextLength || displayTextRejected(text)) {
        v.status = StagedStatus::Refused;
        v.reason = QStringLiteral(
                       "Not a valid display text (at most %1 single-byte characters, arguments as in the "
                       "Display Format String Instructions) \u2014 not written")
                       .arg(kMaxDisplayTextLength);
    } else {
        v.status = StagedStatus::Valid;
    }
    return v;
}

StagedStatus ParameterModel::stage(int seq, const QString& text)
{
    Parameter& p = mut(seq);
    // Drop-down rows are staged through stageEntry or stageEntryText.
    if (p.row->isDropDown())
        throw std::logic_error("parameter model: text staged on a drop-down row");
    StagedValue v = p.row->isText() ? checkText(text) : checkNumeric(p, text);
    // The allowed range is not compared, so a change to it alone announces nothing.
    const bool changed = v.text != p.staged.text || v.status != p.staged.status || v.bits != p.staged.bits ||
                         v.reason != p.staged.reason;
    p.staged = std::move(v);
    if (changed)
        notify(seq, Change::Staged);
    return p.staged.status;
}

bool ParameterModel::stageEntry(int seq, int k)
{
    Parameter& p = mut(seq);
    if (!p.row->isDropDown())
        throw std::logic_error("parameter model: an entry staged on a row without entries");
    // An index of 0 or less is accepted and stored with status None and empty text, which counts
    // as nothing staged.
    if (k >= p.entries.size())
        return false;
    StagedValue v;
    v.entry = k;
    if (k >= 1) {
        v.status = StagedStatus::Valid;
        v.text = p.entries.at(k);
        v.bits = p.row->deviceValueOfIndex(k);
    }
    // Only the index and text decide whether to announce.
    const bool changed = v.entry != p.staged.entry || v.text != p.staged.text;
    p.staged = std::move(v);
    if (changed)
        notify(seq, Change::Staged);
    return true;
}

bool ParameterModel::stageEntryText(int seq, const QString& text)
{
    // Exact match; an empty text finds entry 0 if the list has one, and so clears.
    const qsizetype k = at(seq).entries.indexOf(text);
    if (k < 0)
        return false;
    return stageEntry(seq, static_cast<int>(k));
}

void ParameterModel::clearStaged(int seq)
{
    // Both paths announce only if something was actually staged before.
    if (at(seq).row->isDropDown())
        static_cast<void>(stageEntry(seq, 0));
    else
        stage(seq, QString());
}

int ParameterModel::discardStaged()
{
    int n = 0;
    // The staged flag is read before clearStaged empties it, so n counts the values as they were.
    for (const Parameter& p : rows_) {
        if (!p.staged.staged())
            continue;
        ++n;
        clearStaged(p.row->seq);
    }
    return n;
}

void ParameterModel::revalidateIfLimitsChanged()
{
    // checkedLimitsVersion_ starts at 0, so the first call rechecks unless the store is also at 0.
    if (checkedLimitsVersion_ == limits_.version())
        return;
    checkedLimitsVersion_ = limits_.version();
    for (const Parameter& p : rows_)
        if (p.row->isNumeric() && p.staged.staged())
            stage(p.row->seq, QString(p.staged.text));
}

bool ParameterModel::pending(int seq) const
{
    const Parameter& p = at(seq);
    if (!p.staged.staged())
        return false;
    // A value that cannot be written, or a device value never read, counts as pending. Otherwise
    // text rows compare texts and others compare bits, e.g. staged bits 5 against device bits 5 is
    // not pending.
    if (!p.staged.writable() || !p.device.known())
        return true;
    if (p.row->isText())
        return p.staged.text != p.device.text;
    return p.staged.bits != p.device.bits;
}

int ParameterModel::pendingCount() const
{
    // Calls pending for every row, so each check reads each row's staged and device state afresh.
    return static_cast<int>(std::ranges::count_if(rows_, [this](const Parameter& p) { return pending(p.row->seq); }));
}

void ParameterModel::setEntries(int seq, const QStringList& entries)
{
    Parameter& p = mut(seq);
    if (!p.row->isDropDown())
        throw std::logic_error("parameter model: entries given to a row without entries");
    // An identical list announces nothing.
    if (entries != p.entries) {
        p.entries = entries;
        notify(seq, Change::Entries);
    }
    // A list given again starts with nothing selected.
    if (p.staged.entry != -1 || p.staged.staged()) {
        p.staged = StagedValue{};
        p.staged.entry = -1;
        notify(seq, Change::Staged);
    }
}

}  // namespace kelvix::params
