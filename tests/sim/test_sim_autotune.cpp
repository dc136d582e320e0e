// The simulated device's PID auto tuning run: its phases, progress, error without a running
// controller, cancel, and recommendations that a controller can use.

#include "AutoTuneSim.h"

#include <gtest/gtest.h>

namespace kelvix::sim {
namespace {

using namespace std::chrono_literals;
using Clock = AutoTuneRun::Clock;

// The phase test matches these three durations to ramping (given up at 1000 ms), preparing (600 ms
// to acquiring by 1100 ms) and acquiring (1100 ms to success at 3200 ms).
const AutoTuneTiming kTiming{1000ms, 500ms, 2000ms};

TEST(SimAutoTune, RefusesWithoutARunningController)
{
    // With no running controller the run goes straight to error, and a later `advance` leaves it
    // there.
    AutoTuneRun run;
    run.start(false, 0, Clock::time_point{});
    EXPECT_EQ(run.status(), AutoTuneRun::kError);
    run.advance(Clock::time_point{} + 10s, 25, 25, 1, kTiming);
    EXPECT_EQ(run.status(), AutoTuneRun::kError);
}

TEST(SimAutoTune, PhasesFollowEachOtherWithRisingProgress)
{
    AutoTuneRun run;
    const Clock::time_point t0{};
    run.start(true, 0, t0);
    EXPECT_EQ(run.status(), AutoTuneRun::kRamping);

    // Far from the target: ramping until the ramp time is over.
    run.advance(t0 + 500ms, 10, 25, 1, kTiming);
    EXPECT_EQ(run.status(), AutoTuneRun::kRamping);
    const float ramping = run.progress();
    EXPECT_GT(ramping, 0.0f);
    // Within the proximity width: preparing.
    run.advance(t0 + 600ms, 24.5, 25, 1, kTiming);
    EXPECT_EQ(run.status(), AutoTuneRun::kPreparing);
    run.advance(t0 + 900ms, 25, 25, 1, kTiming);
    EXPECT_EQ(run.status(), AutoTuneRun::kPreparing);
    EXPECT_GT(run.progress(), ramping);
    run.advance(t0 + 1100ms, 25, 25, 1, kTiming);
    EXPECT_EQ(run.status(), AutoTuneRun::kAcquiring);
    float last = run.progress();
    for (auto t = 1200ms; t < 3100ms; t += 200ms) {
        // Every 200 ms the temperature swings 0.3 above or below the target, giving acquisition an
        // oscillation; progress never goes down.
        run.advance(t0 + t, 25 + ((t.count() / 200) % 2 ? 0.3 : -0.3), 25, 1, kTiming);
        EXPECT_EQ(run.status(), AutoTuneRun::kAcquiring) << t.count();
        EXPECT_GE(run.progress(), last);
        last = run.progress();
    }
    run.advance(t0 + 3200ms, 25, 25, 1, kTiming);
    EXPECT_EQ(run.status(), AutoTuneRun::kSuccess);
    EXPECT_EQ(run.progress(), 100.0f);
}

TEST(SimAutoTune, RampGivesUpAfterItsTime)
{
    AutoTuneRun run;
    run.start(true, 0, Clock::time_point{});
    // The temperature is still far from the target, yet when the ramp time is reached the run
    // moves on to preparing.
    run.advance(Clock::time_point{} + 1000ms, 0, 25, 1, kTiming);
    EXPECT_EQ(run.status(), AutoTuneRun::kPreparing);
}

TEST(SimAutoTune, CancelReturnsToIdle)
{
    AutoTuneRun run;
    run.start(true, 0, Clock::time_point{});
    run.advance(Clock::time_point{} + 100ms, 25, 25, 1, kTiming);
    // Cancel clears progress and stops the run, so later calls to `advance` change nothing.
    run.cancel();
    EXPECT_EQ(run.status(), AutoTuneRun::kIdle);
    EXPECT_EQ(run.progress(), 0.0f);
    run.advance(Clock::time_point{} + 10s, 25, 25, 1, kTiming);
    EXPECT_EQ(run.status(), AutoTuneRun::kIdle);
}

// Holds the temperature at the target in 100 ms steps for at most 5 s, which with `kTiming` is
// enough to reach success; `model` picks the simulated thermal load.
AutoTuneResults completed(int model)
{
    AutoTuneRun run;
    const Clock::time_point t0{};
    run.start(true, model, t0);
    for (auto t = 0ms; t <= 5000ms && run.status() != AutoTuneRun::kSuccess; t += 100ms)
        run.advance(t0 + t, 25, 25, 1, kTiming);
    EXPECT_EQ(run.status(), AutoTuneRun::kSuccess);
    return run.results();
}

TEST(SimAutoTune, RecommendationsArePlausibleForBothModels)
{
    const AutoTuneResults fast = completed(0);
    const AutoTuneResults slow = completed(1);
    // Copies of both results are checked against the same plausibility rules.
    for (const AutoTuneResults& r : {fast, slow}) {
        EXPECT_GT(r.ku, 0.0f);
        EXPECT_GT(r.fastKp, 0.0f);
        EXPECT_LT(r.fastKp, r.ku);      // a fraction of the ultimate gain
        EXPECT_LT(r.slowKp, r.fastKp);  // the PI variant is gentler
        EXPECT_GT(r.fastTi, r.fastTd);  // integral time well above derivative time
        EXPECT_GT(r.dPartDamping, 0.0f);
        EXPECT_LE(r.dPartDamping, 1.0f);
        EXPECT_GE(r.proximityWidth, 1.0f);
        EXPECT_GT(r.rampSpeed, 0.0f);
    }
    EXPECT_GT(slow.tu, fast.tu);  // a slow thermal load oscillates slower
    EXPECT_GT(slow.fastTi, fast.fastTi);
}

}  // namespace
}  // namespace kelvix::sim
