// Stepping of the thermal model: temperature controller, output stage, plant, fans and the
// supervision that latches errors. The measurement chain and the readings are in
// ThermalMeasurement.cpp.

#include "ThermalModel.h"

#include "ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace kelvix::sim {

namespace {

// Plant constants.
constexpr double kObjectTau = 20.0;     // s, object thermal time constant
constexpr double kSinkTau = 90.0;       // s
constexpr double kDeviceTau = 180.0;    // s
constexpr double kFanTau = 2.0;         // s, fan spin-up
constexpr double kSinkRth = 1.2;        // K/W without fan
constexpr double kResistorKPerW = 4.0;  // object heating of the resistor load, K/W
constexpr double kTecOhms = 1.5;        // Peltier element resistance
constexpr double kSeebeck = 0.05;       // V/K
constexpr double kDeviceIdleWatts = 1.5;
constexpr double kDeviceKPerW = 4.0;
constexpr double kStageLossFraction = 0.08;

// Hard limits of the supplies.
constexpr double kInputLow = 8.0;
constexpr double kInputHigh27 = 28.0;
constexpr double kInputHigh38 = 39.0;
constexpr double kMediumLow = 9.0, kMediumHigh = 11.0;
constexpr double k3V3Low = 3.0, k3V3High = 3.6;

double factor(double tau, double dt)
{
    return 1.0 - std::exp(-dt / tau);
}

// The number of model steps between controller updates.
int controlPeriodSteps(int controlSpeed)
{
    switch (controlSpeed) {
    case 1: return 1;    // 80 Hz/90 Hz: every step (the model steps at 100 Hz)
    case 2: return 100;  // 1 Hz
    default: return 10;  // 10 Hz
    }
}

}  // namespace

ThermalModel::ThermalModel(std::uint64_t seed, Environment environment)
    : environment_(std::move(environment)), seed_(seed)
{
    powerUp();
}

void ThermalModel::advance(std::chrono::nanoseconds elapsed)
{
    // Non-positive elapsed time is ignored. The remainder below one step stays in carry_, so many
    // short calls run the same number of steps as one long call of the same total.
    if (elapsed.count() <= 0)
        return;
    carry_ += elapsed;
    while (carry_ >= kStep) {
        carry_ -= kStep;
        step();
    }
}

// Clears the controller, output, tracking and fan-power state, then the latched error.
// Temperatures, the nominal value, the last measurement, fan speed and the step count are kept.
void ThermalModel::restart()
{
    for (ChannelState& c : channels_) {
        c.integral = c.derivative = c.controlVariable = 0;
        c.coolingCurrent = c.current = c.voltage = 0;
        c.controlCountdown = 0;
        c.wasControlling = false;
        c.inWindowFor = c.settlingFor = 0;
        c.reachedStable = false;
        c.stability = 0;
        c.fanIntegral = c.fanPower = 0;
    }
    clearError();
}

// Every channel returns to default state at ambient temperature. The device starts at its idle
// equilibrium, ambient + 4·1.5 = ambient + 6 K. Resetting steps_ restarts the noise sequence.
void ThermalModel::powerUp()
{
    const double ambient = environment_.ambient;
    for (ChannelState& c : channels_) {
        c = ChannelState{};
        c.objectTemp = c.sinkTemp = c.nominal = c.lastMeasured = ambient;
    }
    deviceTemp_ = ambient + kDeviceKPerW * kDeviceIdleWatts;
    carry_ = std::chrono::nanoseconds{0};
    steps_ = 0;
    clearError();
}

bool ThermalModel::outputRequested(int index) const
{
    // Goes through driving(), so in parallel modes channel 2 is enabled by channel 1's setting.
    const int enable = driving(index).outputEnable;
    return enable == 1 || enable == 2;
}

bool ThermalModel::outputActive(int index) const
{
    // A latched error or a non-operating device turns every output off regardless of the enable
    // setting.
    return operating_ && !error_ && outputRequested(index);
}

