// How the simulated controller's parameters and its thermal model meet: the settings the
// model runs with are read from the parameters, the model is advanced through the device's
// phases (restart silence, start-up, operation), its readings are published into the
// monitor parameters, and writes to a few parameters start device reactions.

#include "SimDevice.h"

#include "CatalogueParameters.h"
#include "ParameterIds.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace kelvix::sim {

namespace {

// Caps how much model time advance simulates after a long idle stretch.
constexpr auto kMaxCatchUp = std::chrono::hours(1);
// How long the self-check reports running after it is triggered.
constexpr milliseconds kSelfCheckDuration{500};

// Excitation current of a current-source entry ("OFF", "50uA", ...) in amperes.
double sourceAmps(params::MeasurementChip chip, int code)
{
    auto entries = params::currentSourceEntries(chip);
    // A chip without its own list uses the Ads1220 list.
    if (entries.empty())
        entries = params::currentSourceEntries(params::MeasurementChip::Ads1220);
    for (const auto& entry : entries) {
        if (entry.deviceValue != code)
            continue;
        double microamps = 0;
        // Parses the leading number of the entry text, so "50uA" gives 50 µA, which is 5e-5 A.
        // "OFF" parses nothing and leaves 0. A code not found in the list also gives 0.
        std::from_chars(entry.text.data(), entry.text.data() + entry.text.size(), microamps);
        return microamps * 1e-6;
    }
    return 0;
}

}  // namespace

double SimDevice::number(std::uint32_t id, std::uint8_t instance, double fallback) const
{
    // Returns `fallback` when the parameter is missing or holds a non-finite float. Integers are
    // read as signed.
    const Parameter* p = store32_.find(id, instance);
    if (!p)
        return fallback;
    if (p->type == ParType::Float) {
        const float f = std::bit_cast<float>(p->value);
        return std::isfinite(f) ? f : fallback;
    }
    return static_cast<std::int32_t>(p->value);
}

