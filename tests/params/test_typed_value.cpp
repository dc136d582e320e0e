// The one conversion from a typed text to a device value, which writes (rounding half to
// even), validation and settings dumps (both cutting towards zero) share.

#include "Limits.h"
#include "params/TypedValue.h"

#include <gtest/gtest.h>

#include <bit>

namespace kelvix::params {
namespace {

using Status = TypedValue::Status;

using test::bitsOf;
using test::floatLimits;
using test::intLimits;

// One input converted under both roundings; the expected status belongs to the half-to-even
// conversion.
struct Case {
    const char* text;
    sParLimits limits;
    double factor;
    Status status;
    std::int32_t roundedBits;  // half to even; meaningful only with a value
    std::int32_t cutBits;      // towards zero
};

// Converts each text twice with the same limits, factor and format. Only the rounded result's
// status is checked, and the bits of both results are compared only when the rounded one has a
// value.
void check(const NumberFormat& format, std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const TypedValue rounded = typedToDeviceValue(text, c.limits, c.factor, Rounding::HalfEven, format);
        const TypedValue cut = typedToDeviceValue(text, c.limits, c.factor, Rounding::TowardZero, format);
        EXPECT_EQ(rounded.status, c.status);
        // A value exists exactly for InLimits and Clamped; NotANumber and NoLimits carry none.
        EXPECT_EQ(rounded.hasValue(), c.status == Status::InLimits || c.status == Status::Clamped);
        if (rounded.hasValue()) {
            EXPECT_EQ(rounded.bits, c.roundedBits);
            EXPECT_EQ(cut.bits, c.cutBits);
        }
    }
}

TEST(TypedValue, IntegerParametersAreScaledRoundedOrCutAndClamped)
{
    // The format is built from an explicit locale, so the results do not depend on the machine's
    // region.
    const NumberFormat english(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto l0to100 = intLimits(0, 100);
    // The device value is the typed number divided by the factor: 1.23 / 0.01 gives 123, and 0.35
    // / 0.1 gives 3.5, which rounds to the even 4 but is cut to 3. Clamping follows rounding, so
    // 100.4 stays in limits while 100.6 rounds to 101 and is clamped. Group separators and
    // exponents are read. A result beyond 32 bits, text with no number, or a zero factor gives no
    // value.
    check(english, {
                       {"42", l0to100, 1, Status::InLimits, 42, 42},
                       {" 42 ", l0to100, 1, Status::InLimits, 42, 42},
                       {"2.5", l0to100, 1, Status::InLimits, 2, 2},
                       {"3.5", l0to100, 1, Status::InLimits, 4, 3},
                       {"1.7", l0to100, 1, Status::InLimits, 2, 1},
                       {"100", l0to100, 1, Status::InLimits, 100, 100},
                       {"100.4", l0to100, 1, Status::InLimits, 100, 100},
                       {"100.6", l0to100, 1, Status::Clamped, 100, 100},  // rounds to 101
                       {"150", l0to100, 1, Status::Clamped, 100, 100},
                       {"-5", l0to100, 1, Status::Clamped, 0, 0},
                       {"1.23", intLimits(0, 1000), 0.01, Status::InLimits, 123, 123},
                       {"0.35", intLimits(0, 1000), 0.1, Status::InLimits, 4, 3},  // exactly 3.5
                       {"-1.7", intLimits(-100, 100), 1, Status::InLimits, -2, -1},
                       {"50", intLimits(100, 0), 1, Status::Clamped, 100, 100},  // minimum above maximum: it wins
                       {"1e3", intLimits(0, 5000), 1, Status::InLimits, 1000, 1000},
                       {"1,000", intLimits(0, 5000), 1, Status::InLimits, 1000, 1000},
                       {"1e10", l0to100, 1, Status::NotANumber, 0, 0},  // beyond 32 bits
                       {"abc", l0to100, 1, Status::NotANumber, 0, 0},
                       {"", l0to100, 1, Status::NotANumber, 0, 0},
                       {"5", l0to100, 0, Status::NotANumber, 0, 0},  // no factor to divide by
                   });
}

TEST(TypedValue, RoundingDecidesWhetherAValueLiesInsideTheLimits)
{
    // 100.6 rounds to 101 (clamped on write) but is cut to 100 (valid for validation and dumps).
    const NumberFormat english(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString text = QStringLiteral("10.06");
    // Same text, limits and factor; only the rounding differs, and with it the status.
    const TypedValue rounded = typedToDeviceValue(text, intLimits(0, 100), 0.1, Rounding::HalfEven, english);
    const TypedValue cut = typedToDeviceValue(text, intLimits(0, 100), 0.1, Rounding::TowardZero, english);
    EXPECT_EQ(rounded.status, Status::Clamped);
    EXPECT_EQ(rounded.bits, 100);
    EXPECT_EQ(cut.status, Status::InLimits);
    EXPECT_EQ(cut.bits, 100);
}

TEST(TypedValue, FloatParametersIgnoreTheFactorAndClampToTheirLimits)
{
    const NumberFormat english(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto l = floatLimits(-10, 10);
    // For float parameters the result bits are the float's bit pattern, so the expectations use
    // bitsOf. The factor is not applied (3.25 with 0.01 stays 3.25), 0.1 becomes the nearest
    // float, and reversed limits clamp to the first bound, as they do for integers.
    check(english, {
                       {"3.25", l, 1, Status::InLimits, bitsOf(3.25f), bitsOf(3.25f)},
                       {"3.25", l, 0.01, Status::InLimits, bitsOf(3.25f), bitsOf(3.25f)},
                       {"0.1", l, 1, Status::InLimits, bitsOf(0.1f), bitsOf(0.1f)},
                       {"12.5", l, 1, Status::Clamped, bitsOf(10.0f), bitsOf(10.0f)},
                       {"-20", l, 1, Status::Clamped, bitsOf(-10.0f), bitsOf(-10.0f)},
                       {"10", l, 1, Status::InLimits, bitsOf(10.0f), bitsOf(10.0f)},
                       {"5", floatLimits(10, -10), 1, Status::Clamped, bitsOf(10.0f), bitsOf(10.0f)},
                       {"nan", l, 1, Status::NotANumber, 0, 0},
                       {"inf", l, 1, Status::NotANumber, 0, 0},
                       {"x", l, 1, Status::NotANumber, 0, 0},
                   });
}

TEST(TypedValue, WithoutUsableLimitsTheTextIsNotLookedAt)
{
    const NumberFormat english(QLocale(QLocale::English, QLocale::UnitedStates));
    // An all-default limits object and one whose first member is 7 both give NoLimits. Empty or
    // non-numeric text therefore gets NoLimits rather than NotANumber.
    check(english, {
                       {"5", sParLimits{}, 1, Status::NoLimits, 0, 0},
                       {"", sParLimits{}, 1, Status::NoLimits, 0, 0},
                       {"abc", sParLimits{7, 0, 100}, 1, Status::NoLimits, 0, 0},
                   });
}

TEST(TypedValue, TypedTextIsReadInTheRegionalFormat)
{
    const NumberFormat german(QLocale(QLocale::German, QLocale::Germany));
    // The German format swaps the separators: the comma is the decimal point, so 2,5 is 2.5 and
    // rounds to the even 2, while the dot groups thousands.
    check(german, {
                      {"1,23", intLimits(0, 1000), 0.01, Status::InLimits, 123, 123},
                      {"2,5", intLimits(0, 100), 1, Status::InLimits, 2, 2},
                      {"1.000", intLimits(0, 5000), 1, Status::InLimits, 1000, 1000},  // group separator
                      {"-2,5", floatLimits(-10, 10), 1, Status::InLimits, bitsOf(-2.5f), bitsOf(-2.5f)},
                  });
}

}  // namespace
}  // namespace kelvix::params
