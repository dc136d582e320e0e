/*
 * Reads and writes the fixed-width uppercase hex fields the frames carry, plus a few string and
 * rounding helpers. Every reader goes through readDigits, which takes digits most significant
 * first and counts missing or non-hex characters as 0, so reading never fails. Span writers put
 * exactly the field width and return false, writing nothing, when the span is too short; string
 * writers append and always succeed. Both go through putDigits, which keeps only the low bits that
 * fit the width.
 */
#include "link/HexCodec.h"

#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace kelvix::link {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

std::uint32_t readDigits(std::string_view text, std::size_t pos, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = pos + static_cast<std::size_t>(i);
        // Past the end of text a '\0' is read, so HexToUi("12", 0) gives 0x1200.
        const char c = at < text.size() ? text[at] : '\0';
        value = (value << 4) | HEXtoNr(c);
    }
    return value;
}

// Writes `count` digits of v (most significant first) into dest.
void putDigits(char* dest, std::uint32_t v, int count)
{
    // Fills from the last digit backwards, one nibble each, so bits above count * 4 are dropped:
    // 0x1FD3 with count 2 gives "D3".
    for (int i = count - 1; i >= 0; --i) {
        dest[i] = kDigits[v & 0xFu];
        v >>= 4;
    }
}

bool writeSpan(std::span<char> dest, std::uint32_t v, int count)
{
    // Only count characters are written; the rest of a longer span is left untouched and no NUL is
    // added.
    if (dest.size() < static_cast<std::size_t>(count))
        return false;
    putDigits(dest.data(), v, count);
    return true;
}

void append(std::string& out, std::uint32_t v, int count)
{
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(count));
    putDigits(out.data() + at, v, count);
}

}  // namespace

std::uint8_t HEXtoNr(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    // An invalid character yields 0, the same as '0'.
    return 0;
}

std::uint8_t HEXtoChar(char high, char low)
{
    return static_cast<std::uint8_t>((HEXtoNr(high) << 4) | HEXtoNr(low));
}

std::uint8_t HexToDigit(std::string_view text, std::size_t pos)
{
    return static_cast<std::uint8_t>(readDigits(text, pos, 1));
}

std::uint8_t HexToUc(std::string_view text, std::size_t pos)
{
    return static_cast<std::uint8_t>(readDigits(text, pos, 2));
}

std::uint32_t HexToUi(std::string_view text, std::size_t pos)
{
    return readDigits(text, pos, 4);
}

std::uint32_t HexToUl(std::string_view text, std::size_t pos)
{
    return readDigits(text, pos, 8);
}

float HexToFloat(std::string_view text, std::size_t pos)
{
    // Reinterprets the 32 bits, so a value written by AddFloatHex comes back bit for bit.
    return std::bit_cast<float>(readDigits(text, pos, 8));
}

std::size_t HexToUcArray(std::span<std::uint8_t> dest, std::string_view text, std::size_t n, std::size_t pos)
{
    // Converts at most dest.size() bytes, two characters each from pos on, and returns how many
    // were written.
    const std::size_t count = std::min(n, dest.size());
    for (std::size_t i = 0; i < count; ++i)
        dest[i] = static_cast<std::uint8_t>(readDigits(text, pos + 2 * i, 2));
    return count;
}

bool AddDigitHex(std::span<char> dest, std::uint8_t v)
{
    return writeSpan(dest, v & 0xFu, 1);
}
bool AddUcHex(std::span<char> dest, std::uint8_t v)
{
    return writeSpan(dest, v, 2);
}
bool AddUiHex(std::span<char> dest, std::uint32_t v)
{
    return writeSpan(dest, v & 0xFFFFu, 4);
}
bool AddUlHex(std::span<char> dest, std::uint32_t v)
{
    return writeSpan(dest, v, 8);
}
bool AddSlHex(std::span<char> dest, std::int32_t v)
{
    // The conversion keeps the two's-complement bits, so -1 is written as "FFFFFFFF".
    return writeSpan(dest, static_cast<std::uint32_t>(v), 8);
}
bool AddFloatHex(std::span<char> dest, float f)
{
    return writeSpan(dest, std::bit_cast<std::uint32_t>(f), 8);
}
bool AddScArrayHex(std::span<char> dest, std::span<const std::uint8_t> src)
{
    // If dest cannot hold all of src, nothing is written; an odd spare character at the end is
    // left untouched.
    if (dest.size() / 2 < src.size())
        return false;
    for (std::size_t i = 0; i < src.size(); ++i)
        putDigits(dest.data() + 2 * i, src[i], 2);
    return true;
}

void AddDigitHex(std::string& out, std::uint8_t v)
{
    append(out, v & 0xFu, 1);
}
void AddUcHex(std::string& out, std::uint8_t v)
{
    append(out, v, 2);
}
void AddUiHex(std::string& out, std::uint32_t v)
{
    append(out, v & 0xFFFFu, 4);
}
void AddUlHex(std::string& out, std::uint32_t v)
{
    append(out, v, 8);
}
void AddSlHex(std::string& out, std::int32_t v)
{
    append(out, static_cast<std::uint32_t>(v), 8);
}
void AddFloatHex(std::string& out, float f)
{
    append(out, std::bit_cast<std::uint32_t>(f), 8);
}
void AddScArrayHex(std::string& out, std::span<const std::uint8_t> src)
{
    for (std::uint8_t b : src)
        append(out, b, 2);
}

bool IsArrayEqual(std::size_t n, std::string_view a, std::string_view b)
{
    // With n of 0, any two strings compare equal.
    if (a.size() < n || b.size() < n)
        return false;
    return a.substr(0, n) == b.substr(0, n);
}

double Round(double x, int digits)
{
    static constexpr std::array<double, 9> kPowers = {1.0,      10.0,      100.0,      1000.0,     10000.0,
                                                      100000.0, 1000000.0, 10000000.0, 100000000.0};
    const double power = kPowers[static_cast<std::size_t>(std::clamp(digits, 0, 8))];
    // Halves round toward plus infinity: Round(1.25, 1) is floor(13.0) / 10 = 1.3, and Round(-1.5,
    // 0) is -1. A digits value outside 0..8 is clamped.
    return std::floor(x * power + 0.5) / power;
}

std::size_t GetCharStrLength(std::span<const char> text)
{
    // Without a NUL, the whole span counts.
    const auto nul = std::find(text.begin(), text.end(), '\0');
    return static_cast<std::size_t>(nul - text.begin());
}

std::size_t SysStrToCharStr(std::span<char> dest, const QString& text)
{
    if (dest.empty())
        return 0;
    const QByteArray local = text.toLocal8Bit();
    // The text is cut in bytes of the local 8-bit encoding to leave room for the NUL, which is
    // always written when dest is not empty.
    const std::size_t count = std::min(static_cast<std::size_t>(local.size()), dest.size() - 1);
    std::copy_n(local.constData(), count, dest.data());
    dest[count] = '\0';
    return count;
}

}  // namespace kelvix::link
