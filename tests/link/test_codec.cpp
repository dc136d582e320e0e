// Frame codec: CRC, request/answer/ack building and the receive parser.

#include "link/Crc16.h"
#include "link/FrameCodec.h"
#include "link/HexCodec.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelvix::link;

namespace {

// Bit-by-bit CRC of the same variant, written independently of the table.
std::uint16_t referenceCrc(std::string_view text)
{
    // Parameters: polynomial 0x1021, initial value 0, most significant bit first, no final XOR;
    // the test below expects 0x31C3 for "123456789", the usual check value for this parameter set.
    unsigned reg = 0;
    for (char c : text) {
        // The unsigned char cast keeps bytes above 0x7F from being sign-extended before they are
        // XORed into the register's high byte.
        reg ^= static_cast<unsigned>(static_cast<unsigned char>(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x8000u) ? ((reg << 1) ^ 0x1021u) : (reg << 1);
        // The register is wider than 16 bits, so the bits shifted out above bit 15 are dropped
        // here after each byte.
        reg &= 0xFFFFu;
    }
    return static_cast<std::uint16_t>(reg);
}

// Four hex digits, as the frame builders write a CRC (upper case, as the expected frames show).
std::string hex4(std::uint16_t v)
{
    std::string s;
    AddUiHex(s, v);
    return s;
}

// "!" + addr + seq + payload + CRC + CR, built by hand.
std::string answerFrame(std::string_view addrSeq, std::string_view payload)
{
    // The CRC covers the leading "!" as well, so the answer builder must produce the same four
    // digits for the frame to compare equal.
    std::string body = "!" + std::string(addrSeq) + std::string(payload);
    return body + hex4(crc16(body)) + "\r";
}

}  // namespace

TEST(Crc16, KnownVectorsAndTableEntries)
{
    EXPECT_EQ(crc16("123456789"), 0x31C3);
    EXPECT_EQ(crc16(""), 0x0000);
    const auto& table = crc16Table();
    // With initial value 0, entry 1 is the polynomial itself and entry 2 is it shifted once
    // (0x1021 << 1 = 0x2042).
    EXPECT_EQ(table[0], 0x0000);
    EXPECT_EQ(table[1], 0x1021);
    EXPECT_EQ(table[2], 0x2042);
    EXPECT_EQ(table[255], 0x1EF0);
}

TEST(Crc16, TableDrivenStepMatchesBitwiseReference)
{
    // The samples cover bytes above 0x7F, a long run and embedded NULs (explicit length 3), where
    // a signed char or a C-string length would go wrong.
    const std::string samples[] = {"%000001?IF", "!FF1234\xff\x80\x7f", std::string(300, 'Z'),
                                   std::string("\0\x01\x02", 3)};
    for (const auto& s : samples) {
        std::uint16_t reg = 0;
        for (char c : s)
            reg = CalcCRC(reg, static_cast<std::uint8_t>(c));
        EXPECT_EQ(reg, referenceCrc(s)) << s;
        EXPECT_EQ(crc16(s), referenceCrc(s)) << s;
    }
}

TEST(RequestFrame, Layout)
{
    struct Case {
        char type;
        std::uint8_t address;
        std::uint16_t seq;
        std::string payload;
        std::string expected;
    };
    // Only the first expected string is a whole frame; the others are prefixes, and their CRC and
    // CR are checked against the reference below.
    const Case cases[] = {
        {'%', 0, 1, "?IF", "%000001?IF1FD3\r"},
        {'#', 255, 0xABCD, "RS", "#FFABCDRS"},
        {'%', 0x0A, 0xFFFF, "", "%0AFFFF"},
        {'%', 1, 0, "PS0102005801", "%010000PS0102005801"},
    };
    for (const auto& c : cases) {
        const BuiltFrame f = BuildRequestFrame(c.type, c.address, c.payload, c.seq);
        ASSERT_TRUE(f.ok());
        // Type 1 + address 2 + sequence 4 + CRC 4 + CR 1 = 12 characters besides the payload;
        // "?IF" gives the 15-character frame of the first case.
        ASSERT_EQ(f.length, 12 + c.payload.size());
        const std::string_view bytes = f.bytes();
        EXPECT_EQ(bytes.substr(0, c.expected.size()), c.expected);
        // The CRC covers everything before its own digits and is what the builder returns.
        EXPECT_EQ(f.crc, referenceCrc(bytes.substr(0, bytes.size() - 5)));
        EXPECT_EQ(bytes.substr(bytes.size() - 5), hex4(f.crc) + "\r");
    }
    EXPECT_EQ(BuildRequestFrame('%', 0, "?IF", 1).crc, 0x1FD3);
}

TEST(RequestFrame, PayloadLimit)
{
    const BuiltFrame longest = BuildRequestFrame('%', 1, std::string(kMaxRequestPayload, 'A'), 7);
    ASSERT_TRUE(longest.ok());
    // 599 = 12 + kMaxRequestPayload by the layout above, so the longest allowed payload is 587
    // characters.
    EXPECT_EQ(longest.length, 599u);  // leaves room for the NUL in a 600-character buffer

    const BuiltFrame tooLong = BuildRequestFrame('%', 1, std::string(kMaxRequestPayload + 1, 'A'), 7);
    EXPECT_EQ(tooLong.status, FrameBuild::PayloadTooLong);
    EXPECT_EQ(tooLong.length, 0u);
    EXPECT_EQ(BuildRequestFrame('%', 1, std::string(5000, 'A'), 7).status, FrameBuild::PayloadTooLong);
}

TEST(ReplyFrames, AnswerAndAckLayout)
{
    EXPECT_EQ(BuildAnswerFrame(1, 2, "0000012C").bytes(), answerFrame("010002", "0000012C"));
    EXPECT_EQ(BuildAckFrame(0x1F, 0x0203, 0x1FD3).bytes(), "!1F02031FD3\r");
    // An empty answer would be eleven characters long, the length the parser takes as an
    // acknowledgement.
    EXPECT_EQ(BuildAnswerFrame(1, 2, "").status, FrameBuild::EmptyPayload);
    EXPECT_TRUE(BuildAnswerFrame(1, 2, std::string(kMaxAnswerPayload, 'x')).ok());
    EXPECT_EQ(BuildAnswerFrame(1, 2, std::string(kMaxAnswerPayload + 1, 'x')).status, FrameBuild::PayloadTooLong);
}

// ---------------------------------------------------------------------------------------

class FrameParserTest : public ::testing::Test {
protected:
    // Feeds all bytes; returns how many of them completed a frame.
    int feed(std::string_view bytes)
    {
        int completed = 0;
        for (char c : bytes)
            completed += parser.decode_data_frame(c) ? 1 : 0;
        return completed;
    }