ModelSettings SimDevice::readModelSettings() const
{
    ModelSettings m;
    // The chip follows the device's current identity, so a written device type or hardware version
    // changes the current-source table.
    const params::MeasurementChip chip = measurementChip(identity_.deviceType, identity_.hardwareVersion);
    auto integer = [this](std::uint32_t id, std::uint8_t inst, int fallback) {
        // Truncates toward zero, so a float parameter of 2.9 gives 2.
        return static_cast<int>(number(id, inst, fallback));
    };
    for (std::uint8_t inst : {1, 2}) {
        ChannelSettings& s = m.channels[inst - 1u];
        auto num = [&](std::uint32_t id, double fallback) { return number(id, inst, fallback); };
        // Any nonzero value counts as true.
        auto flag = [&](std::uint32_t id, bool fallback) { return integer(id, inst, fallback ? 1 : 0) != 0; };
        // Each setting falls back to its own ModelSettings default when the device lacks the
        // parameter.
        s.outputEnable = integer(par::kOutputEnable, inst, s.outputEnable);
        s.controlInput = integer(par::kControlInput, inst, s.controlInput);
        s.setCurrent = num(par::kSetCurrent, s.setCurrent);
        s.setVoltage = num(par::kSetVoltage, s.setVoltage);
        s.currentLimit = num(par::kCurrentLimit, s.currentLimit);
        s.voltageLimit = num(par::kVoltageLimit, s.voltageLimit);
        s.currentErrorThreshold = num(par::kCurrentErrorThreshold, s.currentErrorThreshold);
        s.voltageErrorThreshold = num(par::kVoltageErrorThreshold, s.voltageErrorThreshold);
        s.target = num(par::kTargetTemperature, s.target);
        s.proximityWidth = num(par::kProximityWidth, s.proximityWidth);
        s.coarseRamp = num(par::kCoarseRamp, s.coarseRamp);
        s.kp = num(par::kKp, s.kp);
        s.ti = num(par::kTi, s.ti);
        s.td = num(par::kTd, s.td);
        s.dDamping = num(par::kDPartDamping, s.dDamping);
        s.modelization = integer(par::kModelization, inst, s.modelization);
        s.peltierImax = num(par::kPeltierImax, s.peltierImax);
        s.peltierDtMax = num(par::kPeltierDtMax, s.peltierDtMax);
        s.positiveCurrentHeats = flag(par::kPolarity, s.positiveCurrentHeats);
        s.resistorOhms = num(par::kResistorResistance, s.resistorOhms);
        s.resistorImax = num(par::kResistorImax, s.resistorImax);
        s.coolHeatLower = num(par::kCoolHeatLowerBoundary, s.coolHeatLower);
        s.coolHeatUpper = num(par::kCoolHeatUpperBoundary, s.coolHeatUpper);
        s.objectLowerLimit = num(par::kObjectLowerLimit, s.objectLowerLimit);
        s.objectUpperLimit = num(par::kObjectUpperLimit, s.objectUpperLimit);
        s.objectMaxRate = num(par::kObjectMaxRate, s.objectMaxRate);
        s.sinkLowerLimit = num(par::kSinkLowerLimit, s.sinkLowerLimit);
        s.sinkUpperLimit = num(par::kSinkUpperLimit, s.sinkUpperLimit);
        s.sinkMaxRate = num(par::kSinkMaxRate, s.sinkMaxRate);
        s.stabilityDeviation = num(par::kStabilityDeviation, s.stabilityDeviation);
        s.stabilityMinTime = num(par::kStabilityMinTime, s.stabilityMinTime);
        s.stabilityMaxTime = num(par::kStabilityMaxTime, s.stabilityMaxTime);
        s.controlSpeed = integer(par::kControlSpeed, inst, s.controlSpeed);
        s.fanEnabled = flag(par::kFanEnable, s.fanEnabled);
        s.fanSource = integer(par::kFanSource, inst, s.fanSource);
        s.fanTarget = num(par::kFanTarget, s.fanTarget);
        s.fanKp = num(par::kFanKp, s.fanKp);
        s.fanTi = num(par::kFanTi, s.fanTi);
        s.fanSpeedMin = num(par::kFanSpeedMin, s.fanSpeedMin);
        s.fanSpeedMax = num(par::kFanSpeedMax, s.fanSpeedMax);

        ObjectMeasurementSettings& o = s.object;
        // Clamped to 0..3 before the enum cast, and 1 is used when the parameter is missing.
        o.conversion = static_cast<SensorKind>(std::clamp(integer(par::kSensorType, inst, 1), 0, 3));
        o.voltageMeasurement = flag(par::kMeasurementType, o.voltageMeasurement);
        o.pgaGainCode = integer(par::kPgaGain, inst, o.pgaGainCode);
        o.pgaBypass = flag(par::kPgaBypass, o.pgaBypass);
        o.sourceAmps = sourceAmps(chip, integer(par::kCurrentSource, inst, 7));
        o.rs = num(par::kObjectRs, o.rs);
        o.rp = num(par::kObjectRp, o.rp);
        o.adcOffset = num(par::kObjectAdcOffset, o.adcOffset);
        o.adcGain = num(par::kObjectAdcGain, o.adcGain);
        for (std::uint32_t k = 0; k < 3; ++k) {
            // The three NTC points are four identifiers apart, with the temperature at the point's
            // identifier and the resistance two above it. For example, point k=1 reads
            // kObjectNtcT1+4 and kObjectNtcT1+6.
            o.ntc.celsius[k] = num(par::kObjectNtcT1 + 4 * k, o.ntc.celsius[k]);
            o.ntc.ohms[k] = num(par::kObjectNtcT1 + 4 * k + 2, o.ntc.ohms[k]);
        }
        o.voltage.referenceCelsius = num(par::kVoltRefTemperature, o.voltage.referenceCelsius);
        o.voltage.referenceVolts = num(par::kVoltRefVoltage, o.voltage.referenceVolts);
        o.voltage.voltsPerDegree = num(par::kVoltSlope, o.voltage.voltsPerDegree);
        o.offset = num(par::kObjectOffset, o.offset);
        o.gain = num(par::kObjectGain, o.gain);

        SinkMeasurementSettings& k = s.sink;
        for (std::uint32_t p = 0; p < 3; ++p) {
            k.ntc.celsius[p] = num(par::kSinkNtcT1 + 4 * p, k.ntc.celsius[p]);
            k.ntc.ohms[p] = num(par::kSinkNtcT1 + 4 * p + 2, k.ntc.ohms[p]);
        }
        k.rv = num(par::kSinkRv, k.rv);
        k.vps = num(par::kSinkVps, k.vps);
        k.adcOffset = num(par::kSinkAdcOffset, k.adcOffset);
        k.adcGain = num(par::kSinkAdcGain, k.adcGain);
        k.offset = num(par::kSinkOffset, k.offset);
        k.gain = num(par::kSinkGain, k.gain);
        k.fixed = flag(par::kSinkMode, k.fixed);
        k.fixedTemperature = num(par::kSinkFixedTemperature, k.fixedTemperature);
        // The parameter switches the check off, so it is read inverted. Passing the inverted
        // default keeps the default when the parameter is missing.
        k.upperAdcError = !flag(par::kSinkUpperAdcErrorOff, !k.upperAdcError);
    }
    DeviceSettings& d = m.device;
    // Device-wide settings live on instance 1.
    d.generalMode = integer(par::kGeneralMode, 1, d.generalMode);
    // These two modes turn on only when the value is exactly 1.
    d.extendedTemperatureMode = integer(par::kDeviceTempMode, 1, 0) == 1;
    d.maxOutputCurrent = number(par::kMaxOutputCurrent, 1, d.maxOutputCurrent);
    d.wideInputRange = integer(par::kInputVoltageRange, 1, 0) == 1;
    d.autoResetDelay = number(par::kAutoResetDelay, 1, d.autoResetDelay);
    return m;
}

