// The measurement chain of the thermal model (sensor, ADC, the firmware's conversion back to a
// temperature) and the readings the device publishes.

#include "ThermalModel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvix::sim {

namespace {

constexpr double kObjectScale = 8388608.0;   // 2^23 counts per full-scale ratio
constexpr double kVoltageReference = 2.048;  // internal reference for voltage measurements
constexpr double kOpenOhms = 1e9;

// Noise amplitudes of the published values.
constexpr double kObjectNoise = 0.003;   // °C
constexpr double kSinkNoise = 0.01;      // °C
constexpr double kCurrentNoise = 0.001;  // A
constexpr double kVoltageNoise = 0.002;  // V

// Signal numbers for the noise generator (per channel: + 16 * channel index).
enum Signal : std::uint32_t {
    // Per-channel signals are offset by 16 per channel through sig(). Device-wide signals start at
    // 100 and take no offset, so the two sets never share a number.
    kSigObject = 1,
    kSigSink,
    kSigCurrent,
    kSigVoltage,
    kSigFan,
    kSigAvdd,
    kSigIrs,
    kSigDeviceTemp = 100,
    kSigInput,
    kSigMedium,
    kSig3V3,
    kSigCycleMax,
    kSigCycleAvg,
};

// Example: sig(kSigSink, 1) = 2 + 16 = 18, while channel 0's sink uses 2.
std::uint32_t sig(Signal s, int index)
{
    return static_cast<std::uint32_t>(s) + 16u * static_cast<std::uint32_t>(index);
}

// Gains the PGA may use: one fixed gain, or the ranges an automatic setting switches between
// (ascending).
struct Gains {
    // Up to three gains. Only the first count entries are used, and the default is a single gain
    // of 1.0 (PGA bypassed).
    std::array<double, 3> values{1.0, 1.0, 1.0};
    std::size_t count = 1;
    double lowest() const { return values[0]; }
    double highest() const { return values[count - 1]; }
};

Gains gains(const ObjectMeasurementSettings& m)
{
    if (m.pgaBypass)
        return {};
    if (m.pgaGainCode == 8)
        return {{1.0, 8.0, 0.0}, 2};
    if (m.pgaGainCode == 9)
        return {{1.0, 8.0, 32.0}, 3};
    return {{static_cast<double>(1 << std::clamp(m.pgaGainCode, 0, 7)), 0.0, 0.0}, 1};
}

// The largest gain that keeps the signal inside the ADC's range.
double chooseGain(const Gains& g, double ratio)
{
    // The lowest gain is kept even if it overdrives the ADC. Because the values ascend, the last
    // one that keeps the signal below 0.99 wins. Example: ratio 0.05 with {1, 8, 32} gives 0.4 at
    // gain 8 (accepted) and 1.6 at gain 32 (rejected), so the result is 8.
    double chosen = g.lowest();
    for (std::size_t i = 1; i < g.count; ++i) {
        if (ratio * g.values[i] < 0.99)
            chosen = g.values[i];
    }
    return chosen;
}

std::int32_t counts(double value, std::int32_t full)
{
    // NaN fails value > 0 and gives 0. +inf gives full and -inf gives 0. Finite values are rounded
    // and clamped to [0, full].
    if (!std::isfinite(value))
        return value > 0 ? full : 0;
    return static_cast<std::int32_t>(std::clamp(std::lround(value), 0L, static_cast<long>(full)));
}

// Undoes effective = r·rp/(r+rp) to get r = eff·rp/(rp−eff). Example: effective 500 with rp 1000
// gives 1000 Ω. If the effective value is at least rp, no finite r exists and the result is open.
// An rp of zero or less means there is no parallel resistor.
double parallelRemoved(double effective, double rp)
{
    if (rp <= 0)
        return effective;
    return rp - effective > 0 ? effective * rp / (rp - effective) : kOpenOhms;
}

// Inverts the divider counts/full = r/(r+rv), so r = counts·rv/(full−counts). At or beyond either
// end of the ADC, the result is pinned to 0 Ω or open.
double sinkOhmsAt(double adcCounts, double rv)
{
    if (adcCounts <= 0)
        return 0;
    if (adcCounts >= kSinkAdcFull)
        return kOpenOhms;
    return adcCounts * rv / (kSinkAdcFull - adcCounts);
}

}  // namespace

// Uses the configured conversion, not the simulated sensor's kind, so a mismatch between the two
// shows up as a wrong temperature. An unknown kind gives 0.
double ThermalModel::convertObject(const ObjectMeasurementSettings& m, double ohms, double volts) const
{
    switch (m.conversion) {
    case SensorKind::Ntc: return m.ntc.temperatureAt(ohms);
    case SensorKind::Pt100: return platinumTemperature(100.0, ohms);
    case SensorKind::Pt1000: return platinumTemperature(1000.0, ohms);
    case SensorKind::Voltage: return m.voltage.temperatureAt(volts);
    }
    return 0;
}

