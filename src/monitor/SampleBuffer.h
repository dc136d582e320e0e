#pragma once
// The device's sample buffer as the sample cache reads it: the current write position, and
// up to 50 values of one signal from a read position. A request can fail (the implementation
// over the link has then already torn the link down, CommError) or bring an answer that is
// malformed (not hex, cut short, overlong, a count its values contradict); a malformed answer
// leaves the link up and is not used.

#include "params/AnswerDecoders.h"
#include "params/Payloads.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvix::link {
class Link;
}

namespace kelvix::monitor {

using params::answer::SampleChunk;

// The most values one data read asks for.
inline constexpr std::uint32_t kSampleReadCount = params::payload::kSampleChunk;

enum class ReadStatus : std::uint8_t {
    Ok,
    Malformed,   // an answer came that cannot be used; the link stays up
    LinkFailed,  // no usable exchange; the link is down now
};

struct PointerRead {
    ReadStatus status = ReadStatus::LinkFailed;
    std::uint16_t position = 0;
};

struct ChunkRead {
    ReadStatus status = ReadStatus::LinkFailed;
    SampleChunk chunk{};
};

class SampleBufferAccess {
public:
    virtual ~SampleBufferAccess() = default;
    // The device's 16-bit write position.
    [[nodiscard]] virtual PointerRead writePosition() = 0;
    // Values of `signal` (1..6) from `start`; value k belongs to sample index start + k (mod 65536).
    [[nodiscard]] virtual ChunkRead read(int signal, std::uint16_t start) = 0;
};

// Strict readings of the two "?RS" answers. The pointer answer: its first four characters
// are hex digits. The data answer: next position (4), more (2, "00" or "01"), count (4, at
// most 50), then exactly count values of 8 characters; every character a hex digit. Nothing
// for any other text. Whether the positions agree with the request is the reader's check.
std::optional<std::uint16_t> parsePointerAnswer(std::string_view answer);
std::optional<SampleChunk> parseChunkAnswer(std::string_view answer);

// Over the link: control queries "?RS" to the device of the link state.
class LinkSampleBuffer final : public SampleBufferAccess {
public:
    explicit LinkSampleBuffer(link::Link& link) : link_(link) {}
    PointerRead writePosition() override;
    ChunkRead read(int signal, std::uint16_t start) override;

private:
    link::Link& link_;
};

}  // namespace kelvix::monitor
