// The decoders of the device's answers: every answer, cut off at any length or carrying
// characters that are no hex digits, decodes to the value its present digits give with every
// missing or foreign character taken as 0. Nothing throws and nothing is read or written
// beyond the answer and the 232-byte buffer.

#include "params/AnswerDecoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvix::params {
namespace {

// The value of a `width`-digit field of which only the first `present` digits arrived: the
// missing low digits count as 0.
std::uint32_t truncatedField(std::uint32_t full, std::size_t width, std::ptrdiff_t present)
{
    if (present <= 0)
        return 0;
    if (static_cast<std::size_t>(present) >= width)
        return full;
    const auto dropped = 4 * (width - static_cast<std::size_t>(present));
    return static_cast<std::uint32_t>((std::uint64_t{full} >> dropped) << dropped);
}

// Every prefix of `full` (lengths 0 .. full.size()), then full with a few extra characters.
std::vector<std::string> prefixesAndLonger(const std::string& full)
{
    std::vector<std::string> out;
    for (std::size_t n = 0; n <= full.size(); ++n)
        out.push_back(full.substr(0, n));
    for (const char* extra : {"1", "12", "XYZ"})
        out.push_back(full + extra);
    return out;
}

// A field starting at `start`: how many of its digits a `length`-character answer holds.
std::ptrdiff_t presentDigits(std::size_t length, std::size_t start)
{
    return static_cast<std::ptrdiff_t>(length) - static_cast<std::ptrdiff_t>(start);
}

TEST(AnswerDecoders, ValueOfEveryLength)
{
    for (const std::string& a : prefixesAndLonger("89ABCDEF")) {
        SCOPED_TRACE(a);
        EXPECT_EQ(static_cast<std::uint32_t>(answer::value(a)),
                  truncatedField(0x89ABCDEF, 8, presentDigits(a.size(), 0)));
    }
}

TEST(AnswerDecoders, LimitsOfEveryLength)
{
    const std::string full = "01FFFFFF9C00000064";  // integer, -100 .. 100
    ASSERT_EQ(answer::limits(full), (sParLimits{kParInt, static_cast<std::uint32_t>(-100), 100}));
    for (const std::string& a : prefixesAndLonger(full)) {
        SCOPED_TRACE(a);
        const sParLimits got = answer::limits(a);
        EXPECT_EQ(got.type, truncatedField(0x01, 2, presentDigits(a.size(), 0)));
        EXPECT_EQ(got.minimum, truncatedField(0xFFFFFF9C, 8, presentDigits(a.size(), 2)));
        EXPECT_EQ(got.maximum, truncatedField(0x00000064, 8, presentDigits(a.size(), 10)));
    }
}

TEST(AnswerDecoders, BulkValuesOfEveryLength)
{
    const std::uint32_t values[] = {0x3F800000, 0xFFFFFFFF, 0x0000002A};
    const std::string full = "3F800000FFFFFFFF0000002A";
    for (const std::string& a : prefixesAndLonger(full)) {
        SCOPED_TRACE(a);
        const BulkValues got = answer::bulkValues(a, 3);
        ASSERT_EQ(got.count, 3u) << "one value per requested pair, present or not";
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(static_cast<std::uint32_t>(got.values[k]),
                      truncatedField(values[k], 8, presentDigits(a.size(), 8 * k)))
                << "value " << k;
    }
    // More pairs than one request can carry: at most 50 values.
    EXPECT_EQ(answer::bulkValues(full, 80).count, kMaxBulkCount);
    EXPECT_EQ(answer::bulkValues(full, 0).count, 0u);
}

TEST(AnswerDecoders, BytesOfEveryLengthStopAtTheWholeBytesPresent)
{
    const std::string full = "0003zz414243";  // 3 bytes "ABC"; the two characters after the length are skipped
    const std::vector<std::uint8_t> abc = {'A', 'B', 'C'};
    for (const std::string& a : prefixesAndLonger(full)) {
        SCOPED_TRACE(a);
        const ParBytes got = answer::bytes(a);
        // The announced length arrives only with its 4th digit; then as many whole bytes as are there.
        const std::size_t announced = truncatedField(0x0003, 4, presentDigits(a.size(), 0));
        const std::size_t whole = a.size() > 6 ? (a.size() - 6) / 2 : 0;
        const std::size_t expected = std::min(announced, whole);
        ASSERT_EQ(got.length, expected);
        EXPECT_EQ(std::vector<std::uint8_t>(got.view().begin(), got.view().end()),
                  std::vector<std::uint8_t>(abc.begin(), abc.begin() + static_cast<std::ptrdiff_t>(expected)));
        for (std::size_t k = got.length; k < kBigParSize; ++k)
            ASSERT_EQ(got.bytes[k], 0) << "byte " << k;
    }
}

TEST(AnswerDecoders, BytesAnnouncedBeyondTheBufferOrTheAnswerAreBounded)
{
    struct Case {
        const char* name;
        std::string answer;
        std::size_t length;
    } cases[] = {
        {"announces 65535, carries 300", "FFFF00" + std::string(600, '7'), kBigParSize},
        {"announces 233, carries 233", "00E900" + std::string(466, '7'), kBigParSize},
        {"announces 232, carries 232", "00E800" + std::string(464, '7'), kBigParSize},
        {"announces 5, carries 3", "000500777777", 3},
        {"announces 2, carries 5", "00020077777777777777", 2},
        {"announces 3, carries 2.5", "00030077777", 2},
        {"only the length", "0000", 0},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParBytes got = answer::bytes(c.answer);
        EXPECT_EQ(got.length, c.length);
        for (std::size_t k = 0; k < kBigParSize; ++k)
            ASSERT_EQ(got.bytes[k], k < c.length ? 0x77 : 0) << "byte " << k;
    }
}

TEST(AnswerDecoders, CharactersThatAreNoHexDigitsCountAsZero)
{
    EXPECT_EQ(answer::value("00001F4a"), 0x1F4A) << "lower-case letters are digits";
    EXPECT_EQ(answer::value("0000G0zz"), 0);
    EXPECT_EQ(answer::value("1 2-3+4\r"), 0x10203040);
    EXPECT_EQ(answer::value(std::string("12\0"
                                        "45678",
                                        8)),
              0x12045678);
    EXPECT_EQ(answer::limits("x1G000000100000002"), (sParLimits{1, 0x00000001, 0x00000002}));
    EXPECT_EQ(answer::deviceStatus("g5"), 5);
    EXPECT_EQ(answer::firmwareVersion("01g2#12#"), (answer::FirmwareVersion{0x0102, 0x0120}));
    const ParBytes got = answer::bytes("0003..4G1ZQQ");
    ASSERT_EQ(got.length, 3u);
    EXPECT_EQ(got.bytes[0], 0x40);
    EXPECT_EQ(got.bytes[1], 0x10);
    EXPECT_EQ(got.bytes[2], 0x00);
    EXPECT_EQ(answer::bytes("zzzz00414243").length, 0u) << "an unreadable length announces nothing";
    EXPECT_EQ(answer::bytes("zz0200414243").length, 2u) << "only its foreign digits count as 0";
}

TEST(AnswerDecoders, DeviceStatusOfEveryLength)
{
    for (const std::string& a : prefixesAndLonger("A5")) {
        SCOPED_TRACE(a);
        EXPECT_EQ(answer::deviceStatus(a), truncatedField(0xA5, 2, presentDigits(a.size(), 0)));
    }
}

TEST(AnswerDecoders, FirmwareVersionOfEveryLength)
{
    const std::string full = "01C20123";  // version 450 (4.50), build 0x123
    ASSERT_EQ(answer::firmwareVersion(full), (answer::FirmwareVersion{450, 0x123}));
    for (const std::string& a : prefixesAndLonger(full)) {
        SCOPED_TRACE(a);
        const answer::FirmwareVersion got = answer::firmwareVersion(a);
        EXPECT_EQ(got.version, truncatedField(0x01C2, 4, presentDigits(a.size(), 0)));
        EXPECT_EQ(got.build, truncatedField(0x0123, 4, presentDigits(a.size(), 4)));
    }
}

TEST(AnswerDecoders, IdentityComparesTwentyCharactersAndShortAnswersAreNotEqual)
{
    const std::string expected = "ABCD-123 XY Z07     ";
    ASSERT_EQ(expected.size(), answer::kIdentityLength);
    for (const std::string& a : prefixesAndLonger(expected)) {
        SCOPED_TRACE(a);
        EXPECT_EQ(answer::identityEquals(a, expected), a.size() >= answer::kIdentityLength);
    }
    std::string last = expected;
    last[19] = '!';
    EXPECT_FALSE(answer::identityEquals(last, expected)) << "the 20th character counts";
    EXPECT_FALSE(answer::identityEquals("abcd-123 XY Z07     ", expected)) << "case counts";
    EXPECT_TRUE(answer::identityEquals(expected + "anything", expected)) << "characters after the 20th do not";
    EXPECT_FALSE(answer::identityEquals(expected, expected.substr(0, 19))) << "a short expected text never matches";
    EXPECT_FALSE(answer::identityEquals("", ""));
}

}  // namespace
}  // namespace kelvix::params
