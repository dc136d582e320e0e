// The strict readings of the two sample-buffer answers: what a sound answer gives, and every
// shape of a malformed one (not hex, cut short, overlong, a count its values contradict, a
// "more" flag that is neither 0 nor 1, more values than asked for) is refused.

#include "link/HexCodec.h"
#include "monitor/SampleBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelvix::monitor {
namespace {

std::string chunkAnswer(std::uint16_t next, std::uint8_t more, std::uint32_t count, int values)
{
    std::string s;
    link::AddUiHex(s, next);
    link::AddUcHex(s, more);
    link::AddUiHex(s, count);
    for (int k = 0; k < values; ++k)
        link::AddFloatHex(s, static_cast<float>(k) + 0.5f);
    return s;
}

TEST(SampleAnswers, SoundDataAnswersAreRead)
{
    const std::optional<SampleChunk> three = parseChunkAnswer(chunkAnswer(0x1234, 1, 3, 3));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->nextPosition, 0x1234);
    EXPECT_TRUE(three->more);
    ASSERT_EQ(three->count, 3u);
    EXPECT_EQ(three->values[2], 2.5f);

    const std::optional<SampleChunk> none = parseChunkAnswer(chunkAnswer(0xFFFF, 0, 0, 0));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->more);
    EXPECT_EQ(none->count, 0u);

    const std::optional<SampleChunk> full = parseChunkAnswer(chunkAnswer(50, 0, 50, 50));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->values[49], 49.5f);

    // Lower-case digits are hex digits too; a value may be any bit pattern, a NaN included.
    std::string lower = chunkAnswer(0xABCD, 0, 1, 0) + "7fc00000";
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::optional<SampleChunk> nan = parseChunkAnswer(lower);
    ASSERT_TRUE(nan);
    EXPECT_EQ(nan->nextPosition, 0xABCD);
    EXPECT_TRUE(std::isnan(nan->values[0]));
}

TEST(SampleAnswers, MalformedDataAnswersAreRefused)
{
    const std::string sound = chunkAnswer(10, 0, 3, 3);
    std::string nonHexValue = sound;
    nonHexValue[15] = 'G';
    std::string nonHexNext = sound;
    nonHexNext[0] = ' ';
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"empty", ""},
        {"one character", "0"},
        {"header cut short", sound.substr(0, 9)},
        {"a value cut short", sound.substr(0, sound.size() - 1)},
        {"a whole value missing", sound.substr(0, sound.size() - 8)},
        {"overlong by a value", sound + "41200000"},
        {"overlong by one digit", sound + "0"},
        {"count above the 50 asked for", chunkAnswer(51, 0, 51, 51)},
        {"count field far beyond the values", chunkAnswer(10, 0, 0xFFFF, 3)},
        {"more flag neither 0 nor 1", chunkAnswer(10, 2, 3, 3)},
        {"non-hex in a value", nonHexValue},
        {"non-hex in the next position", nonHexNext},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(parseChunkAnswer(c.answer)) << c.name;
}

TEST(SampleAnswers, PointerAnswers)
{
    EXPECT_EQ(parsePointerAnswer("FFFE"), 0xFFFE);
    EXPECT_EQ(parsePointerAnswer("00a1"), 0x00A1);
    EXPECT_EQ(parsePointerAnswer("12340000"), 0x1234) << "characters after the first four are not read";
    for (const char* bad : {"", "1", "123", "12G4", " 123", "-001"})
        EXPECT_FALSE(parsePointerAnswer(bad)) << bad;
}

}  // namespace
}  // namespace kelvix::monitor
