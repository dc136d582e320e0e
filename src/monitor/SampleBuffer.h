#pragma once
// The device's sample buffer as the sample cache reads it: the current write position, and
// up to 50 values of one signal from a read position. A failed request returns nothing; the
// implementation over the link has then already torn the link down (CommError).

#include "params/AnswerDecoders.h"

#include <cstdint>
#include <optional>

namespace kelvix::link {
class Link;
}

namespace kelvix::monitor {

using params::answer::SampleChunk;

class SampleBufferAccess {
public:
    virtual ~SampleBufferAccess() = default;
    // The device's 16-bit write position.
    [[nodiscard]] virtual std::optional<std::uint16_t> writePosition() = 0;
    // Values of `signal` (1..6) from `start`; value k belongs to sample index start + k (mod 65536).
    [[nodiscard]] virtual std::optional<SampleChunk> read(int signal, std::uint16_t start) = 0;
};

// Over the link: control queries "?RS" to the device of the link state.
class LinkSampleBuffer final : public SampleBufferAccess {
public:
    explicit LinkSampleBuffer(link::Link& link) : link_(link) {}
    std::optional<std::uint16_t> writePosition() override;
    std::optional<SampleChunk> read(int signal, std::uint16_t start) override;

private:
    link::Link& link_;
};

}  // namespace kelvix::monitor