void ThermalModel::raiseError(const ModelError& error)
{
    // Only the first error latches. Later ones are dropped until clearError, and the auto-reset
    // age restarts at 0 when one latches.
    if (!error_) {
        error_ = error;
        errorAge_ = 0;
    }
}

const ChannelSettings& ThermalModel::driving(int index) const
{
    // In both parallel modes channel 2 follows channel 1's commands.
    if (index == 1 && settings_.device.generalMode != 0)
        return settings_.channels[0];
    return settings_.channels[static_cast<std::size_t>(index)];
}

bool ThermalModel::temperatureControlled(int index) const
{
    return driving(index).controlInput == 2;
}

double ThermalModel::deviceCurrentLimit() const
{
    const double rated = settings_.device.maxOutputCurrent;
    // Extended temperature mode derates the current limit, so 10 A rated becomes 7 A.
    return settings_.device.extendedTemperatureMode ? 0.7 * rated : rated;
}

double ThermalModel::maxDeviceTemperature() const
{
    return settings_.device.extendedTemperatureMode ? 95.0 : 80.0;
}

double ThermalModel::inputVoltage() const
{
    return environment_.inputVoltage;
}

double ThermalModel::mediumSupply() const
{
    // The medium supply follows the input minus 0.8 V, capped at 10 V. An input of 9.5 V gives 8.7
    // V, which supervise reports as below kMediumLow.
    return std::clamp(inputVoltage() - 0.8, 0.0, 10.0);
}

void ThermalModel::step()
{
    const double dt = kStepSeconds;
    // Activity and measurement are taken once at the start of the step so that control, drive and
    // track all see the same values. Channel 0 is controlled before channel 1 because a parallel
    // channel 2 copies channel 1's fresh control variable. All control runs before drive, which
    // uses that variable.
    const bool active[2] = {outputActive(0), outputActive(1)};
    // The object temperature as the firmware measures it at the start of the step.
    const double measured[2] = {measureObject(0, channels_[0].objectTemp).temperature,
                                measureObject(1, channels_[1].objectTemp).temperature};
    for (int i = 0; i < 2; ++i)
        control(i, active[i], measured[i], dt);
    for (int i = 0; i < 2; ++i)
        drive(i, active[i]);
    for (int i = 0; i < 2; ++i) {
        plant(i, dt);
        fan(i, dt);
        track(i, active[i], measured[i], dt);
    }
    const double stage =
        std::abs(channels_[0].voltage * channels_[0].current) + std::abs(channels_[1].voltage * channels_[1].current);
    // The device heats with its idle power plus 8 % of the power both stages deliver.
    const double deviceEq = environment_.ambient + kDeviceKPerW * (kDeviceIdleWatts + kStageLossFraction * stage);
    deviceTemp_ += (deviceEq - deviceTemp_) * factor(kDeviceTau, dt);

    // Once the latched error has aged past the delay it is cleared. supervise runs later in the
    // same step and may latch it again.
    if (error_ && settings_.device.autoResetDelay > 0) {
        errorAge_ += dt;
        if (errorAge_ >= settings_.device.autoResetDelay)
            clearError();  // the supervision below raises it again while its cause lasts
    }
    ++steps_;
    supervise();
}

