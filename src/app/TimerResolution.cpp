/*
 * Implements the Linux timer platform and the request of a timer period. raiseTimerResolution asks
 * the platform for its limits, clamps one period into them and begins it, and endPeriod puts back
 * the slack saved by beginPeriod.
 */
#include "app/TimerResolution.h"

#include <algorithm>

#include <sys/prctl.h>

namespace kelvix::app {

std::optional<TimerCaps> LinuxTimerPlatform::queryCaps()
{
    // The kernel sleeps with microsecond granularity: any whole millisecond can be had.
    return TimerCaps{1, 1000000};
}

void LinuxTimerPlatform::beginPeriod(std::uint32_t)
{
    // Saves the current slack for endPeriod; if the query fails it returns -1, so endPeriod then
    // restores nothing.
    previousSlackNs_ = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);  // 1 us
}

void LinuxTimerPlatform::endPeriod(std::uint32_t)
{
    if (previousSlackNs_ > 0)
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previousSlackNs_), 0, 0, 0);
}

std::uint32_t raiseTimerResolution(TimerPlatform& platform)
{
    const auto caps = platform.queryCaps();
    if (!caps)
        return kNoTimerResolution;
    // With the Linux caps {1, 1000000} this yields 1 ms; a periodMin of 0 is raised to 1 before
    // the upper bound applies.
    const std::uint32_t period = std::min(std::max<std::uint32_t>(caps->periodMin, 1), caps->periodMax);
    platform.beginPeriod(period);
    return period;
}

}  // namespace kelvix::app
