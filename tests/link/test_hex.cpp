// Hex readers and writers, rounding and the small string helpers.

#include "link/HexCodec.h"

#include <gtest/gtest.h>
#include <QString>

#include <array>
#include <climits>
#include <cmath>
#include <string>

using namespace kelvix::link;

// Each case reads from `c.pos`. HexToUi takes four digits into 16 bits and HexToUl takes eight
// into 32 bits. Case does not matter. Any character that is not a hex digit counts as 0, as does
// any position past the end. Trace of "12 -zZ9:": the digits 1, 2, ' '→0, '-'→0 give 0x1200; the
// next four, z→0, Z→0, 9, ':'→0, give 0x12000090.
TEST(HexReaders, DigitsCaseAndInvalidCharacters)
{
    // One row: the text, the start position, and the expected four-digit and eight-digit results.
    struct Case {
        std::string text;
        std::size_t pos;
        std::uint32_t ui, ul;
    };
    const Case cases[] = {
        {"00001F4a", 0, 0x0000, 0x00001F4A},
        {"1F4a0000", 0, 0x1F4A, 0x1F4A0000},
        {"abcdefAB", 0, 0xABCD, 0xABCDEFAB},
        {"0000001G", 0, 0x0000, 0x00000010},  // "G" reads as 0
        {"12 -zZ9:", 0, 0x1200, 0x12000090},
        {"xx1234567890", 2, 0x1234, 0x12345678},
        {"1F", 0, 0x1F00, 0x1F000000},  // past the end reads as 0
        {"", 5, 0, 0},
    };
    // Streaming the text after each check names the failing row.
    for (const auto& c : cases) {
        EXPECT_EQ(HexToUi(c.text, c.pos), c.ui) << c.text;
        EXPECT_EQ(HexToUl(c.text, c.pos), c.ul) << c.text;
    }
    // '/', ':', '@' and 'g' sit just outside the ranges '0'-'9', 'A'-'F' and 'a'-'f', so these
    // checks test each range boundary, not only letters far from them.
    EXPECT_EQ(HEXtoNr('f'), 15);
    EXPECT_EQ(HEXtoNr('/'), 0);
    EXPECT_EQ(HEXtoNr(':'), 0);
    EXPECT_EQ(HEXtoNr('@'), 0);
    EXPECT_EQ(HEXtoNr('g'), 0);
    // The first character becomes the high nibble and the second the low one: 'a' gives 0xA0, and
    // '5' added gives 0xA5.
    EXPECT_EQ(HEXtoChar('a', '5'), 0xA5);
    EXPECT_EQ(HexToDigit("C"), 12);
    // HexToUc reads two digits from the given position; at position 2 both are 'Z', so the result
    // is 0.
    EXPECT_EQ(HexToUc("7fZZ"), 0x7F);
    EXPECT_EQ(HexToUc("7fZZ", 2), 0);
    // The eight digits are taken as IEEE 754 single bits. For 0xC1C80000 the sign bit is set, the
    // exponent 0x83 = 131 gives 2^4, and the mantissa 0x480000 / 2^23 = 0.5625 gives 1.5625 × 16 =
    // 25, hence -25.
    EXPECT_FLOAT_EQ(HexToFloat("3F800000"), 1.0f);
    EXPECT_FLOAT_EQ(HexToFloat("c1c80000"), -25.0f);
}

// HexToUcArray returns the number of bytes it stored. Asked for 4 bytes with room for 3, it stores
// 3 and leaves 0x7E unread. The optional last argument is the start position, so "xx41" from 2
// yields one byte, 0x41.
TEST(HexReaders, ByteArrayNeverExceedsDestination)
{
    // Filled with 9 so that any byte the reader skipped would show.
    std::array<std::uint8_t, 3> dest{9, 9, 9};
    EXPECT_EQ(HexToUcArray(dest, "0102FF7E", 4), 3u);
    EXPECT_EQ(dest, (std::array<std::uint8_t, 3>{0x01, 0x02, 0xFF}));
    EXPECT_EQ(HexToUcArray(dest, "xx41", 1, 2), 1u);
    EXPECT_EQ(dest[0], 0x41);
}

// Each writer appends a fixed number of upper-case digits. AddUiHex keeps only the low 16 bits
// (0x12345 gives "2345"). AddSlHex writes the 32-bit two's complement, and AddDigitHex writes only
// the low nibble (0x1C gives "C"). AddFloatHex writes the bit pattern, so -0.0 shows just the sign
// bit.
TEST(HexWriters, FixedWidthUpperCase)
{
    // Runs one writer on an empty string and returns what it appended.
    auto s = [](auto fn) {
        std::string out;
        fn(out);
        return out;
    };
    EXPECT_EQ(s([](std::string& o) { AddUiHex(o, 0x12345); }), "2345");
    EXPECT_EQ(s([](std::string& o) { AddSlHex(o, -1); }), "FFFFFFFF");
    EXPECT_EQ(s([](std::string& o) { AddSlHex(o, INT32_MIN); }), "80000000");
    EXPECT_EQ(s([](std::string& o) { AddUlHex(o, 0xABCDEF01u); }), "ABCDEF01");
    EXPECT_EQ(s([](std::string& o) { AddUcHex(o, 0x0A); }), "0A");
    EXPECT_EQ(s([](std::string& o) { AddDigitHex(o, 0x1C); }), "C");
    EXPECT_EQ(s([](std::string& o) { AddFloatHex(o, 1.0f); }), "3F800000");
    EXPECT_EQ(s([](std::string& o) { AddFloatHex(o, -0.0f); }), "80000000");
    const std::array<std::uint8_t, 3> bytes{0x00, 0xAB, 0x7F};
    EXPECT_EQ(s([&](std::string& o) { AddScArrayHex(o, bytes); }), "00AB7F");
}

