// Readable frame text (kelvixctl): escaping, argument parsing and the encode/decode round trip.

#include "link/FrameCodec.h"
#include "link/FrameText.h"

#include <gtest/gtest.h>

using namespace kelvix::link;

TEST(FrameText, EscapeRoundTrip)
{
    // The 19-character literal is given its length explicitly, and the NUL is appended separately
    // so it is part of the bytes.
    const std::string raw = std::string("%00001?IF1FD3\r\n\\ \x01\xff", 19) + std::string(1, '\0');
    const std::string text = escapeBytes(raw);
    // CR, LF and backslash get short escapes, other non-printable bytes become \x with two
    // upper-case digits, and printable characters including space stay as they are.
    EXPECT_EQ(text, "%00001?IF1FD3\\r\\n\\\\ \\x01\\xFF\\x00");
    EXPECT_EQ(unescapeBytes(text), raw);
    // A lone backslash, an unknown escape, one hex digit and non-hex digits are all refused with
    // nullopt.
    for (const char* bad : {"\\", "abc\\q", "\\x4", "\\xZZ"})
        EXPECT_FALSE(unescapeBytes(bad).has_value()) << bad;
}

TEST(FrameText, Arguments)
{
    EXPECT_EQ(parseFrameType("%"), '%');
    EXPECT_EQ(parseFrameType("Service"), '%');
    EXPECT_EQ(parseFrameType("#"), '#');
    EXPECT_EQ(parseFrameType("CONTROL"), '#');
    // "!" is the reply marker, not a request type, so it is refused.
    EXPECT_FALSE(parseFrameType("!").has_value());
    EXPECT_FALSE(parseFrameType("").has_value());

    struct Case {
        const char* text;
        std::uint32_t max;
        std::optional<std::uint32_t> expected;
    };
    // Decimal or 0x/0X hexadecimal, up to max inclusive; an empty text, a bare prefix, a sign,
    // trailing characters and a value beyond 64 bits all give nullopt.
    const Case cases[] = {
        {"0", 255, 0},
        {"255", 255, 255},
        {"256", 255, std::nullopt},
        {"0xff", 255, 255},
        {"0X1F", 255, 31},
        {"0x", 255, std::nullopt},
        {"", 255, std::nullopt},
        {"-1", 255, std::nullopt},
        {"12a", 255, std::nullopt},
        {"65535", 65535, 65535},
        {"0x10000", 65535, std::nullopt},
        {"99999999999999999999", 65535, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseUnsigned(c.text, c.max), c.expected) << c.text;
}

TEST(FrameText, EncodedRepliesDecodeBackThroughEscapedText)
{
    const std::uint16_t requestCrc = BuildRequestFrame('%', 0, "?IF", 1).crc;
    // "noise" holds no "!", so the parser skips it between the frames.
    const std::string wire = std::string(BuildAnswerFrame(7, 0x0102, "4790-TEC SW G01     ").bytes()) + "noise" +
                             std::string(BuildAckFrame(7, 0x0103, requestCrc).bytes()) +
                             std::string(BuildAnswerFrame(7, 0x0104, "+05").bytes());
    const auto bytes = unescapeBytes(escapeBytes(wire));
    ASSERT_TRUE(bytes.has_value());

    FrameParser parser;
    const auto replies = decodeReplies(parser, *bytes);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].kind, DecodedReply::Kind::Answer);
    EXPECT_EQ(replies[0].payload, "4790-TEC SW G01     ");
    EXPECT_EQ(replies[0].sequenceNr, 0x0102);
    EXPECT_EQ(replies[1].kind, DecodedReply::Kind::Ack);
    // The acknowledgement echoes the request CRC, the 0x1FD3 that the request-layout test expects
    // for "?IF".
    EXPECT_EQ(replies[1].echoedCrc, 0x1FD3);
    EXPECT_EQ(describe(replies[1]), "ack addr 7 seq 0x0103 crc 0x1FD3");
    EXPECT_TRUE(replies[2].isErrorAnswer());
    EXPECT_EQ(replies[2].errorCode(), 5);
    // An error answer carries "+" and two hex digits; describe prints the code in hex and in
    // decimal.
    EXPECT_EQ(describe(replies[2]), "error answer addr 7 seq 0x0104 code 0x05 (5)");
    EXPECT_EQ(describe(replies[0]), "answer addr 7 seq 0x0102 payload \"4790-TEC SW G01     \"");
}