void ThermalModel::control(int index, bool active, double measured, double dt)
{
    ChannelState& c = channels_[static_cast<std::size_t>(index)];
    const ChannelSettings& s = settings_.channels[static_cast<std::size_t>(index)];

    // PID limits follow the modelization: heat only, cool only or both.
    c.pidLower = -100.0;
    c.pidUpper = 100.0;
    if (s.modelization == 2) {
        c.pidLower = 0.0;
    } else if (s.modelization == 1) {
        if (s.target >= s.coolHeatUpper)
            c.pidLower = 0.0;
        else if (s.target <= s.coolHeatLower)
            c.pidUpper = 0.0;
    }

    // With no control active, the controller state follows the measurement so that a later start
    // begins with zero error and no derivative jump.
    if (!active || !temperatureControlled(index)) {
        // Bumpless start: the nominal temperature waits at the measured one.
        c.nominal = measured;
        c.integral = c.derivative = c.controlVariable = 0;
        c.lastMeasured = measured;
        c.controlCountdown = 0;
        c.wasControlling = false;
        return;
    }
    // A parallel channel 2 skips its own ramp, PID and countdown.
    if (index == 1 && settings_.device.generalMode != 0) {
        // Parallel: channel 2's stage takes channel 1's control variable.
        c.controlVariable = channels_[0].controlVariable;
        c.nominal = channels_[0].nominal;
        return;
    }
    // On the first controlled step the ramp starts from the measurement.
    if (!c.wasControlling) {
        c.wasControlling = true;
        c.nominal = measured;
        c.lastMeasured = measured;
    }

    // Nominal temperature: ramps towards the target, jumps once within the proximity width.
    const double diff = s.target - c.nominal;
    // Example: target 50, nominal 20, coarseRamp 0.5 K/s and dt 0.01 move the nominal 0.005 K per
    // step until it is within proximityWidth, then it jumps to the target. A ramp of zero or less
    // jumps at once.
    if (s.coarseRamp <= 0 || std::abs(diff) <= s.proximityWidth)
        c.nominal = s.target;
    else
        c.nominal += std::copysign(std::min(std::abs(diff), s.coarseRamp * dt), diff);

    // The nominal value ramps every step, but the PID updates only every period steps. A zero
    // countdown on the first controlled step makes the first update immediate. With period 10 the
    // updates fall on steps 0, 10, 20 and so on, with dtc = 10·dt.
    if (c.controlCountdown > 0) {
        --c.controlCountdown;
        return;
    }
    const int period = controlPeriodSteps(s.controlSpeed);
    c.controlCountdown = period - 1;
    const double dtc = period * dt;

    const double error = c.nominal - measured;
    const double p = s.kp * error;
    // The integral is clamped to the PID limits so it cannot wind up beyond the output range. A ti
    // of zero or less disables it and clears it.
    if (s.ti > 0)
        c.integral = std::clamp(c.integral + s.kp * error * dtc / s.ti, c.pidLower, c.pidUpper);
    else
        c.integral = 0;
    double d = 0;
    if (s.td > 0) {
        // The derivative acts on the change of the measurement, not of the error, so a target or
        // nominal step adds no kick. It is smoothed by dDamping, limited to [0, 0.999] so the
        // filter keeps following new values.
        const double raw = -s.kp * s.td * (measured - c.lastMeasured) / dtc;
        const double damping = std::clamp(s.dDamping, 0.0, 0.999);
        c.derivative = damping * c.derivative + (1.0 - damping) * raw;
        d = c.derivative;
    } else {
        c.derivative = 0;
    }
    c.lastMeasured = measured;
    c.controlVariable = std::clamp(p + c.integral + d, c.pidLower, c.pidUpper);
}