ThermalModel::ObjectChain ThermalModel::measureObject(int index, double trueTemperature) const
{
    const ObjectMeasurementSettings& m = settings_.channels[static_cast<std::size_t>(index)].object;
    const ObjectSensor& sensor = environment_.objectSensors[static_cast<std::size_t>(index)];
    ObjectChain o;
    o.physical = sensor.signalAt(trueTemperature);
    const auto candidates = gains(m);
    if (!m.voltageMeasurement) {
        // Ratiometric: the excitation current through the sensor and through Rs.
        const double r = sensor.kind == SensorKind::Voltage ? kOpenOhms : o.physical;
        const double effective = m.rp > 0 ? r * m.rp / (r + m.rp) : r;
        // Without a series resistor or an excitation current the ratio is 0, so the ADC reads 0
        // counts.
        const double ratio = (m.rs > 0 && m.sourceAmps > 0) ? effective / m.rs : 0.0;
        const double g = chooseGain(candidates, ratio);
        o.adc = counts(ratio * g * kObjectScale, kObjectAdcFull);
        // The firmware's ADC calibration is applied to the counts before converting back and
        // dividing by the chosen gain. Any offset or gain error therefore carries into ohms, volts
        // and temperature.
        const double calibrated = (o.adc - m.adcOffset) * m.adcGain;
        const double measuredEffective = calibrated / kObjectScale * m.rs / g;
        o.ohms = parallelRemoved(measuredEffective, m.rp);
        o.volts = m.sourceAmps * measuredEffective;
    } else {
        // A resistive sensor's voltage is its resistance times the excitation current.
        const double v = sensor.kind == SensorKind::Voltage ? o.physical : o.physical * m.sourceAmps;
        const double ratio = v / kVoltageReference;
        const double g = chooseGain(candidates, ratio);
        o.adc = counts(ratio * g * kObjectScale, kObjectAdcFull);
        const double calibrated = (o.adc - m.adcOffset) * m.adcGain;
        o.volts = calibrated / kObjectScale * kVoltageReference / g;
        o.ohms = m.sourceAmps > 0 ? o.volts / m.sourceAmps : 0.0;
    }
    o.sensorTemperature = convertObject(m, o.ohms, o.volts);
    // The user offset and gain act on the temperature after conversion.
    o.temperature = m.offset + m.gain * o.sensorTemperature;
    return o;
}

ThermalModel::SinkChain ThermalModel::measureSink(int index, double trueTemperature) const
{
    const SinkMeasurementSettings& m = settings_.channels[static_cast<std::size_t>(index)].sink;
    SinkChain k;
    const double r = environment_.sinkSensors[static_cast<std::size_t>(index)].resistanceAt(trueTemperature);
    // Without rv the ratio is 1. The ADC then reads full scale and sinkOhmsAt returns open.
    const double ratio = m.rv > 0 ? r / (r + m.rv) : 1.0;  // divider from Vps; the ADC runs from Vps too
    k.adc = counts(ratio * kSinkAdcFull, kSinkAdcFull);
    k.ohms = sinkOhmsAt((k.adc - m.adcOffset) * m.adcGain, m.rv);
    k.sensorTemperature = m.ntc.temperatureAt(k.ohms);
    // A fixed sink still computes adc and ohms, but supervise ignores the ADC checks for it.
    k.temperature = m.fixed ? m.fixedTemperature : m.offset + m.gain * k.sensorTemperature;
    return k;
}

