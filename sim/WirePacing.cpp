#include "WirePacing.h"

#include <algorithm>
#include <utility>

namespace kelvix::sim {

namespace {

constexpr std::uint64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

}  // namespace

WirePacer::Clock::duration WirePacer::transferTime(std::size_t bytes) const
{
    if (baud_ == 0)
        return Clock::duration::zero();
    // Rounded up to the clock's tick, so that a paced answer is never early.
    const std::uint64_t bits = std::uint64_t{bytes} * kBitsPerByte;
    const std::uint64_t ticksPerSecond = Clock::period::den / Clock::period::num;
    return Clock::duration((bits * ticksPerSecond + baud_ - 1) / baud_);
}

WirePacer::Clock::time_point WirePacer::answerDue(Clock::time_point arrived, std::size_t answerBytes)
{
    const std::size_t requestBytes = std::exchange(requestBytes_, 0);
    if (baud_ == 0)
        return arrived;
    lineFree_ = std::max(arrived, lineFree_) + transferTime(requestBytes + answerBytes);
    return lineFree_;
}

void WirePacer::reset()
{
    requestBytes_ = 0;
    lineFree_ = {};
}

}  // namespace kelvix::sim