void SimDevice::advance(Clock::time_point now)
{
    // The settings are read again on every advance, so a written parameter takes effect at the
    // next step.
    model_.setSettings(readModelSettings());
    if (now - modelTime_ > kMaxCatchUp)
        modelTime_ = now - kMaxCatchUp;  // a long idle stretch: the model only lives its last hour
    const auto watchdog =
        std::chrono::milliseconds(static_cast<std::int64_t>(std::max(0.0, number(par::kWatchdogTimeout, 1, 0))) * 100);

    // Splits the span up to `now` into segments at each phase boundary: end of silence, end of
    // start-up, and the watchdog deadline. Each segment runs with the right operating state. The
    // loop ends only once modelTime_ reaches now, so advanceRecording must move it up to `end`.
    while (true) {
        // A restart completes at its exact due time, and the loop then carries on from there with
        // the start-up phase.
        if (silentUntil_ && modelTime_ >= *silentUntil_) {
            completeRestart(*silentUntil_);
            continue;
        }
        if (modelTime_ >= now)
            break;
        Clock::time_point end = now;
        bool operating = true;
        std::optional<Clock::time_point> deadline;
        if (silentUntil_) {
            end = std::min(end, *silentUntil_);
            operating = false;
        } else if (modelTime_ < startedAt_ + initTime_) {
            end = std::min(end, startedAt_ + initTime_);
            operating = false;
        } else if (watchdog.count() > 0 && lastRequest_ && *lastRequest_ + watchdog > modelTime_) {
            deadline = *lastRequest_ + watchdog;
            end = std::min(end, *deadline);
        }
        model_.setOperating(operating);
        advanceRecording(end);
        if (deadline && modelTime_ >= *deadline)
            model_.raiseError({183, 1, par::kWatchdogTimeout});  // nobody talked to the device in time
    }
    if (silentUntil_ && now >= *silentUntil_)
        completeRestart(*silentUntil_);
    // The operating state left in place is the one for `now`.
    model_.setOperating(!silentUntil_ && now >= startedAt_ + initTime_);
    // The lookup table runs on wall-clock `now`, not model time, and publishes into the 16-bit
    // store.
    lut_.advance(now, store16_);
    publish(now);
}