    FrameParser parser;
};

TEST_F(FrameParserTest, DecodesAnswerIntoAnswerSlot)
{
    const std::string frame = answerFrame("2A1234", "00001F4A");
    // Only the carriage return completes the frame.
    for (std::size_t i = 0; i + 1 < frame.size(); ++i)
        ASSERT_FALSE(parser.decode_data_frame(frame[i]));
    ASSERT_TRUE(parser.decode_data_frame('\r'));
    EXPECT_TRUE(parser.answerReceived);
    EXPECT_FALSE(parser.ackReceived);
    EXPECT_EQ(parser.answerAddress, 0x2A);
    EXPECT_EQ(parser.answerSequenceNr, 0x1234u);
    EXPECT_STREQ(parser.answerData.data(), "00001F4A");
    EXPECT_EQ(parser.answerPayload(), "00001F4A");
    // After an answer the parser's collected count starts again from zero.
    EXPECT_EQ(parser.count(), 0u);
}

TEST_F(FrameParserTest, AcceptedAndDroppedFrames)
{
    struct Case {
        const char* name;
        std::string bytes;
        int completed;
        const char* payload;  // expected answer, nullptr when none
    };
    std::string lowerCrc = answerFrame("010001", "ABCD");
    // These indices are the four CRC digits; the CR at the end is left alone.
    for (std::size_t i = lowerCrc.size() - 5; i < lowerCrc.size() - 1; ++i)
        lowerCrc[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerCrc[i])));
    std::string badCrc = answerFrame("010001", "ABCD");
    // Index 7 is the first payload character after "!" and the six address and sequence digits, so
    // the stored CRC no longer matches.
    badCrc[7] = 'X';

    const Case cases[] = {
        {"lower-case CRC digits", lowerCrc, 1, "ABCD"},
        {"bad CRC", badCrc, 0, nullptr},
        {"bytes before the first !", "junk\r12\r" + answerFrame("010001", "P"), 1, "P"},
        {"! mid-frame restarts", "!0100" + answerFrame("010001", "Q"), 1, "Q"},
        {"too short", "!0100\r", 0, nullptr},
        {"request frames are not replies", "%000001?IF1FD3\r", 0, nullptr},
    };
    for (const auto& c : cases) {
        FrameParser fresh;
        // Assigning a fresh parser resets every slot and the collected count between cases.
        parser = fresh;
        EXPECT_EQ(feed(c.bytes), c.completed) << c.name;
        EXPECT_EQ(parser.answerReceived, c.payload != nullptr) << c.name;
        if (c.payload) {
            EXPECT_EQ(parser.answerPayload(), c.payload) << c.name;
        }
        EXPECT_FALSE(parser.ackReceived) << c.name;
        EXPECT_EQ(parser.count(), 0u) << c.name;
    }
}

