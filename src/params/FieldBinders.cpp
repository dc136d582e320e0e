// The three binders of the walk and their per-mode step lists.

#include "params/BindingEngine.h"

#include "params/DisplayString.h"

#include <array>
#include <bit>
#include <optional>

namespace kelvix::params {
namespace {

const QString kSrvPar = QStringLiteral("SRV_PAR");
const QString kBigPar = QStringLiteral("BIG_PAR");
const QString kTypErr = QStringLiteral("Typ Err");

std::int32_t limitInt(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
float limitFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Maximum first, then minimum: with the minimum above the maximum the minimum wins.
template <typename T>
T clampToLimits(T v, T min, T max) {
    if (v > max) v = max;
    if (v < min) v = min;
    return v;
}

QString loggerColumnOf(const ui::Element& label) {
    if (label.accessibleName()) return *label.accessibleName();
    return QStringLiteral("_") + label.name();
}

// A display text as single-byte characters; nothing when a character does not fit in a byte.
std::optional<std::array<std::uint8_t, kBigParSize>> displayBytes(const QString& text) {
    std::array<std::uint8_t, kBigParSize> buf{};
    if (static_cast<std::size_t>(text.size()) >= buf.size()) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t code = text[i].unicode();
        if (code > 255) return std::nullopt;
        buf[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(code);
    }
    return buf;
}

bool hasWideCharacter(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 255) return true;
    return false;
}

}  // namespace

// ---- numeric fields ----------------------------------------------------------------------------

bool BindingEngine::PAR_TextB(int iMode, std::uint32_t Inst, std::uint32_t ParID, ui::Element& labelValue,
                              ui::Element* textBoxVal, double Factor, int NbDeci) {
    // The modes that check or convert an entered value use the stored limits.
    const auto storedLimits = [&] { return limits_.GetLimit(ParID, static_cast<std::uint8_t>(Inst)); };
    switch (iMode) {
        case kModeRead:
            bulk_.appendNumeric(Inst, ParID, Factor, NbDeci, labelValue);
            return false;
        case kModeWrite:
            return textBoxVal && writeNumeric(Inst, ParID, labelValue, *textBoxVal, Factor, NbDeci, storedLimits());
        case kModeMonitor:
            if (!textBoxVal) bulk_.appendNumeric(Inst, ParID, Factor, NbDeci, labelValue);
            return false;
        case kModeIniImport:
            if (textBoxVal) IniFile(kModeIniImport, kSrvPar, labelValue.name(), {}, &labelValue, textBoxVal);
            return false;
        case kModeIniExport:
            IniFile(kModeIniExport, kSrvPar, labelValue.name(), {}, &labelValue, textBoxVal);
            return false;
        case kModeLogger:
            if (!textBoxVal && monitorValues_) monitorValues_(loggerColumnOf(labelValue), labelValue.raw());
            return false;
        case kModeValidate:
            if (textBoxVal) colourNumeric(Inst, ParID, *textBoxVal, Factor);
            return false;
        case kModeLimits:
            PAR_ReadLimitAndStore(ParID, static_cast<std::int32_t>(Inst));
            return !link_.serviceComOk;
        case kModeDump:
            if (textBoxVal) dumpNumeric(Inst, ParID, *textBoxVal, Factor, storedLimits());
            return false;
        default:
            return false;
    }
}

bool BindingEngine::writeNumeric(std::uint32_t Inst, std::uint32_t ParID, ui::Element& label, ui::Element& textBox,
                                 double Factor, int NbDeci, const sParLimits& lim) {
    std::int32_t bits = 0;
    QString shown, raw;
    if (lim.type == kParInt) {
        const auto typed = format_.parseDouble(textBox.text());
        if (!typed) return false;
        const auto scaled = scaledToInt32(*typed, Factor, Rounding::HalfEven);
        if (!scaled) return false;
        bits = clampToLimits(*scaled, limitInt(lim.minimum), limitInt(lim.maximum));
        const double v = static_cast<double>(bits) * Factor;
        shown = format_.decimals(v, NbDeci, Width::Double);
        raw = format_.general(v, Width::Double);
    } else if (lim.type == kParFloat) {
        const auto typed = format_.parseFloat(textBox.text());
        if (!typed) return false;
        const float f = clampToLimits(*typed, limitFloat(lim.minimum), limitFloat(lim.maximum));
        bits = std::bit_cast<std::int32_t>(f);
        shown = format_.decimals(f, NbDeci, Width::Single);
        raw = format_.general(f, Width::Single);
    } else {
        textBox.setText(kTypErr);
        return false;
    }
    if (link_.serviceComOk && device_.PAR_Set(ParID, Inst, bits)) return true;
    label.setText(shown);
    label.setRaw(raw);
    textBox.setText(QString());
    return false;
}

void BindingEngine::colourNumeric(std::uint32_t Inst, std::uint32_t ParID, ui::Element& textBox, double Factor) {
    const QString& text = textBox.text();
    if (text.isEmpty()) {
        textBox.setBackColor(ui::colors::Window);
        return;
    }
    const sParLimits lim = limits_.GetLimit(ParID, static_cast<std::uint8_t>(Inst));
    bool invalid = false;
    if (lim.type == kParInt) {
        const auto typed = format_.parseDouble(text);
        const auto scaled = typed ? scaledToInt32(*typed, Factor, Rounding::TowardZero) : std::nullopt;
        invalid = !scaled || *scaled > limitInt(lim.maximum) || *scaled < limitInt(lim.minimum);
    } else if (lim.type == kParFloat) {
        const auto typed = format_.parseFloat(text);
        invalid = !typed || *typed > limitFloat(lim.maximum) || *typed < limitFloat(lim.minimum);
    } else {
        return;  // no limits known: leave the colour alone
    }
    textBox.setBackColor(invalid ? ui::colors::InvalidInput : ui::colors::Window);
}

void BindingEngine::dumpNumeric(std::uint32_t Inst, std::uint32_t ParID, ui::Element& textBox, double Factor,
                                const sParLimits& lim) {
    std::uint32_t bits = 0;
    if (lim.type == kParInt) {
        const auto typed = format_.parseDouble(textBox.text());
        const auto scaled = typed ? scaledToInt32(*typed, Factor, Rounding::TowardZero) : std::nullopt;
        if (!scaled) return;
        bits = static_cast<std::uint32_t>(clampToLimits(*scaled, limitInt(lim.minimum), limitInt(lim.maximum)));
    } else if (lim.type == kParFloat) {
        const auto typed = format_.parseFloat(textBox.text());
        if (!typed) return;
        bits = std::bit_cast<std::uint32_t>(clampToLimits(*typed, limitFloat(lim.minimum), limitFloat(lim.maximum)));
    } else {
        textBox.setText(kTypErr);
        return;
    }
    if (zopar_) zopar_(ParID, static_cast<std::uint8_t>(Inst), bits);
}

// ---- drop-down fields --------------------------------------------------------------------------

bool BindingEngine::PAR_Combo(int iMode, std::uint32_t Inst, std::uint32_t ParID, ui::Element& labelValue,
                              ui::Element& comboBoxValue, int offset) {
    const int k = comboBoxValue.selectedIndex();
    switch (iMode) {
        case kModeRead:
            bulk_.appendDropDown(Inst, ParID, offset, labelValue, comboBoxValue);
            return false;
        case kModeWrite: {
            if (k < 1) return false;
            const std::int32_t value = offset + k - 1;
            if (link_.serviceComOk && device_.PAR_Set(ParID, Inst, value)) return true;
            labelValue.setText(comboBoxValue.itemText(k));
            comboBoxValue.setSelectedIndex(0);
            return false;
        }
        case kModeIniImport:
        case kModeIniExport:
            IniFile(iMode, kSrvPar, labelValue.name(), {}, &labelValue, &comboBoxValue);
            return false;
        case kModeDump:
            if (k >= 1 && zopar_)
                zopar_(ParID, static_cast<std::uint8_t>(Inst), static_cast<std::uint32_t>(offset + k - 1));
            return false;
        default:
            return false;
    }
}

// ---- display texts -----------------------------------------------------------------------------

bool BindingEngine::PAR_String(int iMode, std::uint32_t Inst, std::uint32_t ParNR, ui::Element& labelValue,
                               ui::Element& textBoxVal) {
    switch (iMode) {
        case kModeRead: readText(Inst, ParNR, labelValue); break;
        case kModeWrite:
            if (!textBoxVal.text().isEmpty()) writeText(Inst, ParNR, labelValue, textBoxVal);
            break;
        case kModeIniImport:
        case kModeIniExport: IniFile(iMode, kBigPar, labelValue.name(), {}, &labelValue, &textBoxVal); break;
        case kModeValidate: colourText(textBoxVal); break;
        default: break;
    }
    return false;
}

void BindingEngine::readText(std::uint32_t Inst, std::uint32_t ParNR, ui::Element& label) {
    std::array<std::uint8_t, kBigParSize> buf{};
    std::uint32_t length = 0;
    device_.BIG_PAR_Get(ParNR, Inst, buf, length);
    std::size_t n = 0;
    while (n < buf.size() && buf[n] != 0) ++n;
    label.setText(QString::fromLatin1(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(n)));
}

void BindingEngine::writeText(std::uint32_t Inst, std::uint32_t ParNR, ui::Element& label, ui::Element& textBox) {
    const QString text = textBox.text();
    if (static_cast<std::size_t>(text.size()) > kMaxDisplayTextLength) {
        // Refused before anything is sent; the text stays for correcting and is coloured as invalid.
        debugMsg_(QStringLiteral("%1: display text longer than %2 characters, not written")
                      .arg(label.name())
                      .arg(kMaxDisplayTextLength));
        textBox.setBackColor(ui::colors::InvalidInput);
        return;
    }
    const auto bytes = displayBytes(text);
    const auto length = static_cast<std::size_t>(text.size());
    if (bytes && !check_DisplayString(bytes->data(), length)) {
        device_.Big_PAR_Set(ParNR, Inst, std::span<const std::uint8_t>(bytes->data(), length + 1));
        label.setText(text);
    }
    textBox.setText(QString());
}

void BindingEngine::colourText(ui::Element& textBox) {
    const QString text = textBox.text();
    if (text.isEmpty()) {
        textBox.setBackColor(ui::colors::Window);
        return;
    }
    bool invalid = static_cast<std::size_t>(text.size()) > kMaxDisplayTextLength || hasWideCharacter(text);
    if (!invalid) {
        const auto bytes = displayBytes(text);
        invalid = !bytes || check_DisplayString(bytes->data(), static_cast<std::size_t>(text.size()));
    }
    textBox.setBackColor(invalid ? ui::colors::InvalidInput : ui::colors::Window);
}

}  // namespace kelvix::params