void SimDevice::completeRestart(Clock::time_point at)
{
    // Start-up is timed from the moment the restart completes.
    startedAt_ = at;
    silentUntil_.reset();
    ++bootCount_;
    lineSpeed_ = identity_.lineSpeed;
    // The watchdog waits for a new request after a restart.
    lastRequest_.reset();
    model_.restart();
    installFirmware();
}

void SimDevice::publishValue(std::uint32_t id, std::uint8_t instance, double value)
{
    // Values the device lacks are skipped silently.
    const Parameter* p = store32_.find(id, instance);
    if (!p)
        return;
    if (p->type == ParType::Float) {
        store32_.force(id, instance, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
        return;
    }
    // Rounded half away from zero, then held to the int32 range. For example, 2.5 is stored as 3
    // and -3e9 as INT32_MIN.
    const double clamped = std::clamp(std::round(value), -2147483648.0, 2147483647.0);
    store32_.force(id, instance, static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped)));
}

void SimDevice::publishTuning(Clock::time_point now)
{
    for (std::uint8_t inst : {1, 2}) {
        AutoTuneRun& run = tuning_[inst - 1u];
        const ChannelReadings r = model_.channel(inst - 1);
        // Each channel's tuning run is fed the current object temperature, target and proximity
        // width before its results are read.
        run.advance(now, r.objectTemperature, r.target, model_.settings().channels[inst - 1u].proximityWidth,
                    tuneTiming_);
        const auto putFloat = [&](std::uint32_t id, float v) {
            store16_.force(id, inst, std::bit_cast<std::uint32_t>(v));
        };
        const AutoTuneResults& t = run.results();
        const float values[] = {t.amplitude2a, t.amplitude2d,   t.ku, t.tu, t.fastKp, t.fastTi, t.fastTd,
                                t.rampSpeed,   t.proximityWidth};
        // The nine results go to consecutive identifiers starting at kValTuneFirstResult; for
        // example, rampSpeed goes to +7.
        for (std::uint32_t k = 0; k < std::size(values); ++k)
            putFloat(par::kValTuneFirstResult + k, values[k]);
        putFloat(par::kValTuneProgress, run.progress());
        putFloat(par::kValTuneSlowKp, t.slowKp);
        putFloat(par::kValTuneSlowTi, t.slowTi);
        putFloat(par::kValTuneDPartDamping, t.dPartDamping);
        store16_.force(par::kValTuneStatus, inst, static_cast<std::uint32_t>(run.status()));
    }
}

