/*
 * Converts between raw frame bytes and text that a user reads or types, and turns a byte stream
 * into DecodedReply records. unescapeBytes gives back the original bytes for any string
 * escapeBytes produced. The parse helpers accept only whole, exact inputs and otherwise give
 * nullopt. decodeReplies drives a FrameParser byte by byte and empties each slot as it copies it
 * out, and describe formats one result as a line.
 */
#include "link/FrameText.h"

#include "link/HexCodec.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace kelvix::link {

std::string escapeBytes(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + 8);
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // CR, LF and backslash are tested before the range check, so they get their short forms;
        // any other control byte, tab included, and every byte above 126 becomes uppercase \xHH,
        // so 0x1B is written as "\x1B".
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (u < 32 || u > 126) {
            out += "\\x";
            AddUcHex(out, u);
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescapeBytes(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash as the last character, an unknown escape letter, or \x without two hex
        // digits after it fails the whole text; the hex digits may be of either case.
        if (++i >= text.size())
            return std::nullopt;
        switch (text[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return std::nullopt;
            out += static_cast<char>(HEXtoChar(text[i + 1], text[i + 2]));
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

std::optional<char> parseFrameType(std::string_view text)
{
    auto lower = [](std::string_view s) {
        std::string r(s);
        for (char& c : r)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return r;
    };
    // The word is lowercased but not trimmed, so "Control" is accepted and " control" is not.
    const std::string word = lower(text);
    if (word == "#" || word == "control")
        return kControlFrame;
    if (word == "%" || word == "service")
        return kServiceFrame;
    return std::nullopt;
}

std::optional<std::uint32_t> parseUnsigned(std::string_view text, std::uint32_t max)
{
    int base = 10;
    // The prefix needs at least one digit after it: "0x" alone is read as decimal and fails on the
    // "x". from_chars takes no sign or spaces, and a trailing character, a value above max or one
    // beyond 64 bits gives nullopt; "0x1F" gives 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::uint8_t DecodedReply::errorCode() const
{
    // A digit missing after "+" reads as 0, so a payload of "+5" gives 0x50.
    return HexToUc(payload, 1);
}

std::vector<DecodedReply> decodeReplies(FrameParser& parser, std::string_view bytes)
{
    std::vector<DecodedReply> replies;
    for (char c : bytes) {
        if (!parser.decode_data_frame(c))
            continue;
        DecodedReply reply;
        // Each slot is emptied as soon as it is filled, so with the ack slot empty on entry this
        // flag is true only when this byte completed an acknowledgement.
        if (parser.ackReceived) {
            parser.ackReceived = false;
            reply.kind = DecodedReply::Kind::Ack;
            reply.address = parser.ackAddress;
            reply.sequenceNr = static_cast<std::uint16_t>(parser.ackSequenceNr);
            reply.echoedCrc = static_cast<std::uint16_t>(parser.ackChecksum);
        } else {
            parser.answerReceived = false;
            reply.kind = DecodedReply::Kind::Answer;
            reply.address = parser.answerAddress;
            reply.sequenceNr = static_cast<std::uint16_t>(parser.answerSequenceNr);
            reply.payload = std::string(parser.answerPayload());
        }
        replies.push_back(std::move(reply));
    }
    return replies;
}

std::string describe(const DecodedReply& reply)
{
    char head[64];
    std::snprintf(head, sizeof head, "addr %u seq 0x%04X", static_cast<unsigned>(reply.address),
                  static_cast<unsigned>(reply.sequenceNr));
    if (reply.kind == DecodedReply::Kind::Ack) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "0x%04X", static_cast<unsigned>(reply.echoedCrc));
        return std::string("ack ") + head + " crc " + crc;
    }
    if (reply.isErrorAnswer()) {
        char code[32];
        std::snprintf(code, sizeof code, "0x%02X (%u)", static_cast<unsigned>(reply.errorCode()),
                      static_cast<unsigned>(reply.errorCode()));
        return std::string("error answer ") + head + " code " + code;
    }
    return std::string("answer ") + head + " payload \"" + escapeBytes(reply.payload) + "\"";
}

}  // namespace kelvix::link
