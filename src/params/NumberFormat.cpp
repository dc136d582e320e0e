#include "params/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvix::params {
namespace {

// The general format in the invariant notation ("." and "-").
std::string generalInvariant(double v, int significant) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return "0";

    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, v);
    const std::string s(buf);
    const bool negative = s.front() == '-';
    const std::size_t ePos = s.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (s[i] != '.') digits.push_back(s[i]);
    const int exponent = std::atoi(s.c_str() + ePos + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent > -5 && exponent < significant) {
        if (exponent >= 0) {
            const auto intDigits = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits + std::string(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
            }
        } else {
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    }
    return out;
}

int significantDigits(Width width) { return width == Width::Single ? 7 : 15; }

QLocale invariantLocale() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return c;
}

// An exact decimal: mantissa * 10^exponent.
struct Decimal {
    bool negative = false;
    std::uint64_t mantissa = 0;
    int exponent = 0;
};

Decimal shortestDecimal(double v) {
    char buf[64];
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
        if (afterPoint) ++fractionDigits;
    }
    d.exponent = std::atoi(s.c_str() + i + 1) - fractionDigits;
    return d;
}

__extension__ typedef unsigned __int128 U128;

U128 pow10(int n) {
    U128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

int decimalDigits(std::uint64_t v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

}  // namespace

NumberFormat::NumberFormat(QLocale locale) : locale_(std::move(locale)) {
    locale_.setNumberOptions(locale_.numberOptions() | QLocale::OmitGroupSeparator);
}

QString NumberFormat::general(double v, Width width) const {
    const std::string s = generalInvariant(v, significantDigits(width));
    QString out;
    for (char c : s) {
        if (c == '.') out += locale_.decimalPoint();
        else if (c == '-') out += locale_.negativeSign();
        else if (c == '+') out += locale_.positiveSign();
        else out += QChar::fromLatin1(c);
    }
    return out;
}

QString NumberFormat::decimals(double v, int nbDeci, Width width) const {
    if (nbDeci < 0 || !std::isfinite(v)) return general(v, width);
    std::string s(static_cast<std::size_t>(nbDeci) + 330, '\0');
    const int n = std::snprintf(s.data(), s.size(), "%.*f", nbDeci, v);
    s.resize(static_cast<std::size_t>(n));
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);  // no "-0.00"
    QString out;
    for (char c : s) {
        if (c == '.') out += locale_.decimalPoint();
        else if (c == '-') out += locale_.negativeSign();
        else out += QChar::fromLatin1(c);
    }
    return out;
}

std::optional<double> NumberFormat::parseDouble(const QString& text) const {
    bool ok = false;
    const double v = locale_.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<float> NumberFormat::parseFloat(const QString& text) const {
    bool ok = false;
    const float v = locale_.toFloat(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::int32_t> NumberFormat::parseInt32(const QString& text) const {
    bool ok = false;
    const int v = locale_.toInt(text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return v;
}

QString NumberFormat::invariantGeneral(double v, Width width) {
    return QString::fromStdString(generalInvariant(v, significantDigits(width)));
}

std::optional<double> NumberFormat::parseInvariant(const QString& text) {
    bool ok = false;
    const double v = invariantLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::int32_t> NumberFormat::parseInvariantInt32(const QString& text) {
    bool ok = false;
    const int v = invariantLocale().toInt(text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<std::int32_t> scaledToInt32(double typed, double factor, Rounding rounding) {
    if (!std::isfinite(typed) || !std::isfinite(factor) || factor == 0) return std::nullopt;
    const double estimate = typed / factor;
    if (!std::isfinite(estimate) || std::fabs(estimate) > 4.0e9) return std::nullopt;
    if (typed == 0) return 0;

    const Decimal a = shortestDecimal(typed);
    const Decimal b = shortestDecimal(factor);
    // |quotient| = (ma / mb) * 10^k; bring it to a fraction of two integers n / d.
    const int k = a.exponent - b.exponent;
    U128 n = a.mantissa;
    U128 d = b.mantissa;
    if (k >= 0) {
        n *= pow10(k);  // n / d < 4e9 and d < 1e17, so n stays below 1e27
    } else {
        if (-k + decimalDigits(b.mantissa) > 36) return 0;  // the quotient is far below one half
        d *= pow10(-k);
    }
    U128 q = n / d;
    const U128 r = n % d;
    if (rounding == Rounding::HalfEven) {
        const U128 twice = r * 2;
        if (twice > d || (twice == d && (q & 1) != 0)) ++q;
    }
    const bool negative = a.negative != b.negative;
    if (q > (negative ? U128{2147483648u} : U128{2147483647u})) return std::nullopt;
    const auto magnitude = static_cast<std::int64_t>(q);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace kelvix::params