void SimDevice::publish(Clock::time_point now)
{
    // Tuning is published first, then each channel's readings and the device-wide readings.
    publishTuning(now);
    for (std::uint8_t inst : {1, 2}) {
        const ChannelReadings r = model_.channel(inst - 1);
        auto put = [&](std::uint32_t id, double v) { publishValue(id, inst, v); };
        put(par::kObjectTemperature, r.objectTemperature);
        put(par::kSinkTemperature, r.sinkTemperature);
        put(par::kObjectSensorTemperature, r.objectSensorTemperature);
        put(par::kSinkSensorTemperature, r.sinkSensorTemperature);
        put(par::kTargetMonitor, r.target);
        put(par::kNominalTemperature, r.nominal);
        put(par::kModelCurrent, r.modelCurrent);
        put(par::kOutputCurrent, r.current);
        put(par::kOutputVoltage, r.voltage);
        put(par::kPidLowerLimit, r.pidLowerLimit);
        put(par::kPidUpperLimit, r.pidUpperLimit);
        put(par::kControlVariable, r.controlVariable);
        put(par::kObjectAdcRaw, r.objectAdc);
        put(par::kObjectVoltage, r.objectVolts);
        put(par::kObjectResistance, r.objectOhms);
        put(par::kSinkAdcRaw, r.sinkAdc);
        put(par::kSinkResistance, r.sinkOhms);
        put(par::kObjectMinVoltage, r.objectMinVolts);
        put(par::kObjectMaxVoltage, r.objectMaxVolts);
        put(par::kObjectMinResistance, r.objectMinOhms);
        put(par::kObjectMaxResistance, r.objectMaxOhms);
        put(par::kObjectTempAtMinAdc, r.objectTempAtMinAdc);
        put(par::kObjectTempAtMaxAdc, r.objectTempAtMaxAdc);
        put(par::kSinkMinResistance, r.sinkMinOhms);
        put(par::kSinkMaxResistance, r.sinkMaxOhms);
        put(par::kSinkTempAtMinResistance, r.sinkTempAtMinOhms);
        put(par::kSinkTempAtMaxResistance, r.sinkTempAtMaxOhms);
        put(par::kDebugUA, r.uA);
        put(par::kDebugIA, r.iA);
        put(par::kDebugUB, r.uB);
        put(par::kDebugIB, r.iB);
        put(par::kRelativePwm, r.relativePwm);
        put(par::kSymmetryCorrection, r.symmetry);
        put(par::kAbsolutePwmA, r.absolutePwmA);
        put(par::kAbsolutePwmB, r.absolutePwmB);
        put(par::kFanCoolingPower, r.fanCoolingPower);
        put(par::kFanSpeed, r.fanSpeed);
        put(par::kControlPeriod, r.controlPeriod);
        put(par::kStabilityState, r.stability);
        put(par::kSelfCheckAvdd, r.selfCheckAvdd);
        put(par::kSelfCheckIrs, r.selfCheckIrs);
        put(par::kSelfCheckVref, r.selfCheckVref);
        const bool checking = now < selfCheckUntil_[inst - 1u];
        put(par::kSelfCheckRunning, checking ? 1 : 0);
        // Once the check time has passed, the trigger is cleared so it reads 0 again.
        if (!checking)
            store16_.force(par::kValSelfCheckTrigger, inst, 0);
    }
    // Sink inputs 3 and 4 have no sensor: an open input reads full scale.
    publishValue(par::kSinkAdcRaw, 3, kSinkAdcFull);
    publishValue(par::kSinkAdcRaw, 4, kSinkAdcFull);

    const DeviceReadings d = model_.device();
    publishValue(par::kDeviceTemperature, 1, d.deviceTemperature);
    publishValue(par::kInputVoltage, 1, d.inputVoltage);
    publishValue(par::kMediumSupply, 1, d.mediumSupply);
    publishValue(par::kSupply3V3, 1, d.supply3V3);
    publishValue(par::kOutputCurrentSum, 1, d.currentSum);
    publishValue(par::kDeviceTempModeCurrent, 1, d.maxOutputCurrent);
    publishValue(par::kDeviceTempModeLimit, 1, d.maxDeviceTemperature);
    publishValue(par::kMainCycleMax, 1, d.cycleMax);
    publishValue(par::kMainCycleAvg, 1, d.cycleAvg);
    const std::optional<ModelError>& error = model_.error();
    // With no error present, all three error values read 0.
    publishValue(par::kErrorNumber, 1, error ? error->number : 0);
    publishValue(par::kErrorInstance, 1, error ? error->instance : 0);
    publishValue(par::kErrorParameter, 1, error ? static_cast<std::int32_t>(error->parameter) : 0);
    // Reads 1 while a flash save is still pending after a write.
    publishValue(par::kFlashStatus, 1, now < flashBusyUntil_ ? 1 : 0);
    publishValue(par::kGpioInputStates, 1, gpioInputStates());
    publishValue(par::kSinkFilterReset, 1, 0);  // the device has consumed a written 1
}

