// The decoders of the device's answers. An answer of a fixed layout decodes only when it has
// exactly its length and hex digits in every field read: cut off, one character long, or with
// a foreign character it decodes to nothing, never to a made-up value. Byte strings, which
// announce their own length, take what the announcement and the answer agree on. Nothing
// throws and nothing is read or written beyond the answer and the 232-byte buffer.

#include "params/AnswerDecoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvix::params {
namespace {

// Every prefix of `full` shorter than it, then full with a few extra characters.
std::vector<std::string> shorterAndLonger(const std::string& full)
{
    std::vector<std::string> out;
    for (std::size_t n = 0; n < full.size(); ++n)
        out.push_back(full.substr(0, n));
    for (const char* extra : {"0", "1", "12", "XYZ", " ", "\r"})
        out.push_back(full + extra);
    return out;
}

// A fixed-layout decoder under test: a well-formed answer, whether a decode of it gives the
// expected value, and whether it decodes at all.
struct FixedLayout {
    const char* name;
    std::string good;
    std::function<bool(std::string_view)> decodesToExpected;
    std::function<bool(std::string_view)> decodes;
    std::vector<std::size_t> ignored;  // positions that are not looked at
};

std::vector<FixedLayout> fixedLayouts()
{
    return {
        {"?PR value",
         "89abCDEF",
         [](auto a) { return answer::value(a) == std::int32_t(0x89ABCDEF); },
         [](auto a) { return answer::value(a).has_value(); },
         {}},
        {"?PL limits",
         "01FFFFFF9C00000064",
         [](auto a) {
             return answer::limits(a) == sParLimits{kParInt, static_cast<std::uint32_t>(-100), 100};
         },
         [](auto a) { return answer::limits(a).has_value(); },
         {}},
        {"?DS state",
         "A5",
         [](auto a) { return answer::deviceStatus(a) == std::uint8_t{0xA5}; },
         [](auto a) { return answer::deviceStatus(a).has_value(); },
         {}},
        {"?VI version",
         "01C20123",
         [](auto a) {
             return answer::firmwareVersion(a) == answer::FirmwareVersion{450, 0x123};
         },
         [](auto a) { return answer::firmwareVersion(a).has_value(); },
         {}},
        {"?ID unique id",
         "0001000200030004000500FF",
         [](auto a) { return answer::uniqueId(a) == std::array<std::uint16_t, 6>{1, 2, 3, 4, 5, 0xFF}; },
         [](auto a) { return answer::uniqueId(a).has_value(); },
         {}},
        {"?VM metadata", "00" + std::string(16, '1') + std::string(12, 'z') + "3F800000",
         [](auto a) {
             return answer::parameterMeta(a) == answer::ParameterMeta{0, 0x3F800000};
         },
         [](auto a) { return answer::parameterMeta(a).has_value(); },
         [] {
             std::vector<std::size_t> between;
             for (std::size_t k = 2; k < 30; ++k)
                 between.push_back(k);
             return between;
         }()},
    };
}

TEST(AnswerDecoders, FixedLayoutsDecodeOnlyAtTheirExactLength)
{
    for (const FixedLayout& d : fixedLayouts()) {
        SCOPED_TRACE(d.name);
        EXPECT_TRUE(d.decodesToExpected(d.good));
        for (const std::string& a : shorterAndLonger(d.good))
            EXPECT_FALSE(d.decodes(a)) << "\"" << a << "\"";
    }
}

TEST(AnswerDecoders, AForeignCharacterInAFieldMakesTheAnswerUnreadable)
{
    for (const FixedLayout& d : fixedLayouts()) {
        SCOPED_TRACE(d.name);
        for (std::size_t k = 0; k < d.good.size(); ++k) {
            const bool ignored = std::find(d.ignored.begin(), d.ignored.end(), k) != d.ignored.end();
            for (const char foreign : {'G', 'g', ' ', '-', '+', '\0', '\xB0'}) {
                std::string a = d.good;
                a[k] = foreign;
                if (ignored)
                    EXPECT_TRUE(d.decodesToExpected(a)) << "position " << k << " is not looked at";
                else
                    EXPECT_FALSE(d.decodes(a)) << "position " << k << " '" << foreign << "'";
            }
        }
    }
}

TEST(AnswerDecoders, BulkValuesNeedExactlyOneFieldPerPairAskedFor)
{
    const std::string three = "3F800000FFFFFFFF0000002a";
    const auto got = answer::bulkValues(three, 3);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->count, 3u);
    EXPECT_EQ(std::vector<std::int32_t>(got->view().begin(), got->view().end()),
              (std::vector<std::int32_t>{0x3F800000, -1, 0x2A}));

