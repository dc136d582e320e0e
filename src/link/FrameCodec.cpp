/*
 * Builds request, answer and acknowledgement frames into a BuiltFrame and turns received bytes
 * back into answers and acknowledgements. The builders share putHeader and, apart from the
 * acknowledgement, buildWithCrc, which appends the hex CRC-16 of everything before it and then the
 * CR. FrameParser collects characters from a "!" up to a CR in buffer_, then endOfFrame tells the
 * kinds apart by length: 11 characters make an acknowledgement, 12 or more an answer whose carried
 * CRC must match.
 */
#include "link/FrameCodec.h"

#include "link/Crc16.h"
#include "link/HexCodec.h"

#include <algorithm>

namespace kelvix::link {

namespace {

// Writes type, address and sequence number: the 7-character header of every frame.
void putHeader(BuiltFrame& frame, char type, std::uint8_t address, std::uint16_t sequenceNr)
{
    frame.data[0] = type;
    AddUcHex(std::span(frame.data).subspan(1, 2), address);
    AddUiHex(std::span(frame.data).subspan(3, 4), sequenceNr);
    frame.length = 7;
}

// A payload that is too long is refused before anything is written, so the frame keeps length 0.
// The sizes fit data exactly: an answer of 589 characters takes 7 + 589 + 4 + 1 = 601 places, and
// a request of 587 leaves the last zeroed place as a NUL.
BuiltFrame buildWithCrc(char type, std::uint8_t address, std::uint16_t sequenceNr, std::string_view payload,
                        std::size_t maxPayload)
{
    BuiltFrame frame;
    if (payload.size() > maxPayload) {
        frame.status = FrameBuild::PayloadTooLong;
        return frame;
    }
    putHeader(frame, type, address, sequenceNr);
    std::copy(payload.begin(), payload.end(), frame.data.begin() + 7);
    frame.length += payload.size();
    frame.crc = crc16(std::string_view(frame.data.data(), frame.length));
    AddUiHex(std::span(frame.data).subspan(frame.length, 4), frame.crc);
    frame.length += 4;
    frame.data[frame.length++] = kFrameEnd;
    return frame;
}

}  // namespace

BuiltFrame BuildRequestFrame(char type, std::uint8_t address, std::string_view payload, std::uint16_t sequenceNr)
{
    return buildWithCrc(type, address, sequenceNr, payload, kMaxRequestPayload);
}

BuiltFrame BuildAnswerFrame(std::uint8_t address, std::uint16_t sequenceNr, std::string_view payload)
{
    // An empty payload would give an 11-character frame, which FrameParser reads as an
    // acknowledgement.
    if (payload.empty()) {
        BuiltFrame frame;
        frame.status = FrameBuild::EmptyPayload;
        return frame;
    }
    return buildWithCrc(kReplyFrame, address, sequenceNr, payload, kMaxAnswerPayload);
}

BuiltFrame BuildAckFrame(std::uint8_t address, std::uint16_t sequenceNr, std::uint16_t echoedCrc)
{
    BuiltFrame frame;
    putHeader(frame, kReplyFrame, address, sequenceNr);
    AddUiHex(std::span(frame.data).subspan(7, 4), echoedCrc);
    frame.crc = echoedCrc;
    frame.data[11] = kFrameEnd;
    frame.length = 12;
    return frame;
}

// ---------------------------------------------------------------------------------------

bool FrameParser::decode_data_frame(char byte)
{
    // A "!" always starts a new frame, even in the middle of one, so whatever was collected is
    // thrown away; bytes before the first "!" and a CR with nothing collected are ignored.
    if (byte == kReplyFrame) {
        buffer_.fill('\0');
        buffer_[0] = kReplyFrame;
        count_ = 1;
        return false;
    }
    if (byte == kFrameEnd && count_ != 0)
        return endOfFrame();
    // Once 600 characters are held, later ones are dropped until the CR ends the frame.
    if (count_ >= 1 && count_ < kFrameBufferSize)
        buffer_[count_++] = byte;
    return false;
}

bool FrameParser::endOfFrame()
{
    const std::string_view frame(buffer_.data(), count_);
    // An 11-character frame is taken only while the ack slot is empty; while the slot is still
    // set, it falls through and is discarded.
    if (!ackReceived && count_ == kAckLength) {
        ackAddress = HexToUc(frame, 1);
        ackSequenceNr = HexToUi(frame, 3);
        ackChecksum = HexToUi(frame, 7);
        ackReceived = true;
        return true;  // the count stays at 11
    }
    if (count_ >= kAckLength + 1) {
        // The last four characters are the carried CRC, and non-hex digits in them read as 0; a
        // 12-character frame carries a one-character payload at position 7.
        const std::uint16_t computed = crc16(frame.substr(0, count_ - 4));
        const std::uint32_t carried = HexToUi(frame, count_ - 4);
        count_ = 0;
        // The count is already reset, so a mismatch drops the frame and leaves the answer slot as
        // it was.
        if (computed != carried)
            return false;
        answerAddress = HexToUc(frame, 1);
        answerSequenceNr = HexToUi(frame, 3);
        const std::string_view payload = frame.substr(7, frame.size() - 11);
        std::copy(payload.begin(), payload.end(), answerData.begin());
        answerData[payload.size()] = '\0';
        answerLength_ = payload.size();
        answerReceived = true;
        return true;
    }
    count_ = 0;
    return false;
}

void FrameParser::truncateAnswer(std::size_t length)
{
    if (length < answerLength_ && length < answerData.size()) {
        answerData[length] = '\0';
        answerLength_ = length;
    }
}

std::string_view FrameParser::answerPayload() const
{
    const std::string_view stored(answerData.data(), std::min(answerLength_, answerData.size()));
    return stored.substr(0, GetCharStrLength(stored));
}

}  // namespace kelvix::link
