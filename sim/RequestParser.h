#pragma once
// The device side of the receive parser: turns the incoming byte stream into request frames
// ("#" control or "%" service). A reply frame ("!") seen on the line belongs to another
// device and ends the frame being collected.

#include "link/FrameCodec.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvix::sim {

struct Request {
    char type = link::kServiceFrame;
    std::uint8_t address = 0;
    std::uint16_t sequenceNr = 0;
    std::string payload;
    std::uint16_t crc = 0;  // the CRC the request carried; an acknowledgement echoes it

    bool isQuery() const { return !payload.empty() && payload[0] == '?'; }
};

class RequestParser {
public:
    // Feeds one byte; returns the request this byte completed, if any.
    std::optional<Request> feed(char byte);

    std::uint32_t count() const { return count_; }
    // Frames dropped for a wrong CRC, a wrong length or too many characters.
    std::uint64_t droppedFrames() const { return dropped_; }

private:
    std::optional<Request> endOfFrame();

    std::array<char, link::kFrameBufferSize> buffer_{};
    std::uint32_t count_ = 0;
    bool overflow_ = false;
    std::uint64_t dropped_ = 0;
};

}  // namespace kelvix::sim