// Pin levels: inputs read their pull resistor, outputs show their function's state.
std::uint32_t SimDevice::gpioInputStates() const
{
    std::uint32_t bits = 0;
    // Pin n sets bit n-1. For example, pin 3 high sets 4.
    for (std::uint8_t pin = 1; pin <= 8; ++pin) {
        const int hardware = static_cast<int>(number(par::kGpioHardware, pin, 0));
        const int function = static_cast<int>(number(par::kGpioFunction, pin, 0));
        const bool negative = number(par::kGpioLevel, pin, 0) == 1;
        // The channel is held to 1..2 and then made zero-based for the model.
        const int channel = std::clamp(static_cast<int>(number(par::kGpioChannel, pin, 1)), 1, 2) - 1;
        bool level = false;
        // Hardware codes up to 2 read their pull, and only code 1 reads high.
        if (hardware <= 2) {
            level = hardware == 1;  // weak pull-up
        } else {
            bool active = false;
            const int stability = model_.channel(channel).stability;
            switch (function) {
            case 2: active = !model_.error(); break;  // TEC OK
            case 3:
            case 7: active = stability == 2; break;                // Stable, Rmp/Stable
            case 8: active = model_.outputActive(channel); break;  // TEC Run
            default: break;
            }
            // Negative logic inverts the function's state.
            level = active != negative;
            if (hardware == 4 && level)
                level = false;  // open drain without pull-up floats low
        }
        if (level)
            bits |= 1u << (pin - 1);
    }
    return bits;
}

void SimDevice::onWritten(std::uint32_t id, std::uint8_t instance, std::uint32_t raw, Clock::time_point now)
{
    // Every write starts the flash-busy time unless saving to flash is switched off.
    if (number(par::kSaveToFlashOff, 1, 0) == 0)
        flashBusyUntil_ = now + flashBusyTime_;
    // Only instance 1 carries identity values.
    if (instance != 1)
        return;
    const auto value = static_cast<std::int32_t>(raw);
    switch (id) {
    case par::kDeviceAddress: identity_.address = static_cast<std::uint8_t>(value); break;
    case par::kSerialNumber: identity_.serialNumber = value; break;
    case par::kMinFirmwareVersion: identity_.minFirmwareVersion = value; break;
    case par::kDeviceType:
        identity_.deviceType = value;
        // Mirrored into the 16-bit store so both stores report the same identity.
        store16_.force(par::kValDeviceType, 1, static_cast<std::uint32_t>(value));
        break;
    case par::kHardwareVersion:
        identity_.hardwareVersion = value;
        store16_.force(par::kValHardwareVersion, 1, static_cast<std::uint32_t>(value));
        break;
    default: break;
    }
}

void SimDevice::onWritten16(std::uint32_t id, std::uint8_t instance, std::uint32_t value, Clock::time_point now)
{
    // Start and cancel are commands: they are reset to 0 at once and act only on a written 1.
    if ((id == par::kValTuneStart || id == par::kValTuneCancel) && (instance == 1 || instance == 2)) {
        AutoTuneRun& run = tuning_[instance - 1u];
        store16_.force(id, instance, 0);  // a command, not a setting
        if (value == 1 && id == par::kValTuneCancel)
            run.cancel();
        if (value == 1 && id == par::kValTuneStart) {
            const ChannelSettings& ch = model_.settings().channels[instance - 1u];
            // A start counts as running only when the output is active and control input is 2.
            const bool running = model_.outputActive(instance - 1) && ch.controlInput == 2;
            const Parameter* model = store16_.find(par::kValTuneModel, instance);
            run.start(running, model ? static_cast<int>(model->value) : 0, now);
        }
        // Published at once so a reader sees the new status without waiting for the next advance.
        publishTuning(now);
    }
    if (id == par::kValSelfCheckTrigger && value == 1 && (instance == 1 || instance == 2))
        selfCheckUntil_[instance - 1u] = now + kSelfCheckDuration;
    // Every 16-bit write reaches the lookup table, which acts only on its own identifiers and
    // instances.
    lut_.written(id, instance, value, now);
}

}  // namespace kelvix::sim
