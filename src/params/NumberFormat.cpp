/*
 * Turns doubles into text and typed text into numbers. Formatting first builds an invariant ASCII
 * text in a stack buffer: the general form by rewriting std::to_chars scientific output, the fixed
 * form directly. localized then swaps in the locale's decimal point and signs. Parsing goes
 * through QLocale, either the stored one or a C locale that refuses grouping. scaledToInt32
 * divides a typed value by a factor exactly, taking both as their shortest round-trip decimals and
 * working in 128-bit integers.
 */
#include "params/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvix::params {
namespace {

// The general format in the invariant notation ("." and "-"), written into `out` (at least
// 48 characters); returns the length. Runs for every shown value of every main cycle, so it
// works on stack buffers only.
std::size_t generalInvariant(double v, int significant, char* out)
{
    // Copies a fixed text without its terminator and returns its length.
    const auto put = [out](const char* text) {
        const std::size_t n = std::strlen(text);
        std::memcpy(out, text, n);
        return n;
    };
    if (std::isnan(v))
        return put("NaN");
    if (std::isinf(v))
        return put(v > 0 ? "Infinity" : "-Infinity");
    if (v == 0)
        return put("0");

    char sci[64];
    // Rounds to `significant` digits: 1234.5 at 7 gives "1.234500e+03".
    const auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, significant - 1);
    const char* const end = res.ptr;
    const bool negative = sci[0] == '-';
    const char* e = std::find(static_cast<const char*>(sci), end, 'e');
    char digits[32];
    std::size_t nd = 0;
    // Collects the mantissa digits without sign or point, "1234500" in that example.
    for (const char* c = sci + (negative ? 1 : 0); c < e; ++c)
        if (*c != '.')
            digits[nd++] = *c;
    int exponent = 0;
    // from_chars accepts no leading '+', so it is skipped.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    // Trailing zeros go but one digit stays: "1234500" becomes "12345".
    while (nd > 1 && digits[nd - 1] == '0')
        --nd;

    std::size_t n = 0;
    if (negative)
        out[n++] = '-';
    // Exponents from -4 up to significant - 1 give plain notation.
    if (exponent > -5 && exponent < significant) {
        if (exponent >= 0) {
            const auto intDigits = static_cast<std::size_t>(exponent) + 1;
            // Pads with zeros up to the integer digits and writes the point only when digits
            // remain after them: 12345 with exponent 3 gives "1234.5", and 1 with exponent 2 gives
            // "100".
            for (std::size_t i = 0; i < std::max(nd, intDigits); ++i) {
                if (i == intDigits)
                    out[n++] = '.';
                out[n++] = i < nd ? digits[i] : '0';
            }
        } else {
            // Leading zeros for a small value: digits 123456 with exponent -4 give "0.000123456".
            out[n++] = '0';
            out[n++] = '.';
            for (int i = 0; i < -exponent - 1; ++i)
                out[n++] = '0';
            for (std::size_t i = 0; i < nd; ++i)
                out[n++] = digits[i];
        }
    } else {
        out[n++] = digits[0];
        if (nd > 1) {
            out[n++] = '.';
            for (std::size_t i = 1; i < nd; ++i)
                out[n++] = digits[i];
        }
        out[n++] = 'E';
        out[n++] = exponent < 0 ? '-' : '+';
        const int a = std::abs(exponent);
        // The exponent always has two digits, and a third from 100 on: "1E-05", "1.5E+20",
        // "1E+300".
        if (a >= 100)
            out[n++] = static_cast<char>('0' + a / 100);
        out[n++] = static_cast<char>('0' + (a / 10) % 10);
        out[n++] = static_cast<char>('0' + a % 10);
    }
    return n;
}

int significantDigits(Width width)
{
    return width == Width::Single ? 7 : 15;
}

QLocale invariantLocale()
{
    QLocale c = QLocale::c();
    // The INI format: "." as decimal point, and text with a group separator is refused.
    c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return c;
}

// An exact decimal: mantissa * 10^exponent.
struct Decimal {
    bool negative = false;
    std::uint64_t mantissa = 0;
    int exponent = 0;
};

Decimal shortestDecimal(double v)
{
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    Decimal d;
    std::size_t i = 0;
    if (s[i] == '-') {
        d.negative = true;
        ++i;
    }
    int fractionDigits = 0;
    bool afterPoint = false;
    for (; i < s.size() && s[i] != 'e'; ++i) {
        if (s[i] == '.') {
            afterPoint = true;
            continue;
        }
        d.mantissa = d.mantissa * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (afterPoint)
            ++fractionDigits;
    }
    // The written exponent less the digits after the point: 0.35 is "3.5e-01", giving mantissa 35
    // and exponent -1 - 1 = -2.
    d.exponent = std::atoi(s.c_str() + i + 1) - fractionDigits;
    return d;
}

__extension__ typedef unsigned __int128 U128;