// The span forms write the digits in place without a terminator. When the span is shorter than the
// width they return false and write nothing.
TEST(HexWriters, SpanFormWritesInPlaceAndRefusesShortSpans)
{
    std::array<char, 10> buf;
    buf.fill('.');
    // `subspan(1, 8)` is exactly eight characters, so the dots at index 0 and 9 must survive.
    EXPECT_TRUE(AddUlHex(std::span(buf).subspan(1, 8), 0x0102ABCDu));
    EXPECT_EQ(std::string(buf.data(), buf.size()), ".0102ABCD.");  // no terminator added

    buf.fill('.');
    EXPECT_FALSE(AddUlHex(std::span(buf).subspan(3), 1));  // 7 left
    EXPECT_FALSE(AddUiHex(std::span(buf).subspan(7), 1));  // 3 left
    const std::array<std::uint8_t, 5> five{};
    // Five bytes need two digits each, 10 characters, so 9 is one short.
    EXPECT_FALSE(AddScArrayHex(std::span(buf).subspan(1), five));  // needs 10, 9 left
    // All three refused calls left the buffer untouched.
    EXPECT_EQ(std::string(buf.data(), buf.size()), "..........");
    // Two characters are left from index 8, exactly the width of one byte.
    EXPECT_TRUE(AddUcHex(std::span(buf).subspan(8), 0xFE));
    EXPECT_EQ(buf[8], 'F');
    EXPECT_EQ(buf[9], 'E');
}

// Exact equality holds because the writer and reader pass the bits unchanged, at the sign-bit
// edges 0x7FFFFFFF/0x80000000 and for very small and very large floats alike.
TEST(HexWriters, ReadersInvertWriters)
{
    for (std::uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x00C0FFEEu}) {
        std::string text;
        AddUlHex(text, v);
        EXPECT_EQ(HexToUl(text), v);
    }
    for (float f : {0.0f, -1.5f, 3.14159f, 1e-30f, 6.5e30f}) {
        std::string text;
        AddFloatHex(text, f);
        EXPECT_EQ(HexToFloat(text), f);
    }
    // NaN never compares equal to itself, so the round trip is checked with `isnan` instead.
    std::string nan;
    AddFloatHex(nan, std::nanf(""));
    EXPECT_TRUE(std::isnan(HexToFloat(nan)));
}

// Halves round toward positive infinity, so -2.5 gives -2.0 and -0.125 gives -0.12. Places are
// held to 0..8. 5.0149 gives 5.01, which shows there is no rounding in two steps through 5.015.
TEST(Round, HalvesGoUp)
{
    struct Case {
        double x;
        int digits;
        double expected;
    };
    const Case cases[] = {
        {0.125, 2, 0.13},
        {-2.5, 0, -2.0},  // not away from zero
        {2.5, 0, 3.0},
        {-0.125, 2, -0.12},
        {5.0149, 2, 5.01},
        {4.5, 0, 5.0},
        {1.234567891, 8, 1.23456789},
        {1.234567891, 12, 1.23456789},  // more than 8 places act as 8
        {7.6, -3, 8.0},                 // negative places act as 0
    };
    // EXPECT_DOUBLE_EQ allows a few ULPs, since values such as 0.13 have no exact binary form.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Round(c.x, c.digits), c.expected) << c.x << " to " << c.digits;
}

TEST(StringHelpers, ArrayEqualAndLength)
{
    // Only the first n characters count, so the longer first string matches when its first 20 do.
    EXPECT_TRUE(IsArrayEqual(20, "4790-TEC SW G01     extra", "4790-TEC SW G01     "));
    // The first string has 19 characters, so character 20 is its NUL against a space.
    EXPECT_FALSE(IsArrayEqual(20, "4790-TEC SW G01    ", "4790-TEC SW G01     "));  // too short
    EXPECT_FALSE(IsArrayEqual(3, "abd", "abc"));
    // With n = 0 nothing is compared, so any pair is equal.
    EXPECT_TRUE(IsArrayEqual(0, "", "x"));

    const char withNul[] = {'a', 'b', 'c', '\0', 'd'};
    // Counting stops at the first NUL, and at the array's end when there is none.
    EXPECT_EQ(GetCharStrLength(withNul), 3u);
    const char noNul[] = {'a', 'b'};
    EXPECT_EQ(GetCharStrLength(noNul), 2u);
}

// SysStrToCharStr copies at most size − 1 characters, always writes a NUL after them, and returns
// the count copied. With 5 places, "abcdefgh" becomes "abcd". An empty span takes nothing.
TEST(StringHelpers, SysStrToCharStrTruncatesAndTerminates)
{
    std::array<char, 5> dest;
    // The '#' fill makes EXPECT_STREQ run past the end if no terminator was written.
    dest.fill('#');
    EXPECT_EQ(SysStrToCharStr(dest, QStringLiteral("abcdefgh")), 4u);
    EXPECT_STREQ(dest.data(), "abcd");
    EXPECT_EQ(SysStrToCharStr(dest, QStringLiteral("xy")), 2u);
    EXPECT_STREQ(dest.data(), "xy");
    EXPECT_EQ(SysStrToCharStr(std::span<char>(), QStringLiteral("xy")), 0u);
}