TEST_F(FrameParserTest, CarriageReturnWithNothingCollectedIsIgnored)
{
    // Lone carriage returns complete nothing, and the parser still decodes a real frame
    // afterwards.
    EXPECT_EQ(feed("\r\r\r"), 0);
    EXPECT_EQ(parser.count(), 0u);
    EXPECT_EQ(feed(answerFrame("010001", "Z")), 1);
}

TEST_F(FrameParserTest, DroppedFrameKeepsPreviousAnswer)
{
    ASSERT_EQ(feed(answerFrame("010001", "FIRST")), 1);
    parser.answerReceived = false;
    std::string bad = answerFrame("010002", "SECOND");
    // Index size - 2 is the last CRC digit, just before the CR; flipping its low bit breaks the
    // check.
    bad[bad.size() - 2] ^= 1;
    EXPECT_EQ(feed(bad), 0);
    EXPECT_FALSE(parser.answerReceived);
    // A dropped frame does not overwrite answerData, so the last good payload is still there.
    EXPECT_EQ(parser.answerPayload(), "FIRST");
}

TEST_F(FrameParserTest, ElevenCharactersAreAnAcknowledgement)
{
    // Eleven characters after "!" are address, sequence and the request's echoed CRC; the echoed
    // digits are read in lower case too.
    ASSERT_EQ(feed("!01000A1fd3\r"), 1);
    EXPECT_TRUE(parser.ackReceived);
    EXPECT_FALSE(parser.answerReceived);
    EXPECT_EQ(parser.ackAddress, 1);
    EXPECT_EQ(parser.ackSequenceNr, 10u);
    EXPECT_EQ(parser.ackChecksum, 0x1FD3u);
    // Unlike after an answer, the count stays at eleven once an acknowledgement is taken.
    EXPECT_EQ(parser.count(), 11u);
}

TEST_F(FrameParserTest, AcknowledgementWhileAckSlotFullIsDropped)
{
    // While ackReceived is still true, a second acknowledgement finds its slot full and is not
    // stored.
    ASSERT_EQ(feed("!0100011111\r"), 1);
    // Still full: the second acknowledgement (or an 11-character answer) is dropped.
    EXPECT_EQ(feed("!0200022222\r"), 0);
    EXPECT_EQ(parser.ackAddress, 1);
    EXPECT_EQ(parser.ackChecksum, 0x1111u);
    EXPECT_FALSE(parser.answerReceived);
    EXPECT_EQ(parser.count(), 0u);
}