void ThermalModel::drive(int index, bool active)
{
    ChannelState& c = channels_[static_cast<std::size_t>(index)];
    const ChannelSettings& s = settings_.channels[static_cast<std::size_t>(index)];
    const ChannelSettings& command = driving(index);
    // Zeroed first, so an inactive channel drives nothing and the plant sees no power.
    c.current = c.voltage = c.coolingCurrent = 0;
    if (!active)
        return;

    const bool controlled = temperatureControlled(index);
    // The effective limits are the tighter of the channel and device current limits, and the
    // voltage limit is at most the input minus 0.5 V.
    const double iLimit = std::max(0.0, std::min(s.currentLimit, deviceCurrentLimit()));
    double uLimit = std::max(0.0, std::min(s.voltageLimit, inputVoltage() - 0.5));
    // In current mode a positive set voltage tightens the voltage limit further.
    if (!controlled && command.setVoltage > 0)
        uLimit = std::min(uLimit, command.setVoltage);

    // The resistor load uses positive current only, capped by resistorImax and by the voltage the
    // limit allows across the resistor.
    if (s.modelization == 2) {  // heating resistor: one current direction only
        const double iMax = std::min(iLimit, std::max(0.0, s.resistorImax));
        double i =
            controlled ? std::max(0.0, c.controlVariable) / 100.0 * iMax : std::clamp(command.setCurrent, 0.0, iMax);
        if (s.resistorOhms > 0)
            i = std::min(i, uLimit / s.resistorOhms);
        c.current = i;
        c.voltage = i * s.resistorOhms;
        return;
    }

    double iCool;
    if (controlled) {
        // A positive control variable means heating, that is negative cooling current. Example: a
        // control variable of 50 with iLimit 4 A gives iCool −2 A.
        iCool = -c.controlVariable / 100.0 * iLimit;
    } else {
        const double out = std::clamp(command.setCurrent, -iLimit, iLimit);
        iCool = s.positiveCurrentHeats ? -out : out;
    }
    // Voltage compliance: the Seebeck voltage of the element adds to its resistive drop.
    const double emf = kSeebeck * (c.sinkTemp - c.objectTemp);
    double u = kTecOhms * iCool + emf;
    if (std::abs(u) > uLimit) {
        const double bound = u > 0 ? uLimit : -uLimit;
        double limited = (bound - emf) / kTecOhms;
        if (limited * iCool < 0)
            limited = 0;
        if (std::abs(limited) < std::abs(iCool))
            iCool = limited;
        u = kTecOhms * iCool + emf;
    }
    c.coolingCurrent = iCool;
    // Converts from the internal cooling sign to the terminal convention chosen by
    // positiveCurrentHeats.
    const double sign = s.positiveCurrentHeats ? -1.0 : 1.0;
    c.current = sign * iCool;
    c.voltage = sign * u;
}

void ThermalModel::plant(int index, double dt)
{
    ChannelState& c = channels_[static_cast<std::size_t>(index)];
    const ChannelSettings& s = settings_.channels[static_cast<std::size_t>(index)];
    double iCool = c.coolingCurrent;
    double power = std::abs(c.voltage * c.current);
    // Common-load mode: channel 1's element receives both stages' current and power, while channel
    // 2's plant gets none and relaxes to its passive equilibrium.
    if (settings_.device.generalMode == 2) {
        // Common load: both stages feed channel 1's element.
        if (index == 0) {
            iCool += channels_[1].coolingCurrent;
            power += std::abs(channels_[1].voltage * channels_[1].current);
        } else {
            iCool = 0;
            power = 0;
        }
    }
    double delta = 0;
    if (s.modelization == 2) {
        delta = kResistorKPerW * power;
    } else if (s.peltierImax > 0) {
        // delta = dTmax·(x²−2x). At x = 1 this is −dTmax, at x = 0.5 it is −0.75·dTmax, at x = −1
        // (heating at Imax) it is +3·dTmax, and at x = 2 it is 0.
        const double x = iCool / s.peltierImax;
        delta = s.peltierDtMax * (x * x - 2.0 * x);  // -dTmax at Imax cooling
    }
    const double ambient = environment_.ambient;
    // With no drive the object settles midway between the sink and ambient.
    const double objectEq = 0.5 * (c.sinkTemp + ambient) + delta;
    const double objectBefore = c.objectTemp;
    c.objectTemp += (objectEq - c.objectTemp) * factor(kObjectTau, dt);
    c.objectRate = (c.objectTemp - objectBefore) / dt;

    // The fan share is limited to 0..1.5, so the sink's thermal resistance falls from 1.2 K/W to
    // at most a quarter of that, 0.3 K/W.
    const double fanShare = s.fanSpeedMax > 0 ? std::clamp(c.fanSpeed / s.fanSpeedMax, 0.0, 1.5) : 0.0;
    const double sinkEq = ambient + kSinkRth / (1.0 + 2.0 * fanShare) * power;
    const double sinkBefore = c.sinkTemp;
    c.sinkTemp += (sinkEq - c.sinkTemp) * factor(kSinkTau, dt);
    c.sinkRate = (c.sinkTemp - sinkBefore) / dt;
}

