#pragma once
// The device's PID auto tuning, one run per channel. A run is started and cancelled through
// the 16-bit values 51000/51001 and reports status, progress and recommendations in 51010..51024.
//
//   start ──controller not running──> 10 (error)
//     │
//     v
//   1 ramping (until the object is within the proximity width of the target, or rampTime)
//     ──> 2 preparing (prepareTime) ──> 3 acquiring (acquireTime) ──> 4 success
//   cancel in any state ──> 0 idle
//
// The simulated device runs no relay experiment of its own: during acquisition it records the
// object temperature's band and derives the oscillation from it and from the thermal model
// speed (fast or slow), then recommends controller settings with the classic ultimate-gain
// rules, so the recommendations are plausible and fall within the parameters' limits.

#include <chrono>
#include <cstdint>

namespace kelvix::sim {

struct AutoTuneTiming {
    std::chrono::milliseconds rampTime{10000};  // longest ramp before preparing anyway
    std::chrono::milliseconds prepareTime{2000};
    std::chrono::milliseconds acquireTime{8000};
};

struct AutoTuneResults {
    float amplitude2a = 0, amplitude2d = 0, ku = 0, tu = 0;
    float fastKp = 0, fastTi = 0, fastTd = 0;
    float rampSpeed = 0, proximityWidth = 0;
    float slowKp = 0, slowTi = 0, dPartDamping = 0;
};

class AutoTuneRun {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::int32_t kIdle = 0;
    static constexpr std::int32_t kRamping = 1;
    static constexpr std::int32_t kPreparing = 2;
    static constexpr std::int32_t kAcquiring = 3;
    static constexpr std::int32_t kSuccess = 4;
    static constexpr std::int32_t kError = 10;

    // `controllerRunning`: the output is active and driven by the temperature controller.
    void start(bool controllerRunning, int model, Clock::time_point now);
    void cancel();
    // Moves the run on to `now` with the channel's current measurement.
    void advance(Clock::time_point now, double objectTemperature, double target, double proximityWidth,
                 const AutoTuneTiming& timing);

    std::int32_t status() const { return status_; }
    float progress() const { return progress_; }
    const AutoTuneResults& results() const { return results_; }

private:
    void finish();

    std::int32_t status_ = kIdle;
    float progress_ = 0;
    int model_ = 0;
    Clock::time_point phaseStart_{};
    double low_ = 0, high_ = 0;
    AutoTuneResults results_{};
};

}  // namespace kelvix::sim
