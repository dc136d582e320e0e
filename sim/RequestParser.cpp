/*
 * Collects the bytes of one request frame, from its start character up to the frame end. At the
 * end it checks the length and the trailing four-digit CRC, then splits the frame into its fields.
 * Bytes outside a frame are ignored. A new start character in the middle of a frame counts the
 * partial frame as dropped.
 */
#include "RequestParser.h"

#include "link/Crc16.h"
#include "link/HexCodec.h"

namespace kelvix::sim {

std::optional<Request> RequestParser::feed(char byte)
{
    if (byte == link::kControlFrame || byte == link::kServiceFrame) {
        if (count_ != 0)
            ++dropped_;
        buffer_[0] = byte;
        count_ = 1;
        overflow_ = false;
        return std::nullopt;
    }
    if (byte == link::kReplyFrame) {
        count_ = 0;
        return std::nullopt;
    }
    if (byte == link::kFrameEnd && count_ != 0)
        return endOfFrame();
    // With count_ at zero no frame is open, so stray bytes are discarded. Once the buffer is full,
    // further bytes only set overflow_, and the frame is dropped at its end.
    if (count_ >= 1) {
        if (count_ < buffer_.size())
            buffer_[count_++] = byte;
        else
            overflow_ = true;
    }
    return std::nullopt;
}

std::optional<Request> RequestParser::endOfFrame()
{
    const std::string_view frame(buffer_.data(), count_);
    count_ = 0;
    if (overflow_ || frame.size() < link::kAckLength) {
        ++dropped_;
        return std::nullopt;
    }
    const std::uint16_t carried = static_cast<std::uint16_t>(link::HexToUi(frame, frame.size() - 4));
    if (link::crc16(frame.substr(0, frame.size() - 4)) != carried) {
        ++dropped_;
        return std::nullopt;
    }
    Request request;
    request.type = frame[0];
    request.address = link::HexToUc(frame, 1);
    request.sequenceNr = static_cast<std::uint16_t>(link::HexToUi(frame, 3));
    // Layout: type (1), address (2), sequence number (4), payload, then the CRC (4) over
    // everything before it. A 15-character frame therefore has 4 payload characters starting at
    // offset 7.
    request.payload = std::string(frame.substr(7, frame.size() - 11));
    request.crc = carried;
    return request;
}

}  // namespace kelvix::sim