void ThermalModel::fan(int index, double dt)
{
    ChannelState& c = channels_[static_cast<std::size_t>(index)];
    const ChannelSettings& s = settings_.channels[static_cast<std::size_t>(index)];
    double speedTarget = 0;
    if (s.fanEnabled && operating_) {
        // Sources 0..3 pick a temperature from either channel. Any other value regulates on the
        // device temperature.
        double source = deviceTemp_;
        switch (s.fanSource) {
        case 0: source = channels_[0].sinkTemp; break;
        case 1: source = channels_[0].objectTemp; break;
        case 2: source = channels_[1].sinkTemp; break;
        case 3: source = channels_[1].objectTemp; break;
        default: break;
        }
        const double error = source - s.fanTarget;
        if (s.fanTi > 0)
            c.fanIntegral = std::clamp(c.fanIntegral + s.fanKp * error * dt / s.fanTi, 0.0, 100.0);
        else
            c.fanIntegral = 0;
        c.fanPower = std::clamp(s.fanKp * error + c.fanIntegral, 0.0, 100.0);
        speedTarget = s.fanSpeedMin + c.fanPower / 100.0 * (s.fanSpeedMax - s.fanSpeedMin);
    } else {
        c.fanPower = c.fanIntegral = 0;
    }
    // The speed lags its target even when the fan is disabled, so it coasts down rather than
    // stopping at once.
    c.fanSpeed += (std::max(0.0, speedTarget) - c.fanSpeed) * factor(kFanTau, dt);
}

void ThermalModel::track(int index, bool active, double measured, double dt)
{
    ChannelState& c = channels_[static_cast<std::size_t>(index)];
    const ChannelSettings& s = settings_.channels[static_cast<std::size_t>(index)];
    // lastTarget is recorded while idle, so starting control does not count as a target change.
    if (!active || !temperatureControlled(index)) {
        c.inWindowFor = c.settlingFor = 0;
        c.reachedStable = false;
        c.stability = 0;
        c.lastTarget = s.target;
        return;
    }
    if (s.target != c.lastTarget) {
        c.lastTarget = s.target;
        c.inWindowFor = c.settlingFor = 0;
        c.reachedStable = false;
    }
    c.settlingFor += dt;
    // Stability is 1 while settling and 2 while the measurement has stayed within
    // stabilityDeviation for stabilityMinTime. reachedStable stays true until the target changes
    // or control stops.
    if (std::abs(measured - s.target) <= s.stabilityDeviation)
        c.inWindowFor += dt;
    else
        c.inWindowFor = 0;
    const bool stable = c.inWindowFor >= s.stabilityMinTime;
    c.reachedStable = c.reachedStable || stable;
    c.stability = stable ? 2 : 1;
}

