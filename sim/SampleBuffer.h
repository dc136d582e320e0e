#pragma once
// The device's sample buffer: six signals recorded at the control rate under a 16-bit
// sample index that wraps at 65536, and the "?RS" reads of it (the write position, and up to
// 50 values of one signal from a read position). With the counter pattern on, signal k of
// sample i reads i + k/10 instead of the model's value, so that a lost, doubled or misplaced
// sample shows wherever it ends up.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvix::sim {

class SampleBuffer {
public:
    static constexpr int kSignals = 6;
    static constexpr std::uint32_t kIndices = 65536;
    static constexpr std::uint32_t kMaxRead = 50;

    SampleBuffer();

    void setCounterPattern(bool on) { counter_ = on; }
    bool counterPattern() const { return counter_; }

    // Records one sample of the six signals (CH1 object temperature, current, control
    // variable, then the same of CH2).
    void record(const std::array<float, kSignals>& values);
    std::uint16_t writePosition() const { return static_cast<std::uint16_t>(written_ % kIndices); }
    std::uint64_t recorded() const { return written_; }
    // Moves the write position (tests: a wrap of the 16-bit index comes soon).
    void setWritePosition(std::uint16_t position) { written_ = position; }

    // Answer of a data read: next position (4), more (2), n (4), n values (8 each).
    std::string read(int signal, std::uint16_t start, std::uint32_t count) const;

private:
    std::vector<std::array<float, kSignals>> ring_;
    std::uint64_t written_ = 0;
    bool counter_ = false;
};

}  // namespace kelvix::sim