    for (const std::string& a : shorterAndLonger(three))
        EXPECT_FALSE(answer::bulkValues(a, 3).has_value()) << "\"" << a << "\"";
    EXPECT_FALSE(answer::bulkValues(three, 2).has_value()) << "more values than asked for";
    EXPECT_FALSE(answer::bulkValues(three, 4).has_value()) << "fewer values than asked for";
    std::string foreign = three;
    foreign[12] = 'x';
    EXPECT_FALSE(answer::bulkValues(foreign, 3).has_value());

    // One request carries at most 50 pairs, so at most 50 values are expected.
    std::string fifty;
    for (int k = 0; k < 50; ++k)
        fifty += "0000000A";
    ASSERT_TRUE(answer::bulkValues(fifty, 80).has_value());
    EXPECT_EQ(answer::bulkValues(fifty, 80)->count, kMaxBulkCount);
    EXPECT_FALSE(answer::bulkValues(fifty + "0000000A", 80).has_value());
    ASSERT_TRUE(answer::bulkValues("", 0).has_value());
    EXPECT_EQ(answer::bulkValues("", 0)->count, 0u);
}

// Only "0" may be taken as the device's acceptance of a settings line: an empty or garbled
// answer says nothing about whether the device stored it.
TEST(AnswerDecoders, SettingsLineVerdicts)
{
    using V = answer::DumpLineVerdict;
    const std::pair<std::string_view, V> cases[] = {
        {"0", V::Accepted}, {"1", V::CrcWrong}, {"", V::Unknown},   {"2", V::Unknown},
        {"F", V::Unknown},  {"G", V::Unknown},  {" ", V::Unknown},  {"00", V::Unknown},
        {"01", V::Unknown}, {"10", V::Unknown}, {"0 ", V::Unknown}, {"x0", V::Unknown},
    };
    for (const auto& [text, verdict] : cases)
        EXPECT_EQ(answer::dumpLineVerdict(text), verdict) << "\"" << text << "\"";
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

TEST(AnswerDecoders, BytesOfEveryLengthStopAtTheWholeBytesPresent)
{
    const std::string full = "0003zz414243";  // 3 bytes "ABC"; the two characters after the length are skipped
    const std::vector<std::uint8_t> abc = {'A', 'B', 'C'};
    for (const std::string& a : prefixesAndLonger(full)) {
        SCOPED_TRACE(a);
        const std::optional<ParBytes> got = answer::bytes(a);
        if (a.size() < 6) {
            EXPECT_FALSE(got.has_value()) << "the length and the two characters after it are missing";
            continue;
        }
        ASSERT_TRUE(got.has_value());
        // As many whole bytes as are there, at most the 3 announced.
        const std::size_t expected = std::min<std::size_t>(3, (a.size() - 6) / 2);
        ASSERT_EQ(got->length, expected);
        EXPECT_EQ(std::vector<std::uint8_t>(got->view().begin(), got->view().end()),
                  std::vector<std::uint8_t>(abc.begin(), abc.begin() + static_cast<std::ptrdiff_t>(expected)));
        for (std::size_t k = got->length; k < kBigParSize; ++k)
            ASSERT_EQ(got->bytes[k], 0) << "byte " << k;
    }
}

TEST(AnswerDecoders, BytesAnnouncedBeyondTheBufferOrTheAnswerAreBounded)
{
    struct Case {
        const char* name;
        std::string answer;
        std::optional<std::size_t> length;
    } cases[] = {
        {"announces 65535, carries 300", "FFFF00" + std::string(600, '7'), kBigParSize},
        {"announces 233, carries 233", "00E900" + std::string(466, '7'), kBigParSize},
        {"announces 232, carries 232", "00E800" + std::string(464, '7'), kBigParSize},
        {"announces 5, carries 3", "000500777777", 3},
        {"announces 2, carries 5", "00020077777777777777", 2},
        {"announces 3, carries 2.5", "00030077777", 2},
        {"announces 0", "000000", 0},
        {"only the length", "0000", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ParBytes> got = answer::bytes(c.answer);
        ASSERT_EQ(got.has_value(), c.length.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->length, *c.length);
        for (std::size_t k = 0; k < kBigParSize; ++k)
            ASSERT_EQ(got->bytes[k], k < *c.length ? 0x77 : 0) << "byte " << k;
    }
}

// The length must be readable; the bytes it announces take foreign characters as 0.
TEST(AnswerDecoders, AByteStringNeedsAReadableLength)
{
    const std::optional<ParBytes> got = answer::bytes("0003..4G1ZQQ");
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->length, 3u);
    EXPECT_EQ(got->bytes[0], 0x40);
    EXPECT_EQ(got->bytes[1], 0x10);
    EXPECT_EQ(got->bytes[2], 0x00);
    for (const char* unreadable : {"zzzz00414243", "zz0200414243", "000G00414243", " 00300414243", "-0010041"})
        EXPECT_FALSE(answer::bytes(unreadable).has_value()) << unreadable;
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
