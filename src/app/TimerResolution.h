#pragma once
// The system timer period requested for the life of the program, so that the transports'
// short polling sleeps stay short. Behind an interface so tests can make the query fail.

#include <cstdint>
#include <optional>

namespace kelvix::app {

struct TimerCaps {
    std::uint32_t periodMin = 0;
    std::uint32_t periodMax = 0;
};

class TimerPlatform {
public:
    virtual ~TimerPlatform() = default;
    virtual std::optional<TimerCaps> queryCaps() = 0;  // nothing when the query fails
    virtual void beginPeriod(std::uint32_t ms) = 0;
    virtual void endPeriod(std::uint32_t ms) = 0;
};

// On Linux there is no system-wide timer period; the nearest control is the thread's timer
// slack, which decides how late a short sleep may wake. Requesting a period tightens the
// slack of the engine thread; releasing it restores the default.
class LinuxTimerPlatform : public TimerPlatform {
public:
    std::optional<TimerCaps> queryCaps() override;
    void beginPeriod(std::uint32_t ms) override;
    void endPeriod(std::uint32_t ms) override;

private:
    long previousSlackNs_ = -1;
};

constexpr std::uint32_t kNoTimerResolution = 7777;

// Raises the resolution: returns the period requested (stored in timerResolution_), or 7777
// when the capabilities could not be queried and nothing was requested.
std::uint32_t raiseTimerResolution(TimerPlatform& platform);

}  // namespace kelvix::app