ChannelReadings ThermalModel::channel(int index) const
{
    const auto i = static_cast<std::size_t>(index);
    const ChannelState& c = channels_[i];
    const ChannelSettings& s = settings_.channels[i];
    ChannelReadings r;

    // Noise is added to the true temperature before the chain, so it passes through the ADC
    // quantisation and the conversion.
    const ObjectChain object = measureObject(index, c.objectTemp + kObjectNoise * noise(sig(kSigObject, index)));
    r.objectTemperature = object.temperature;
    r.objectSensorTemperature = object.sensorTemperature;
    r.objectAdc = object.adc;
    r.objectOhms = object.ohms;
    r.objectVolts = object.volts;
    const SinkChain sink = measureSink(index, c.sinkTemp + kSinkNoise * noise(sig(kSigSink, index)));
    r.sinkTemperature = sink.temperature;
    r.sinkSensorTemperature = sink.sensorTemperature;
    r.sinkAdc = sink.adc;
    r.sinkOhms = sink.ohms;

    r.target = s.target;
    r.nominal = c.nominal;
    // The electrical values are filled only while the output is active, so an idle channel keeps
    // their defaults.
    const bool active = outputActive(index);
    if (active) {
        r.current = c.current + kCurrentNoise * noise(sig(kSigCurrent, index));
        r.voltage = c.voltage + kVoltageNoise * noise(sig(kSigVoltage, index));
        const double vin = inputVoltage();
        // The output voltage is split around half the input. Example: vin 24 and voltage 6 give uA
        // 15, uB 9 and relativePwm 25 %, so the absolute PWMs are 62.5 % and 37.5 %.
        r.uA = vin / 2 + r.voltage / 2;
        r.uB = vin / 2 - r.voltage / 2;
        r.iA = r.current;
        r.iB = -r.current;
        r.relativePwm = vin > 0 ? r.voltage / vin * 100.0 : 0;
        r.absolutePwmA = 50.0 + r.relativePwm / 2;
        r.absolutePwmB = 50.0 - r.relativePwm / 2;
        // The symmetry noise uses signal index + 2 (35 or 51 for current), which no per-channel
        // signal of channel 0 or 1 reaches.
        if (settings_.device.generalMode == 2)
            r.symmetry = 0.05 * noise(sig(kSigCurrent, index + 2));
    }
    r.controlVariable = c.controlVariable;
    const ChannelSettings& command = driving(index);
    // With temperature control, the expected current is the control variable's percentage of the
    // channel current limit. Otherwise it is the commanded set current of the driving channel.
    r.modelCurrent = !active                        ? 0.0
                     : temperatureControlled(index) ? c.controlVariable / 100.0 * s.currentLimit
                                                    : command.setCurrent;
    r.pidLowerLimit = c.pidLower;
    r.pidUpperLimit = c.pidUpper;

    // Measurement range of the object input: the resistances (or voltages) at the ADC's
    // safety margins, and the temperatures the configured conversion makes of them.
    const ObjectMeasurementSettings& m = s.object;
    const auto candidates = gains(m);
    const double gMin = candidates.lowest();
    const double gMax = candidates.highest();
    // The ADC safety margins as fractions of full scale. The smallest measurable value uses the
    // highest gain and the largest uses the lowest gain.
    const double low = kObjectAdcLow / kObjectScale;
    const double high = kObjectAdcHigh / kObjectScale;
    if (!m.voltageMeasurement) {
        const double effMin = low * m.rs / gMax;
        const double effMax = high * m.rs / gMin;
        r.objectMinOhms = parallelRemoved(effMin, m.rp);
        r.objectMaxOhms = parallelRemoved(effMax, m.rp);
        r.objectMinVolts = m.sourceAmps * effMin;
        r.objectMaxVolts = m.sourceAmps * effMax;
    } else {
        r.objectMinVolts = low * kVoltageReference / gMax;
        r.objectMaxVolts = high * kVoltageReference / gMin;
    }
    r.objectTempAtMinAdc = convertObject(m, r.objectMinOhms, r.objectMinVolts);
    r.objectTempAtMaxAdc = convertObject(m, r.objectMaxOhms, r.objectMaxVolts);
    // The sink range comes from the same divider inversion at the sink ADC margins.
    r.sinkMinOhms = sinkOhmsAt(kSinkAdcLow, s.sink.rv);
    r.sinkMaxOhms = sinkOhmsAt(kSinkAdcHigh, s.sink.rv);
    r.sinkTempAtMinOhms = s.sink.ntc.temperatureAt(r.sinkMinOhms);
    r.sinkTempAtMaxOhms = s.sink.ntc.temperatureAt(r.sinkMaxOhms);

    r.fanCoolingPower = c.fanPower;
    // The speed reading gets noise only once the fan is turning above 1, and it never goes
    // negative.
    r.fanSpeed = c.fanSpeed > 1.0 ? std::max(0.0, c.fanSpeed + 5.0 * noise(sig(kSigFan, index))) : 0.0;
    // Speed code 1 gives 1/80 s, code 2 gives 1 s, and anything else gives 0.1 s.
    r.controlPeriod = s.controlSpeed == 1 ? 1.0 / 80.0 : s.controlSpeed == 2 ? 1.0 : 0.1;
    r.stability = c.stability;
    r.selfCheckAvdd = environment_.adcSupply + 0.002 * noise(sig(kSigAvdd, index));
    r.selfCheckIrs = m.sourceAmps * (1.0 + 0.001 * noise(sig(kSigIrs, index)));
    // The self-check reference voltage is the noisy excitation current across Rs.
    r.selfCheckVref = r.selfCheckIrs * m.rs;
    return r;
}

DeviceReadings ThermalModel::device() const
{
    DeviceReadings d;
    d.deviceTemperature = deviceTemp_ + 0.05 * noise(kSigDeviceTemp);
    d.inputVoltage = inputVoltage() + 0.01 * noise(kSigInput);
    d.mediumSupply = mediumSupply() + 0.005 * noise(kSigMedium);
    // The 3.3 V rail sags with the input below 4.3 V, for example 3.0 V at 4.0 V input.
    d.supply3V3 = std::min(3.3, inputVoltage() - 1.0) + 0.002 * noise(kSig3V3);
    d.currentSum = std::abs(channels_[0].current) + std::abs(channels_[1].current);
    d.maxOutputCurrent = deviceCurrentLimit();
    d.maxDeviceTemperature = maxDeviceTemperature();
    // Example: a noise value of 0.5 gives lround(7.5) = 8, so cycleMax is 188.
    d.cycleMax = 180 + static_cast<std::int32_t>(std::lround(15 * noise(kSigCycleMax)));
    d.cycleAvg = 95 + static_cast<std::int32_t>(std::lround(3 * noise(kSigCycleAvg)));
    return d;
}

}  // namespace kelvix::sim
