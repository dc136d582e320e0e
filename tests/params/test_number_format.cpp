// Regional number formats (shown and typed), the invariant INI format, and the exact decimal
// scaling of typed values into device integers.

#include "params/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvix::params {
namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(NumberFormat, DecimalsFormatIsFixedPointInTheUsersFormatWithoutGrouping)
{
    // Each value formatted with nbDeci digits after the separator, once per locale. For example,
    // 2.5 at 0 digits is "2", a binary tie rounded to even. And -0.001 at 2 digits is "0.00", with
    // the sign dropped once the digits are all zero.
    struct Case {
        double v;
        int nbDeci;
        QString english, german;
    } cases[] = {
        {5.01, 2, "5.01", "5,01"},     {1234567.891, 2, "1234567.89", "1234567,89"},  // never a group separator
        {-3, 1, "-3.0", "-3,0"},       {2.5, 0, "2", "2"},  // ties of the binary value round to even
        {0.125, 2, "0.12", "0,12"},                         // 0.125 is exact: a tie
        {-0.001, 2, "0.00", "0,00"},                        // no "-0.00"
        {12.5, 3, "12.500", "12,500"},
    };
    const NumberFormat en(kEnglish), de(kGerman);
    for (const Case& c : cases) {
        EXPECT_EQ(en.decimals(c.v, c.nbDeci), c.english) << c.v;
        EXPECT_EQ(de.decimals(c.v, c.nbDeci), c.german) << c.v;
    }
}

TEST(NumberFormat, GeneralFormatHasSevenOrFifteenDigitsAndSwitchesToExponentNotation)
{
    // Double shows up to 15 significant digits and Single up to 7. Past that, or below an exponent
    // of -4, the output switches to exponent notation, as in 1234567890123456.0, 16 digits, which
    // becomes "1.23456789012346E+15". The exponent has a sign and at least two digits.
    struct Case {
        double v;
        Width width;
        QString expected;
    } cases[] = {
        {0, Width::Double, "0"},
        {25, Width::Double, "25"},
        {2.5, Width::Double, "2.5"},
        {0.0001, Width::Double, "0.0001"},
        {0.00001, Width::Double, "1E-05"},  // exponent -5: exponent notation
        {1.5e20, Width::Double, "1.5E+20"},
        {123456789012345.0, Width::Double, "123456789012345"},
        {1234567890123456.0, Width::Double, "1.23456789012346E+15"},  // 16 digits: exponent notation
        {-0.25, Width::Double, "-0.25"},
        {0.1, Width::Double, "0.1"},
        {static_cast<double>(0.1f), Width::Single, "0.1"},  // a float shows 7 digits, not its binary tail
        {static_cast<double>(1.0f / 3.0f), Width::Single, "0.3333333"},
        {12345678.0, Width::Single, "1.234568E+07"},
        {1234567.0, Width::Single, "1234567"},
        {100.0, Width::Single, "100"},
    };
    const NumberFormat en(kEnglish);
    for (const Case& c : cases)
        EXPECT_EQ(en.general(c.v, c.width), c.expected) << c.v;

    // The German decimal comma also applies inside exponent notation.
    const NumberFormat de(kGerman);
    EXPECT_EQ(de.general(-2.5, Width::Double), "-2,5");
    EXPECT_EQ(de.general(1.5e-7, Width::Double), "1,5E-07");
    EXPECT_EQ(de.decimals(2.5, -1), "2,5");  // decimals -1 is the general format
    // invariantGeneral always uses "." whatever the user's locale.
    EXPECT_EQ(NumberFormat::invariantGeneral(2.5, Width::Double), "2.5");
}

TEST(NumberFormat, TypedTextIsParsedInTheUsersFormat)
{
    // nullopt means the text is refused. Each locale takes only its own decimal separator and its
    // own group separator, and accepts blanks, a leading sign and an exponent.
    struct Case {
        QString text;
        std::optional<double> english, german;
    } cases[] = {
        {"2.5", 2.5, std::nullopt},  // "." is no decimal separator in German
        {"2,5", std::nullopt, 2.5},
        {"1,234.5", 1234.5, std::nullopt},
        {"1.234,5", std::nullopt, 1234.5},
        {"  -3  ", -3.0, -3.0},
        {"+7", 7.0, 7.0},
        {"1e3", 1000.0, 1000.0},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"Typ Err", std::nullopt, std::nullopt},
    };
    const NumberFormat en(kEnglish), de(kGerman);
    for (const Case& c : cases) {
        EXPECT_EQ(en.parseDouble(c.text), c.english) << c.text.toStdString();
        EXPECT_EQ(de.parseDouble(c.text), c.german) << c.text.toStdString();
    }
    // 1e39 is a valid double but above the largest float, so parseFloat refuses it instead of
    // giving infinity.
    EXPECT_EQ(en.parseFloat("1e39"), std::nullopt);  // beyond a float
    EXPECT_EQ(en.parseFloat("3.25"), 3.25f);
}

