// The syntax check of display format strings.

#include "params/DisplayString.h"

#include "support/DisplayStringExamples.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvix::params {
namespace {

// True when the text is rejected.
bool rejected(const std::string& text)
{
    return check_DisplayString(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(CheckDisplayString, AcceptsWellFormedArgumentsAndRejectsMalformedOnes)
{
    for (const test::DisplayStringExample& c : test::displayStringExamples())
        EXPECT_EQ(rejected(c.text), c.rejected) << c.text;
}

TEST(CheckDisplayString, TheClosingBracketMustLieWithinTheFirstHundredCharacters)
{
    const std::string arg = "{1;1;1;1}";  // 9 characters
    // "}" as the 100th character: accepted; as the 101st: rejected.
    EXPECT_FALSE(rejected(std::string(91, 'a') + arg));
    EXPECT_TRUE(rejected(std::string(92, 'a') + arg));
    // An opening bracket as the 99th character or later is not followed up; only its fields count.
    EXPECT_FALSE(rejected(std::string(98, 'a') + arg));
    EXPECT_TRUE(rejected(std::string(98, 'a') + "{1;1;1}"));
    EXPECT_FALSE(rejected(std::string(150, 'a') + arg + std::string(50, 'b')));
}

TEST(CheckDisplayString, ReadsOnlyTheGivenLength)
{
    const std::string text = "{1;1;1;1}garbage{";
    EXPECT_FALSE(check_DisplayString(reinterpret_cast<const std::uint8_t*>(text.data()), 9));
    EXPECT_TRUE(check_DisplayString(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Cut inside the argument: the closing bracket beyond the length does not count.
    EXPECT_TRUE(check_DisplayString(reinterpret_cast<const std::uint8_t*>(text.data()), 8));
}

}  // namespace
}  // namespace kelvix::params

namespace kelvix::params {
namespace {

// The check of typed text: the characters as single bytes first, then the syntax.
TEST(DisplayTextRejected, TypedTextIsCheckedAsSingleByteCharacters)
{
    struct Case {
        QString text;
        bool rejected;
    } cases[] = {
        {QStringLiteral(""), false},
        {QStringLiteral("T={1000;1;3;6}\u00B0C"), false},  // "°" is one byte (0xB0)
        {QStringLiteral("T={1000;1;3;6}\u2103"), true},    // "℃" does not fit in a byte
        {QStringLiteral("\u20AC"), true},                  // neither does "€"
        {QStringLiteral("T={1000;1;7;6}"), true},
        {QString(kMaxDisplayTextLength, QLatin1Char('x')), false},
        {QString(kMaxDisplayTextLength + 1, QLatin1Char('x')), true},  // longer than the device stores
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayTextRejected(c.text), c.rejected) << c.text.toStdString();

    const auto bytes = displayTextBytes(QStringLiteral("a\u00FF\u00B0"));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{'a', 0xFF, 0xB0}));
    EXPECT_FALSE(displayTextBytes(QStringLiteral("a\u0100")).has_value());
}

}  // namespace
}  // namespace kelvix::params