void ThermalModel::supervise()
{
    // The checks run in a fixed order, device supplies and temperature first, then channel 1, then
    // channel 2. The first failing check raises its error and ends supervision, so at most one
    // error latches per step.
    if (!operating_ || error_)
        return;
    auto raise = [this](int number, int instance, std::uint32_t parameter) {
        raiseError({number, instance, parameter});
    };

    const double vin = inputVoltage();
    const double vinHigh = settings_.device.wideInputRange ? kInputHigh38 : kInputHigh27;
    const double medium = mediumSupply();
    // The same 3.3 V rail formula as the readings, but without noise.
    const double v33 = std::min(3.3, vin - 1.0);
    if (vin < kInputLow)
        return raise(30, 1, par::kInputVoltage);
    if (vin > vinHigh)
        return raise(31, 1, par::kInputVoltage);
    if (medium < kMediumLow)
        return raise(32, 1, par::kMediumSupply);
    if (medium > kMediumHigh)
        return raise(33, 1, par::kMediumSupply);
    if (v33 < k3V3Low)
        return raise(36, 1, par::kSupply3V3);
    if (v33 > k3V3High)
        return raise(37, 1, par::kSupply3V3);
    if (deviceTemp_ > maxDeviceTemperature())
        return raise(60, 1, par::kDeviceTemperature);

    for (int i = 0; i < 2; ++i) {
        const ChannelState& c = channels_[static_cast<std::size_t>(i)];
        const ChannelSettings& s = settings_.channels[static_cast<std::size_t>(i)];
        const int inst = i + 1;
        // Supervision measures the true temperatures without noise.
        const ObjectChain object = measureObject(i, c.objectTemp);
        if (object.adc < kObjectAdcLow)
            return raise(133, inst, par::kObjectAdcRaw);
        if (object.adc > kObjectAdcHigh)
            return raise(134, inst, par::kObjectAdcRaw);
        if (object.temperature < s.objectLowerLimit)
            return raise(137, inst, par::kObjectTemperature);
        if (object.temperature > s.objectUpperLimit)
            return raise(138, inst, par::kObjectTemperature);
        if (s.objectMaxRate > 0 && std::abs(c.objectRate) > s.objectMaxRate)
            return raise(139, inst, par::kObjectTemperature);

        const SinkChain sink = measureSink(i, c.sinkTemp);
        // The sink ADC checks are skipped for a fixed sink. The upper ADC limit is checked only
        // when upperAdcError is set.
        if (!s.sink.fixed && sink.adc < kSinkAdcLow)
            return raise(140, inst, par::kSinkAdcRaw);
        if (!s.sink.fixed && s.sink.upperAdcError && sink.adc > kSinkAdcHigh)
            return raise(141, inst, par::kSinkAdcRaw);
        if (sink.temperature < s.sinkLowerLimit)
            return raise(142, inst, par::kSinkTemperature);
        if (sink.temperature > s.sinkUpperLimit)
            return raise(143, inst, par::kSinkTemperature);
        if (s.sinkMaxRate > 0 && std::abs(c.sinkRate) > s.sinkMaxRate)
            return raise(144, inst, par::kSinkTemperature);

        // The current and voltage limits are checked only while the output drives.
        if (outputActive(i)) {
            if (c.current > s.currentErrorThreshold)
                return raise(100, inst, par::kOutputCurrent);
            if (c.current < -s.currentErrorThreshold)
                return raise(101, inst, par::kOutputCurrent);
            if (std::abs(c.voltage) > s.voltageErrorThreshold)
                return raise(104, inst, par::kOutputVoltage);
        }
        // Raised when control has been settling longer than stabilityMaxTime without ever reaching
        // stability. stability != 0 means tracking is running.
        if (s.stabilityMaxTime > 0 && c.stability != 0 && !c.reachedStable && c.settlingFor > s.stabilityMaxTime)
            return raise(182, inst, par::kObjectTemperature);
    }
}

double ThermalModel::noise(std::uint32_t signal) const
{
    // The value is deterministic for a given seed, step count and signal. Readings taken within
    // one step repeat, and they change from step to step.
    std::uint64_t z =
        seed_ * 0x9E3779B97F4A7C15ull + steps_ * 0xBF58476D1CE4E5B9ull + std::uint64_t{signal} * 0x94D049BB133111EBull;
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    // z >> 11 keeps 53 bits. Multiplying by 2^-52 gives [0, 2), so the result lies in [−1, 1).
    return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;
}

}  // namespace kelvix::sim