// Exact only up to 10^38, the most that unsigned 128 bits hold.
U128 pow10(int n)
{
    U128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

int decimalDigits(std::uint64_t v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

}  // namespace

// Caches the locale's decimal point and signs; plainSigns_ is true when they equal ".", "-" and
// "+", so localized can copy the text byte for byte.
NumberFormat::NumberFormat(QLocale locale)
    : locale_(std::move(locale)),
      decimalPoint_(locale_.decimalPoint()),
      negativeSign_(locale_.negativeSign()),
      positiveSign_(locale_.positiveSign()),
      plainSigns_(decimalPoint_ == QLatin1String(".") && negativeSign_ == QLatin1String("-") &&
                  positiveSign_ == QLatin1String("+"))
{
    locale_.setNumberOptions(locale_.numberOptions() | QLocale::OmitGroupSeparator);
}

NumberText NumberFormat::localized(const char* text, std::size_t n) const
{
    NumberText out;
    auto& chars = out.chars_;
    if (plainSigns_) {
        chars.resize(static_cast<qsizetype>(n));
        for (std::size_t i = 0; i < n; ++i)
            chars[static_cast<qsizetype>(i)] = static_cast<unsigned char>(text[i]);
        return out;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        // A locale sign may be more than one UTF-16 unit, so it is appended whole; every other
        // byte is ASCII and widens unchanged.
        const QString* sign = c == '.'   ? &decimalPoint_
                              : c == '-' ? &negativeSign_
                              : c == '+' ? &positiveSign_
                                         : nullptr;
        if (sign)
            chars.append(QStringView(*sign).utf16(), sign->size());
        else
            chars.push_back(static_cast<unsigned char>(c));
    }
    return out;
}

NumberText NumberFormat::generalText(double v, Width width) const
{
    char buf[64];
    return localized(buf, generalInvariant(v, significantDigits(width), buf));
}

NumberText NumberFormat::decimalsText(double v, int nbDeci, Width width) const
{
    // Negative counts, NaN and infinity fall back to the general format.
    if (nbDeci < 0 || !std::isfinite(v))
        return generalText(v, width);
    char buf[400];  // the widest double in fixed notation with up to 60 decimals
    // More than 60 decimals are cut to 60 to stay within the buffer.
    const int precision = std::min(nbDeci, 60);
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    const char* begin = buf;
    // No "-0.00": a negative value that shows as zero loses its sign.
    if (buf[0] == '-' && std::all_of(buf + 1, res.ptr, [](char c) { return c == '0' || c == '.'; }))
        ++begin;
    return localized(begin, static_cast<std::size_t>(res.ptr - begin));
}

std::optional<double> NumberFormat::parseDouble(const QString& text) const
{
    bool ok = false;
    // Trimmed first; ok is false for empty or malformed text, and a result that is not finite is
    // dropped.
    const double v = locale_.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<float> NumberFormat::parseFloat(const QString& text) const
{
    bool ok = false;
    const float v = locale_.toFloat(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<std::int32_t> NumberFormat::parseInt32(const QString& text) const
{
    bool ok = false;
    // toInt reports an out-of-range value as a failure, so no value wraps.
    const int v = locale_.toInt(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString NumberFormat::invariantGeneral(double v, Width width)
{
    char buf[64];
    return QString::fromLatin1(buf, static_cast<qsizetype>(generalInvariant(v, significantDigits(width), buf)));
}

QString NumberFormat::cExponent(double v)
{
    char buf[64];
    // snprintf returns the length it would have written, so the copy is clamped to the buffer
    // without its terminator; a negative return gives an empty string.
    const int n = std::snprintf(buf, sizeof buf, "%E", v);
    return QString::fromLatin1(buf, n > 0 ? std::min<qsizetype>(n, sizeof buf - 1) : 0);
}

std::optional<double> NumberFormat::parseInvariant(const QString& text)
{
    bool ok = false;
    const double v = invariantLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<std::int32_t> NumberFormat::parseInvariantInt32(const QString& text)
{
    bool ok = false;
    const int v = invariantLocale().toInt(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<std::int32_t> scaledToInt32(double typed, double factor, Rounding rounding)
{
    // A zero or non-finite factor, or a non-finite value, gives nothing.
    if (!std::isfinite(typed) || !std::isfinite(factor) || factor == 0)
        return std::nullopt;
    const double estimate = typed / factor;
    // A rough double quotient screens out values far beyond 32 bits before the exact arithmetic,
    // which also keeps n within 128 bits.
    if (!std::isfinite(estimate) || std::fabs(estimate) > 4.0e9)
        return std::nullopt;
    if (typed == 0)
        return 0;

    const Decimal a = shortestDecimal(typed);
    const Decimal b = shortestDecimal(factor);
    // |quotient| = (ma / mb) * 10^k; bring it to a fraction of two integers n / d.
    const int k = a.exponent - b.exponent;
    U128 n = a.mantissa;
    U128 d = b.mantissa;
    if (k >= 0) {
        n *= pow10(k);  // n / d < 4e9 and d < 1e17, so n stays below 1e27
    } else {
        // Keeps d below 10^36 before it is scaled.
        if (-k + decimalDigits(b.mantissa) > 36)
            return 0;  // the quotient is far below one half
        d *= pow10(-k);
    }
    U128 q = n / d;
    const U128 r = n % d;
    // TowardZero keeps the truncated quotient. Half-even rounds up above one half, and on a tie
    // only when q is odd: 35 / 10 gives q 3 and r 5, an odd tie, so 4; 25 / 10 gives 2.
    if (rounding == Rounding::HalfEven) {
        const U128 twice = r * 2;
        if (twice > d || (twice == d && (q & 1) != 0))
            ++q;
    }
    const bool negative = a.negative != b.negative;
    // The negative bound is one larger, so -2147483648 fits.
    if (q > (negative ? U128{2147483648u} : U128{2147483647u}))
        return std::nullopt;
    // Negated in 64 bits, because negating 2147483648 in 32 bits would overflow.
    const auto magnitude = static_cast<std::int64_t>(q);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace kelvix::params
