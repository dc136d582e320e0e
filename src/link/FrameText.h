#pragma once
// Frames as readable text: escaping of control bytes, number and frame-type arguments as a
// user types them, and a one-line description of what the receive parser decoded. Used by
// kelvixctl and by traces.

#include "link/FrameCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvix::link {

// Printable form: CR as \r, LF as \n, backslash as \\, other bytes outside 32..126 as \xHH.
std::string escapeBytes(std::string_view bytes);

// The inverse of escapeBytes (also accepts \t and \0); nullopt on a malformed escape.
std::optional<std::string> unescapeBytes(std::string_view text);

// "#", "control", "%", "service" (case-insensitive words) -> frame type character.
std::optional<char> parseFrameType(std::string_view text);

// Decimal or 0x-prefixed hexadecimal, no sign, at most `max`.
std::optional<std::uint32_t> parseUnsigned(std::string_view text, std::uint32_t max);

// One reply taken from the parser.
struct DecodedReply {
    enum class Kind : std::uint8_t { Answer, Ack } kind = Kind::Answer;
    std::uint8_t address = 0;
    std::uint16_t sequenceNr = 0;
    std::string payload;          // answers only
    std::uint16_t echoedCrc = 0;  // acknowledgements only

    bool isErrorAnswer() const { return kind == Kind::Answer && !payload.empty() && payload[0] == '+'; }
    std::uint8_t errorCode() const;  // the two hex digits after "+"
};

// Feeds all bytes through a FrameParser and returns every reply it decoded, in order.
// Each slot is emptied as soon as it is filled, as a transport does.
std::vector<DecodedReply> decodeReplies(FrameParser& parser, std::string_view bytes);

// "answer addr 1 seq 0x0001 payload \"...\"" / "ack addr 1 seq 0x0001 crc 0x1FD3" /
// "error answer addr 1 seq 0x0001 code 0x05 (5)".
std::string describe(const DecodedReply& reply);

}  // namespace kelvix::link
