/*
 * Keeps samples in a ring indexed by the low 16 bits of the write count, and formats a read of one
 * signal as hex text.
 */
#include "SampleBuffer.h"

#include "link/HexCodec.h"

#include <algorithm>

namespace kelvix::sim {

SampleBuffer::SampleBuffer() : ring_(kIndices) {}

void SampleBuffer::record(const std::array<float, kSignals>& values)
{
    const std::uint32_t index = writePosition();
    if (counter_) {
        for (int k = 0; k < kSignals; ++k)
            ring_[index][static_cast<std::size_t>(k)] = static_cast<float>(index) + static_cast<float>(k + 1) / 10.0f;
    } else {
        ring_[index] = values;
    }
    ++written_;
}

std::string SampleBuffer::read(int signal, std::uint16_t start, std::uint32_t count) const
{
    // The number of samples from start up to the write position, modulo 65536. For example, start
    // 65530 and write position 4 give 10. A start equal to the write position gives 0.
    const std::uint32_t waiting = (writePosition() - static_cast<std::uint32_t>(start) + kIndices) % kIndices;
    const std::uint32_t n = std::min({count, kMaxRead, waiting});
    std::string s;
    s.reserve(10 + 8 * n);
    link::AddUiHex(s, (start + n) % kIndices);
    link::AddUcHex(s, waiting > n ? 1 : 0);
    link::AddUiHex(s, n);
    for (std::uint32_t k = 0; k < n; ++k)
        link::AddFloatHex(s, ring_[(start + k) % kIndices][static_cast<std::size_t>(signal - 1)]);
    return s;
}

}  // namespace kelvix::sim
