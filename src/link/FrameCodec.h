#pragma once
// Frames between the program and the device: printable ASCII, ended by a carriage return.
//
//   request (program -> device):  type "#"/"%", address (2 hex), sequence nr (4 hex),
//                                 payload, CRC-16 (4 hex) over everything before it, CR
//   answer  (device -> program):  "!", address, sequence nr, payload (>= 1 char), CRC, CR
//   acknowledgement:              "!", address, sequence nr, the CRC of the acknowledged
//                                 request (4 hex), CR; 11 characters before the CR, no CRC
//
// The builders write into fixed storage and refuse payloads that do not fit. FrameParser
// turns the received byte stream into decoded answers and acknowledgements.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvix::link {

inline constexpr char kControlFrame = '#';
inline constexpr char kServiceFrame = '%';
inline constexpr char kReplyFrame = '!';
inline constexpr char kFrameEnd = '\r';
inline constexpr std::uint8_t kBroadcastAddress = 255;

inline constexpr std::size_t kFrameBufferSize = 600;  // receive buffer and request work buffer
inline constexpr std::size_t kFrameOverhead = 12;     // type, address, sequence nr, CRC, CR
inline constexpr std::size_t kAckLength = 11;         // acknowledgement, without its CR
// A request is built in a 600-character buffer that also holds a NUL after the CR.
inline constexpr std::size_t kMaxRequestPayload = kFrameBufferSize - kFrameOverhead - 1;  // 587
// An answer is received up to 600 characters including "!" and the CRC.
inline constexpr std::size_t kMaxAnswerPayload = kFrameBufferSize - (kFrameOverhead - 1);  // 589

enum class FrameBuild : std::uint8_t {
    Ok,
    PayloadTooLong,  // nothing was built
    EmptyPayload,    // an answer needs at least one payload character
};

// A built frame: the bytes that go on the wire (CR included) and the CRC it carries
// (for an acknowledgement: the echoed CRC).
struct BuiltFrame {
    FrameBuild status = FrameBuild::Ok;
    std::uint16_t crc = 0;
    std::size_t length = 0;
    std::array<char, kFrameBufferSize + 1> data{};

    bool ok() const { return status == FrameBuild::Ok; }
    std::string_view bytes() const { return {data.data(), length}; }
};

// Request frame: type "#" or "%", payload at most kMaxRequestPayload characters.
BuiltFrame BuildRequestFrame(char type, std::uint8_t address, std::string_view payload, std::uint16_t sequenceNr);

// Answer frame as the device sends it: payload 1 to kMaxAnswerPayload characters.
BuiltFrame BuildAnswerFrame(std::uint8_t address, std::uint16_t sequenceNr, std::string_view payload);

// Acknowledgement as the device sends it, echoing the CRC of the request it confirms.
BuiltFrame BuildAckFrame(std::uint8_t address, std::uint16_t sequenceNr, std::uint16_t echoedCrc);

// The byte-by-byte receive parser for device replies, with its two result slots.
// The transport reads a slot and clears its flag when it takes the result.
class FrameParser {
public:
    // Feeds one received byte. Returns true when this byte completed an answer or an
    // acknowledgement (its slot has just been filled).
    bool decode_data_frame(char byte);

    // The payload of the last accepted answer (the characters before the NUL in answerData).
    std::string_view answerPayload() const;

    // Characters collected of the frame in progress; 0 when no frame is being collected.
    std::uint32_t count() const { return count_; }

    // Cuts the stored answer after `length` characters (a NUL is put there).
    void truncateAnswer(std::size_t length);

    // Forgets the frame in progress (the slots are kept).
    void restart() { count_ = 0; }

    // Answer slot
    bool answerReceived = false;
    std::uint8_t answerAddress = 0;
    std::uint32_t answerSequenceNr = 0;
    std::array<char, kFrameBufferSize> answerData{};  // payload followed by a NUL

    // Acknowledge slot
    bool ackReceived = false;
    std::uint8_t ackAddress = 0;
    std::uint32_t ackSequenceNr = 0;
    std::uint32_t ackChecksum = 0;

private:
    bool endOfFrame();

    std::array<char, kFrameBufferSize> buffer_{};
    std::uint32_t count_ = 0;
    std::size_t answerLength_ = 0;
};

}  // namespace kelvix::link
