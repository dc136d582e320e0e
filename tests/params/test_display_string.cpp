// The syntax check of display format strings.

#include "params/DisplayString.h"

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
    struct Case {
        std::string text;
        bool rejected;
    } cases[] = {
        {"{ERRMSG}", false},
        {"{ERRINF} extra {", false},  // the rest is not examined
        {"Error: {ERRMSG}", true},    // its argument reads no number
        {"{errmsg}", true},           // case-sensitive
        {"T={1000;1;3;6}\xB0"
         "C",
         false},
        {"T={1000;1;7;6}\xB0"
         "C",
         true},  // 7 fractional points
        {"T={1000;1;6;13}", false},
        {"T={1000;1;3;14}", true},  // 14 digits
        {"{1000;1;3;6;1}", true},   // five fields
        {"{1000;1;3;6;1;F}", false},
        {"{1000;1;3;6;x}", false},  // the fifth field fails to read: four items
        {"{1000;1;3}", true},
        {"{1000; 1; 3; 6}", false},  // blanks before numbers are skipped
        {"{1000;1;3;6", true},       // no closing bracket
        {"{1000;{1;3;6}", true},
        {"{1;1;1;1} and {2;2;2;2}", false},
        {"{1;1;1;1} and {2;2;9;2}", true},  // every argument is examined
        {"{1;1;-1;1}", true},               // a negative count reads as a huge unsigned number
        {"", false},
        {"plain text without brackets", false},
        {std::string(400, 'x'), false},
    };
    for (const Case& c : cases)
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
