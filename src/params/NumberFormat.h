#pragma once
// Numbers as the user sees and types them. Shown and typed numbers use the user's regional
// format (decimal separator, minus sign, never group separators on output); INI files use the
// invariant format ("." and no grouping). The locale is injected so that tests can run the
// engine under a decimal-comma locale.

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <cstdint>
#include <optional>

namespace kelvix::params {

// A formatted number in the user's format, held on the stack: the bulk read compares it with
// what a label already shows and builds a QString only for a text that changed.
class NumberText {
public:
    QStringView view() const { return QStringView(chars_.constData(), chars_.size()); }
    QString toString() const { return view().toString(); }

private:
    friend class NumberFormat;
    QVarLengthArray<char16_t, 48> chars_;
};

// Width of the value being formatted: 32-bit values get 7 significant digits in the general
// format, 64-bit values 15.
enum class Width : std::uint8_t { Single, Double };

class NumberFormat {
public:
    explicit NumberFormat(QLocale locale = QLocale::system());

    const QLocale& locale() const { return locale_; }

    // Decimals format: `nbDeci` >= 0 gives fixed-point with exactly that many decimals,
    // -1 (or any negative count) the general format.
    QString decimals(double v, int nbDeci, Width width = Width::Double) const
    {
        return decimalsText(v, nbDeci, width).toString();
    }
    NumberText decimalsText(double v, int nbDeci, Width width = Width::Double) const;

    // General format: the shortest plain notation with up to 7 (Single) or 15 (Double)
    // significant digits; exponent notation ("1E-05", "1.5E+20") when the decimal exponent
    // is -5 or less, or at least the number of significant digits.
    QString general(double v, Width width) const { return generalText(v, width).toString(); }
    NumberText generalText(double v, Width width) const;

    // Typed text in the regional format; sign, group separators, exponent and surrounding
    // blanks are accepted. Empty, unparsable and non-finite texts give nothing.
    std::optional<double> parseDouble(const QString& text) const;
    std::optional<float> parseFloat(const QString& text) const;
    // A whole decimal number that fits into 32 bits, regional format.
    std::optional<std::int32_t> parseInt32(const QString& text) const;

    // The C library's "%E" (1.500000E+01), sign of -0 and of a negative NaN included.
    static QString cExponent(double v);

    // The invariant format of INI files: "." as decimal separator, no group separator.
    static QString invariantGeneral(double v, Width width);
    static std::optional<double> parseInvariant(const QString& text);
    static std::optional<std::int32_t> parseInvariantInt32(const QString& text);

private:
    // The invariant text with the locale's decimal point and signs.
    NumberText localized(const char* text, std::size_t n) const;

    QLocale locale_;
    QString decimalPoint_;
    QString negativeSign_;
    QString positiveSign_;
    bool plainSigns_;
};

// How a scaled typed value becomes a device integer.
enum class Rounding : std::uint8_t { HalfEven, TowardZero };

// `typed` / `factor` as an exact decimal quotient (both taken as the shortest decimal that
// reads back as the same double, so 0.35 / 0.1 is exactly 3.5), turned into an integer.
// Nothing when the factor is zero or not finite, or the result does not fit into 32 bits.
std::optional<std::int32_t> scaledToInt32(double typed, double factor, Rounding rounding);

}  // namespace kelvix::params