TEST(NumberFormat, TheInvariantFormatTakesNoGroupSeparator)
{
    // parseInvariant takes "." as the decimal point and no group separator. parseInvariantInt32
    // also refuses any fraction, even ".0".
    struct Case {
        const char* text;
        std::optional<double> number;
        std::optional<std::int32_t> integer;
    } cases[] = {
        {"2.5", 2.5, std::nullopt},
        {"123", 123.0, 123},
        {"-7", -7.0, -7},
        {"12.0", 12.0, std::nullopt},  // no fraction in an integer
        {"2,5", std::nullopt, std::nullopt},
        {"1,000", std::nullopt, std::nullopt},  // a group separator is no part of a number here
        {"1,000.5", std::nullopt, std::nullopt},
        {"123,456,789", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberFormat::parseInvariant(c.text), c.number) << c.text;
        EXPECT_EQ(NumberFormat::parseInvariantInt32(c.text), c.integer) << c.text;
    }
    // Whatever the user's format: a serial number keeps all its digits on its way into the file.
    EXPECT_EQ(NumberFormat::invariantGeneral(123456789.0, Width::Double), "123456789");
}

TEST(NumberFormat, CExponentFormatKeepsEverySign)
{
    // Six digits after the point and a signed exponent of at least two digits. Infinity and NaN
    // are spelled in capitals, and their sign is kept too.
    struct Case {
        double v;
        const char* expected;
    } cases[] = {
        {25.0, "2.500000E+01"},
        {-1.25e-5, "-1.250000E-05"},
        {1e300, "1.000000E+300"},
        {0.0, "0.000000E+00"},
        {-0.0, "-0.000000E+00"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {-std::numeric_limits<double>::quiet_NaN(), "-NAN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberFormat::cExponent(c.v), c.expected) << c.expected;
}

TEST(ScaledToInt32, DividesExactlyAndRoundsHalvesToEvenOrCutsTowardsZero)
{
    // Typed value divided by factor in decimal, then rounded. So 0.35 / 0.1 is exactly 3.5 and
    // rounds half-even to 4, although the binary quotient lies just below 3.5. A zero factor, or a
    // result outside int32 after rounding, gives nullopt. The case 2147483647.5 shows this: it
    // rounds half-even to 2^31 and is refused, but truncates to the maximum.
    struct Case {
        double typed, factor;
        Rounding rounding;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {2.5, 1, Rounding::HalfEven, 2},
        {3.5, 1, Rounding::HalfEven, 4},
        {-2.5, 1, Rounding::HalfEven, -2},
        {-3.5, 1, Rounding::HalfEven, -4},
        {1.7, 1, Rounding::HalfEven, 2},
        {1.7, 1, Rounding::TowardZero, 1},
        {10.6, 1, Rounding::TowardZero, 10},
        {-10.6, 1, Rounding::TowardZero, -10},
        {1.23, 0.01, Rounding::HalfEven, 123},
        {2.5, 0.1, Rounding::HalfEven, 25},
        {0.35, 0.1, Rounding::HalfEven, 4},   // exactly 3.5 in decimal, 3.4999... in binary
        {0.3, 0.1, Rounding::TowardZero, 3},  // exactly 3, 2.9999... in binary
        {0.0000125, 0.000001, Rounding::HalfEven, 12},
        {3, -1, Rounding::HalfEven, -3},
        {2147483647.4, 1, Rounding::HalfEven, 2147483647},
        {2147483647.5, 1, Rounding::HalfEven, std::nullopt},  // rounds to 2^31
        {2147483647.5, 1, Rounding::TowardZero, 2147483647},
        {-2147483648.0, 1, Rounding::HalfEven, std::numeric_limits<std::int32_t>::min()},
        {-2147483649.0, 1, Rounding::HalfEven, std::nullopt},
        {1e12, 1, Rounding::HalfEven, std::nullopt},
        {1e-30, 1, Rounding::HalfEven, 0},
        {5, 0, Rounding::HalfEven, std::nullopt},
        {0, 0.01, Rounding::HalfEven, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaledToInt32(c.typed, c.factor, c.rounding), c.expected) << c.typed << " / " << c.factor;
}

}  // namespace
}  // namespace kelvix::params
