// The three binders of the walk and their per-mode step lists. Each works on one catalogue row
// of the parameter model.

#include "binding/BindingEngine.h"

#include "params/DisplayString.h"
#include "params/TypedValue.h"

#include <optional>

namespace kelvix::params {
namespace {

const QString kTypErr = QStringLiteral("Typ Err");

// A row as the user finds it: its group and caption.
QString rowName(const CatalogueRow& r)
{
    const auto qs = [](std::string_view t) { return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())); };
    return r.caption.empty() ? qs(r.group) : qs(r.group) + QStringLiteral(" / ") + qs(r.caption);
}

}  // namespace

// ---- numeric rows ------------------------------------------------------------------------------

bool BindingEngine::bindNumeric(WalkMode mode, const CatalogueRow& r)
{
    const bool hasInput = !r.displayOnly();
    switch (mode) {
    case WalkMode::Read: bulk_.append(r); return false;
    case WalkMode::Write: return hasInput && writeNumeric(r);
    case WalkMode::Monitor:
        if (!hasInput)
            bulk_.append(r);
        return false;
    case WalkMode::IniImport:
        if (hasInput)
            IniFile(WalkMode::IniImport, r);
        return false;
    case WalkMode::IniExport: IniFile(WalkMode::IniExport, r); return false;
    case WalkMode::Logger:
        if (!hasInput && monitorValues_)
            monitorValues_(QString::fromStdString(loggerColumnName(r)), model_[r.seq].device.raw);
        return false;
    case WalkMode::Limits:
        PAR_ReadLimitAndStore(r.identifier, static_cast<std::int32_t>(r.instance));
        return !link_.serviceComOk;
    case WalkMode::Dump:
        if (hasInput)
            dumpNumeric(r);
        return false;
    case WalkMode::Validate:
    case WalkMode::None: return false;
    }
    return false;
}

bool BindingEngine::writeNumeric(const CatalogueRow& r)
{
    const StagedValue& staged = model_[r.seq].staged;
    if (!staged.staged())
        return false;
    const sParLimits lim = storedLimits(r);
    const TypedValue typed = typedToDeviceValue(staged.text, lim, r.factor, Rounding::HalfEven, format_);
    if (typed.status == TypedValue::Status::NoLimits) {
        model_.stage(r.seq, kTypErr);
        return false;
    }
    if (!typed.hasValue()) {
        writeNotes_ << QStringLiteral("%1: not written (typed %2, not a number)").arg(rowName(r), staged.text);
        return false;
    }
    // Without a link nothing is sent: the value stays staged and "Actual" keeps what the device
    // was last known to hold.
    if (!link_.serviceComOk)
        return false;
    if (device_.PAR_Set(r.identifier, r.instance, typed.bits) == CommandResult::Failed)
        return true;
    // The written value as the device acknowledged it.
    const QString typedText = staged.text;
    model_.setNumeric(r.seq, typed.bits, ParameterModel::NumericSource::Written);
    model_.clearStaged(r.seq);
    if (typed.status == TypedValue::Status::Clamped)
        writeNotes_
            << QStringLiteral("%1: written as %2 (typed %3)").arg(rowName(r), model_[r.seq].device.raw, typedText);
    return false;
}

void BindingEngine::dumpNumeric(const CatalogueRow& r)
{
    const StagedValue& staged = model_[r.seq].staged;
    if (staged.status == StagedStatus::NoLimits) {
        model_.stage(r.seq, kTypErr);
        return;
    }
    if (staged.writable() && zopar_)
        zopar_(r.identifier, r.instance, static_cast<std::uint32_t>(staged.bits));
}

// ---- drop-down rows ----------------------------------------------------------------------------

bool BindingEngine::bindDropDown(WalkMode mode, const CatalogueRow& r)
{
    const int k = model_[r.seq].staged.entry;
    switch (mode) {
    case WalkMode::Read: bulk_.append(r); return false;
    case WalkMode::Write: {
        // Without a link the selection stays staged (see writeNumeric).
        if (k < 1 || !link_.serviceComOk)
            return false;
        if (device_.PAR_Set(r.identifier, r.instance, r.deviceValueOfIndex(k)) == CommandResult::Failed)
            return true;
        model_.setEntryValue(r.seq, r.deviceValueOfIndex(k));
        model_.clearStaged(r.seq);
        return false;
    }
    case WalkMode::IniImport:
    case WalkMode::IniExport: IniFile(mode, r); return false;
    case WalkMode::Dump:
        if (k >= 1 && zopar_)
            zopar_(r.identifier, r.instance, static_cast<std::uint32_t>(r.deviceValueOfIndex(k)));
        return false;
    case WalkMode::None:
    case WalkMode::Monitor:
    case WalkMode::Logger:
    case WalkMode::Validate:
    case WalkMode::Limits: return false;
    }
    return false;
}

// ---- display texts -----------------------------------------------------------------------------

bool BindingEngine::bindDisplayText(WalkMode mode, const CatalogueRow& r)
{
    switch (mode) {
    case WalkMode::Read: readText(r); break;
    case WalkMode::Write:
        if (model_[r.seq].staged.staged())
            writeText(r);
        break;
    case WalkMode::IniImport:
    case WalkMode::IniExport: IniFile(mode, r); break;
    case WalkMode::Validate:
    case WalkMode::None:
    case WalkMode::Monitor:
    case WalkMode::Logger:
    case WalkMode::Limits:
    case WalkMode::Dump: break;
    }
    return false;
}

void BindingEngine::readText(const CatalogueRow& r)
{
    // A failed read leaves the text the device was last known to hold, marked: an empty text in
    // its place would be exported and shown as the device's.
    const std::optional<ParBytes> read = device_.PAR_GetBytes(r.identifier, r.instance);
    if (!read) {
        model_.readFailed(r.seq);
        return;
    }
    std::size_t n = 0;
    while (n < read->length && read->bytes[n] != 0)
        ++n;
    model_.setText(r.seq,
                   QString::fromLatin1(reinterpret_cast<const char*>(read->bytes.data()), static_cast<qsizetype>(n)));
}

void BindingEngine::writeText(const CatalogueRow& r)
{
    const QString text = model_[r.seq].staged.text;
    if (static_cast<std::size_t>(text.size()) > kMaxDisplayTextLength) {
        // Refused before anything is sent; the text stays staged for correcting (marked as refused).
        debugMsg_(QStringLiteral("%1: display text longer than %2 characters, not written")
                      .arg(QString::fromUtf8(r.valueLabel.data(), static_cast<qsizetype>(r.valueLabel.size())))
                      .arg(kMaxDisplayTextLength));
        return;
    }
    auto bytes = displayTextBytes(text);
    if (bytes && !check_DisplayString(bytes->data(), bytes->size())) {
        // A text that was not acknowledged (no link, or the write failed and has run CommError)
        // stays staged; "Actual" shows only what the device took.
        if (!link_.serviceComOk)
            return;
        bytes->push_back(0);  // sent with its terminating zero
        if (device_.PAR_SetBytes(r.identifier, r.instance,
                                 std::span<const std::uint8_t>(bytes->data(), bytes->size())) == CommandResult::Failed)
            return;
        model_.setText(r.seq, text);
    }
    model_.clearStaged(r.seq);
}

}  // namespace kelvix::params