TEST_F(FrameParserTest, CountStaysElevenAfterAcknowledgement)
{
    const std::string ack = "!0100011234";
    ASSERT_EQ(feed(ack + "\r"), 1);
    parser.ackReceived = false;
    // Bytes arriving before the next "!" extend the acknowledged frame; at the next CR the
    // whole is judged as an answer. Here the extension carries the right CRC, so the
    // payload starts with the acknowledged frame's echoed CRC digits.
    const std::string tail = "AB";
    const std::string crc = hex4(crc16(ack + tail));
    // The collected text becomes "!0100011234AB" plus its CRC: address 01, sequence 0001, payload
    // "1234AB".
    EXPECT_EQ(feed(tail + crc + "\r"), 1);
    EXPECT_TRUE(parser.answerReceived);
    EXPECT_EQ(parser.answerPayload(), "1234AB");

    // The usual case: the extension fails its CRC and is dropped.
    parser.answerReceived = false;
    ASSERT_EQ(feed(ack + "\r"), 1);
    parser.ackReceived = false;
    // "!0100011234XYZW" ends in "XYZW", which is not a matching CRC, so the frame is dropped and
    // the count reset.
    EXPECT_EQ(feed("XYZW\r"), 0);
    EXPECT_FALSE(parser.answerReceived);
    EXPECT_EQ(parser.count(), 0u);
}

TEST_F(FrameParserTest, LongestAnswerFitsWithItsNul)
{
    const std::string payload(kMaxAnswerPayload, 'p');
    ASSERT_EQ(feed(BuildAnswerFrame(3, 4, payload).bytes()), 1);
    EXPECT_EQ(parser.answerPayload(), payload);
    // answerData holds at least kMaxAnswerPayload + 1 characters, so the longest payload still
    // ends in a NUL.
    EXPECT_EQ(parser.answerData[kMaxAnswerPayload], '\0');
}

TEST_F(FrameParserTest, CharactersBeyondTheSixHundredthAreNotStored)
{
    // One character too long: the last four stored characters are not the CRC.
    EXPECT_EQ(feed(answerFrame("010001", std::string(kMaxAnswerPayload + 1, 'p'))), 0);
    EXPECT_FALSE(parser.answerReceived);

    // A valid 600-character frame followed by junk before its CR: the junk is not stored,
    // so the frame is judged on its first 600 characters and accepted.
    std::string frame = answerFrame("010001", std::string(kMaxAnswerPayload, 'q'));
    frame.pop_back();  // CR
    // Without its CR the frame is 1 + 6 + kMaxAnswerPayload + 4 characters, exactly
    // kFrameBufferSize.
    ASSERT_EQ(frame.size(), kFrameBufferSize);
    EXPECT_EQ(feed(frame + std::string(1000, 'J') + "\r"), 1);
    EXPECT_EQ(parser.answerPayload(), std::string(kMaxAnswerPayload, 'q'));
}

TEST_F(FrameParserTest, RoundTripThroughBuilders)
{
    // The sequence numbers include 0 and 0xFFFF, so four-digit hex reading is checked at both
    // ends.
    for (std::uint16_t seq : {0, 1, 0x7FFF, 0xFFFF}) {
        ASSERT_EQ(feed(BuildAnswerFrame(0xFE, seq, "+05").bytes()), 1);
        EXPECT_EQ(parser.answerSequenceNr, seq);
        EXPECT_EQ(parser.answerAddress, 0xFE);
        EXPECT_EQ(parser.answerPayload(), "+05");
        // Both slots are emptied each round; a full slot would make the next frame be dropped.
        parser.answerReceived = false;

        // The acknowledgement echoes a CRC produced by a real request frame, not an arbitrary
        // value.
        const std::uint16_t crc = BuildRequestFrame('%', 0xFE, "PS", seq).crc;
        ASSERT_EQ(feed(BuildAckFrame(0xFE, seq, crc).bytes()), 1);
        EXPECT_EQ(parser.ackChecksum, crc);
        EXPECT_EQ(parser.ackSequenceNr, seq);
        parser.ackReceived = false;
    }
}
