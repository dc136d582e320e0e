/*
 * Steps one auto-tune run through its phases by the clock: start records the model and the phase
 * start, repeated advance calls move the status from ramping to preparing to acquiring, and finish
 * turns the temperature band seen while acquiring into the recommendations. phaseStart_ is reset
 * at each phase change, so each phase measures its elapsed fraction from its own start and maps it
 * onto its own slice of progress.
 */
#include "AutoTuneSim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvix::sim {

namespace {

// A phase length of zero or less counts as done, so that phase ends on the next advance; 4 s of an
// 8 s acquire time gives 0.5.
double fractionOf(AutoTuneRun::Clock::duration done, std::chrono::milliseconds whole)
{
    if (whole.count() <= 0)
        return 1.0;
    return std::clamp(std::chrono::duration<double>(done) / std::chrono::duration<double>(whole), 0.0, 1.0);
}

}  // namespace

void AutoTuneRun::start(bool controllerRunning, int model, Clock::time_point now)
{
    // Progress is reset even when the start fails; the model is then left as it was.
    progress_ = 0;
    if (!controllerRunning) {
        status_ = kError;
        return;
    }
    model_ = model;
    status_ = kRamping;
    phaseStart_ = now;
}

void AutoTuneRun::cancel()
{
    // results_ is not cleared, so results() still gives the last successful run's values.
    status_ = kIdle;
    progress_ = 0;
}

void AutoTuneRun::advance(Clock::time_point now, double objectTemperature, double target, double proximityWidth,
                          const AutoTuneTiming& timing)
{
    // Progress: ramping 0..20 %, preparing 20..30 %, acquiring 30..100 %.
    switch (status_) {
    case kRamping: {
        const double f = fractionOf(now - phaseStart_, timing.rampTime);
        progress_ = static_cast<float>(20.0 * f);
        // Reaching the target early moves on even though progress is still below 20 %.
        if (std::abs(objectTemperature - target) <= proximityWidth || f >= 1.0) {
            status_ = kPreparing;
            phaseStart_ = now;
        }
        break;
    }
    case kPreparing: {
        const double f = fractionOf(now - phaseStart_, timing.prepareTime);
        // One second of a two-second prepare time gives 25 %.
        progress_ = static_cast<float>(20.0 + 10.0 * f);
        if (f >= 1.0) {
            status_ = kAcquiring;
            phaseStart_ = now;
            // The band starts at the temperature at the switch and only widens during acquisition.
            low_ = high_ = objectTemperature;
        }
        break;
    }
    case kAcquiring: {
        low_ = std::min(low_, objectTemperature);
        high_ = std::max(high_, objectTemperature);
        const double f = fractionOf(now - phaseStart_, timing.acquireTime);
        progress_ = static_cast<float>(30.0 + 70.0 * f);
        if (f >= 1.0)
            finish();
        break;
    }
    // Idle, success and error stay as they are until start or cancel.
    default: break;
    }
}

void AutoTuneRun::finish()
{
    // Only model 1 counts as slow; any other value gives the fast figures.
    const bool slow = model_ == 1;
    // Oscillation of the (notional) relay experiment: output swing 2d, temperature swing 2a.
    const double twoD = slow ? 60.0 : 100.0;
    // A fixed base swing plus the recorded band: fast with a band of 1.0 gives 2a = 5.0.
    const double twoA = (slow ? 2.0 : 4.0) + (high_ - low_);
    const double tu = slow ? 120.0 : 20.0;
    // Ku = 4d/(πa); fast with a band of 0 gives d = 50, a = 2, Ku ≈ 31.83, so fastKp ≈ 19.10,
    // fastTi = 10 and fastTd = 2.5 with tu = 20.
    const double ku = 4.0 * (twoD / 2.0) / (std::numbers::pi * (twoA / 2.0));
    AutoTuneResults& r = results_;
    r.amplitude2a = static_cast<float>(twoA);
    r.amplitude2d = static_cast<float>(twoD);
    r.ku = static_cast<float>(ku);
    r.tu = static_cast<float>(tu);
    r.fastKp = static_cast<float>(0.6 * ku);
    r.fastTi = static_cast<float>(0.5 * tu);
    r.fastTd = static_cast<float>(0.125 * tu);
    r.slowKp = static_cast<float>(0.45 * ku);
    r.slowTi = static_cast<float>(tu / 1.2);
    r.dPartDamping = slow ? 0.8f : 0.5f;
    r.rampSpeed = static_cast<float>(twoA / tu);
    // The recommended proximity width never drops below 1.
    r.proximityWidth = static_cast<float>(std::max(1.0, twoA));
    status_ = kSuccess;
    progress_ = 100;
}

}  // namespace kelvix::sim
