// The three binders of the walk and their per-mode step lists.

#include "params/BindingEngine.h"

#include "params/DisplayString.h"
#include "params/TypedValue.h"

#include <array>
#include <bit>
#include <optional>

namespace kelvix::params {
namespace {

// INI groups handed to IniFile: numeric and drop-down fields go under SRV_PAR. Display texts go
// under BIG_PAR, which IniFile recognises by name and then copies as plain text, without any
// number conversion.
const QString kSrvPar = QStringLiteral("SRV_PAR");
const QString kBigPar = QStringLiteral("BIG_PAR");
// Marker put into a numeric box when no limits are stored for its field. The Write and Dump walks
// then replace the typed text with it instead of sending anything.
const QString kTypErr = QStringLiteral("Typ Err");

// Logger column name: the label's accessible name when it has one, otherwise its element name with
// a leading underscore.
QString loggerColumnOf(const ui::Element& label)
{
    if (label.accessibleName())
        return *label.accessibleName();
    return QStringLiteral("_") + label.name();
}

// Why a numeric "New" box is coloured: the typed text is no number, or lies outside the
// device's limits (shown in the field's own units) and would be written as the nearer limit.
QString invalidInputHint(const CatalogueRow& r, const sParLimits& lim, const TypedValue& typed,
                         const NumberFormat& format)
{
    // colourNumeric calls this only for statuses other than InLimits and NoLimits, so every status
    // except Clamped is reported as unparseable text.
    if (typed.status != TypedValue::Status::Clamped)
        return QStringLiteral("Not a number \u2014 not written");
    // Integer limits are raw signed counts scaled by the field's factor; float limits are raw IEEE
    // bits reinterpreted. Example: the bits of -100 with factor 0.1 are shown as -10.
    auto shown = [&](std::uint32_t bits) {
        if (lim.type == kParInt)
            return format.general(static_cast<double>(static_cast<std::int32_t>(bits)) * r.factor, Width::Double);
        return format.general(std::bit_cast<float>(bits), Width::Single);
    };
    // A clamped value that equals the maximum means the typed number was above the range; any
    // other clamped value is reported as below it.
    const bool above = static_cast<std::uint32_t>(typed.bits) == lim.maximum;
    return QStringLiteral("Allowed: %1 to %2 \u2014 a %3 value is written as %4")
        .arg(shown(lim.minimum), shown(lim.maximum), above ? QStringLiteral("larger") : QStringLiteral("smaller"),
             shown(above ? lim.maximum : lim.minimum));
}

}  // namespace

// ---- numeric fields ----------------------------------------------------------------------------

bool BindingEngine::PAR_TextB(WalkMode mode, const BoundField& f)
{
    const CatalogueRow& r = *f.row;
    ui::Element& label = *f.label;
    // The result is true only when device communication failed (a failed PAR_Set in Write, or the
    // link down after Limits); every other mode returns false.
    switch (mode) {
    // Read does not fetch now: it queues the field in bulk_, which later fills the label with the
    // factor and decimals applied.
    case WalkMode::Read: bulk_.appendNumeric(r.instance, r.identifier, r.factor, r.decimals, label); return false;
    case WalkMode::Write: return f.input && writeNumeric(f);
    // Only display-only fields (no input box) are refreshed while monitoring, so editable fields
    // are not queued here.
    case WalkMode::Monitor:
        if (!f.input)
            bulk_.appendNumeric(r.instance, r.identifier, r.factor, r.decimals, label);
        return false;
    case WalkMode::IniImport:
        if (f.input)
            IniFile(WalkMode::IniImport, kSrvPar, label.name(), {}, &label, f.input);
        return false;
    // Export runs with or without an input box; IniFile reads the label's text and looks at the
    // input only to tell drop-downs apart.
    case WalkMode::IniExport: IniFile(WalkMode::IniExport, kSrvPar, label.name(), {}, &label, f.input); return false;
    case WalkMode::Logger:
        // The logger gets the label's raw, unrounded value rather than the rounded text shown.
        if (!f.input && monitorValues_)
            monitorValues_(loggerColumnOf(label), label.raw());
        return false;
    case WalkMode::Validate:
        if (f.input)
            colourNumeric(f);
        return false;
    case WalkMode::Limits:
        PAR_ReadLimitAndStore(r.identifier, static_cast<std::int32_t>(r.instance));
        return !link_.serviceComOk;
    case WalkMode::Dump:
        if (f.input)
            dumpNumeric(f);
        return false;
    case WalkMode::None: return false;
    }
    return false;
}

bool BindingEngine::writeNumeric(const BoundField& f)
{
    const CatalogueRow& r = *f.row;
    ui::Element& textBox = *f.input;
    const sParLimits lim = storedLimits(r);
    const TypedValue typed = typedToDeviceValue(textBox.text(), lim, r.factor, Rounding::HalfEven, format_);
    // No stored limits means the text cannot be converted. The box shows "Typ Err", and false is
    // returned because this is not a communication failure.
    if (typed.status == TypedValue::Status::NoLimits) {
        textBox.setText(kTypErr);
        return false;
    }
    if (!typed.hasValue())
        return false;
    // Without a link nothing is sent: the value stays staged in the text box and "Actual" keeps
    // what the device was last known to hold.
    if (!link_.serviceComOk)
        return false;
    // A failed write returns true and leaves the typed text in the box, so it can be sent again.
    if (device_.PAR_Set(r.identifier, r.instance, typed.bits) == CommandResult::Failed)
        return true;
    // The written value as the device acknowledged it.
    if (lim.type == kParInt) {
        const double v = static_cast<double>(typed.bits) * r.factor;
        f.label->setText(format_.decimals(v, r.decimals, Width::Double));
        f.label->setRaw(format_.general(v, Width::Double));
    } else {
        const float v = std::bit_cast<float>(typed.bits);
        f.label->setText(format_.decimals(v, r.decimals, Width::Single));
        f.label->setRaw(format_.general(v, Width::Single));
    }
    // Emptying the box marks the value as sent; every earlier return leaves it staged.
    textBox.setText(QString());
    return false;
}

void BindingEngine::colourNumeric(const BoundField& f)
{
    ui::Element& textBox = *f.input;
    // An empty box has nothing to judge, so it goes back to the normal colour and loses its hint.
    if (textBox.text().isEmpty()) {
        textBox.setBackColor(ui::colors::Window);
        textBox.setToolTip(QString());
        return;
    }
    const TypedValue typed =
        typedToDeviceValue(textBox.text(), storedLimits(*f.row), f.row->factor, Rounding::TowardZero, format_);
    if (typed.status == TypedValue::Status::NoLimits)
        return;  // no limits known: leave the colour alone
    // Clamped and unparseable text are both coloured as invalid; the hint tells them apart.
    const bool valid = typed.status == TypedValue::Status::InLimits;
    textBox.setBackColor(valid ? ui::colors::Window : ui::colors::InvalidInput);
    textBox.setToolTip(valid ? QString() : invalidInputHint(*f.row, storedLimits(*f.row), typed, format_));
}

void BindingEngine::dumpNumeric(const BoundField& f)
{
    const CatalogueRow& r = *f.row;
    ui::Element& textBox = *f.input;
    const TypedValue typed =
        typedToDeviceValue(textBox.text(), storedLimits(r), r.factor, Rounding::TowardZero, format_);
    if (typed.status == TypedValue::Status::NoLimits) {
        textBox.setText(kTypErr);
        return;
    }
    // Dump hands the converted value to the zopar_ callback instead of the device. An empty or
    // unparseable box, or a missing callback, writes nothing.
    if (typed.hasValue() && zopar_)
        zopar_(r.identifier, r.instance, static_cast<std::uint32_t>(typed.bits));
}

// ---- drop-down fields --------------------------------------------------------------------------

bool BindingEngine::PAR_Combo(WalkMode mode, const BoundField& f)
{
    const CatalogueRow& r = *f.row;
    ui::Element& label = *f.label;
    ui::Element& comboBox = *f.input;
    // Index 0 stands for no new choice: Write and Dump need an index of at least 1, and a
    // successful write resets the box to 0.
    const int k = comboBox.selectedIndex();
    switch (mode) {
    case WalkMode::Read:
        bulk_.appendDropDown(r.instance, r.identifier, r.dropDownOffset, label, comboBox);
        return false;
    case WalkMode::Write: {
        // Without a link the selection stays staged (see writeNumeric).
        if (k < 1 || !link_.serviceComOk)
            return false;
        // The list position is mapped to the device's value for that entry before sending; a
        // failure returns true and keeps the selection.
        if (device_.PAR_Set(r.identifier, r.instance, r.deviceValueOfIndex(k)) == CommandResult::Failed)
            return true;
        // The label takes the chosen item's text, and resetting to index 0 keeps the next Write
        // from sending it again.
        label.setText(comboBox.itemText(k));
        comboBox.setSelectedIndex(0);
        return false;
    }
    case WalkMode::IniImport:
    case WalkMode::IniExport: IniFile(mode, kSrvPar, label.name(), {}, &label, &comboBox); return false;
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

bool BindingEngine::PAR_String(WalkMode mode, const BoundField& f)
{
    ui::Element& label = *f.label;
    ui::Element& textBox = *f.input;
    switch (mode) {
    // Unlike numeric fields, display texts are read at once, not queued in bulk_.
    case WalkMode::Read: readText(f); break;
    case WalkMode::Write:
        // An empty box means no text is staged.
        if (!textBox.text().isEmpty())
            writeText(f);
        break;
    case WalkMode::IniImport:
    case WalkMode::IniExport: IniFile(mode, kBigPar, label.name(), {}, &label, &textBox); break;
    case WalkMode::Validate: colourText(textBox); break;
    case WalkMode::None:
    case WalkMode::Monitor:
    case WalkMode::Logger:
    case WalkMode::Limits:
    case WalkMode::Dump: break;
    }
    // Text fields never report a failure to the walk: every mode returns false.
    return false;
}

void BindingEngine::readText(const BoundField& f)
{
    // A failed read leaves the text the device was last known to hold: an empty text in its
    // place would be exported and shown as the device's.
    const std::optional<ParBytes> read = device_.PAR_GetBytes(f.row->identifier, f.row->instance);
    if (!read)
        return;
    std::size_t n = 0;
    // The text ends at the first zero byte or at the reported length. Each byte becomes one
    // Latin-1 character, so the bytes A, B, 0, C give "AB".
    while (n < read->length && read->bytes[n] != 0)
        ++n;
    f.label->setText(QString::fromLatin1(reinterpret_cast<const char*>(read->bytes.data()), static_cast<qsizetype>(n)));
}

void BindingEngine::writeText(const BoundField& f)
{
    ui::Element& label = *f.label;
    ui::Element& textBox = *f.input;
    const QString text = textBox.text();
    // The length is counted in QString characters before conversion to bytes.
    if (static_cast<std::size_t>(text.size()) > kMaxDisplayTextLength) {
        // Refused before anything is sent; the text stays for correcting and is coloured as invalid.
        debugMsg_(QStringLiteral("%1: display text longer than %2 characters, not written")
                      .arg(label.name())
                      .arg(kMaxDisplayTextLength));
        textBox.setBackColor(ui::colors::InvalidInput);
        return;
    }
    auto bytes = displayTextBytes(text);
    if (bytes && !check_DisplayString(bytes->data(), bytes->size())) {
        // A text that was not acknowledged (no link, or the write failed and has run CommError)
        // stays staged in the text box; "Actual" shows only what the device took.
        if (!link_.serviceComOk)
            return;
        bytes->push_back(0);  // sent with its terminating zero
        if (device_.PAR_SetBytes(f.row->identifier, f.row->instance,
                                 std::span<const std::uint8_t>(bytes->data(), bytes->size())) == CommandResult::Failed)
            return;
        // The label changes only after the device acknowledged the write.
        label.setText(text);
    }
    textBox.setText(QString());
}

void BindingEngine::colourText(ui::Element& textBox)
{
    const QString text = textBox.text();
    // An empty box is never marked invalid.
    const bool invalid = !text.isEmpty() && displayTextRejected(text);
    textBox.setBackColor(invalid ? ui::colors::InvalidInput : ui::colors::Window);
    textBox.setToolTip(invalid ? QStringLiteral("Not a valid display text (at most %1 single-byte characters, "
                                                "arguments as in the Display Format String Instructions) "
                                                "\u2014 not written")
                                     .arg(kMaxDisplayTextLength)
                               : QString());
}

}  // namespace kelvix::params
