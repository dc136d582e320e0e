#pragma once
// The physics and firmware behaviour behind the simulated controller's monitor values: two
// channels, each a Peltier element (or a heating resistor) between an object and a heat sink
// with a fan, driven by a current source that a PI(D) temperature controller or a static set
// value commands; plus the device's own temperature and supplies, and the supervision that
// latches an error number when a limit is crossed.
//
// Pure logic without a clock: the owner advances it by elapsed time. It steps in fixed
// increments of kStep and carries the remainder, so its course depends only on the total
// time and on when settings change, not on how often it is read. Measurement noise is a
// function of the seed, the step count and the signal, so readings are reproducible.

#include "Sensors.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace kelvix::sim {

// How a channel's object temperature is measured (the device's configuration of its ADC).
struct ObjectMeasurementSettings {
    SensorKind conversion = SensorKind::Pt100;  // how the firmware converts the reading
    bool voltageMeasurement = false;            // "Measurement Type": resistance or voltage
    int pgaGainCode = 3;                        // drop-down value: 1, 2, 4, ... 128, "1 or 8", "1 or 8 or 32"
    bool pgaBypass = false;
    double sourceAmps = 1.5e-3;  // excitation current of the selected current source
    double rs = 1500.0;          // reference resistor, Ω
    double rp = 0.0;             // parallel resistor, Ω (0: none)
    double adcOffset = 0.0;      // calibration, counts
    double adcGain = 1.0;
    NtcCurve ntc = NtcCurve::fromBeta(10000.0, 3950.0);
    VoltageSensor voltage{};
    double offset = 0.0;  // °C, applied after conversion
    double gain = 1.0;
};

struct SinkMeasurementSettings {
    NtcCurve ntc = NtcCurve::fromBeta(10000.0, 3950.0, {0.0, 25.0, 75.0});
    double rv = 5600.0;  // divider resistor, Ω
    double vps = 3.3;    // divider supply, V
    double adcOffset = 0.0;
    double adcGain = 1.0;
    double offset = 0.0;
    double gain = 1.0;
    bool fixed = false;  // "Fixed Value": report fixedTemperature instead of the measurement
    double fixedTemperature = 25.0;
    bool upperAdcError = true;
};

struct ChannelSettings {
    int outputEnable = 0;  // 0 static off, 1 static on, 2 live off/on (on), 3 HW enable (no pin: off)
    int controlInput = 2;  // 0 static current/voltage, 1 live current/voltage, 2 temperature controller
    double setCurrent = 0.0;
    double setVoltage = 0.0;
    double currentLimit = 2.0;
    double voltageLimit = 8.0;
    double currentErrorThreshold = 2.5;
    double voltageErrorThreshold = 9.0;
    double target = 25.0;
    double proximityWidth = 1.0;
    double coarseRamp = 1.0;  // °C/s; 0: the nominal temperature jumps to the target
    double kp = 10.0;         // %/°C
    double ti = 30.0;         // s; 0: no integral part
    double td = 0.0;          // s
    double dDamping = 0.5;    // 0..1, PT1 filter of the D part
    int modelization = 0;     // 0 Peltier full control, 1 heat only / cool only, 2 resistor heat only
    double peltierImax = 3.0;
    double peltierDtMax = 60.0;
    bool positiveCurrentHeats = false;
    double resistorOhms = 10.0;
    double resistorImax = 1.0;
    double coolHeatLower = 20.0;
    double coolHeatUpper = 30.0;
    double objectLowerLimit = -30.0;
    double objectUpperLimit = 100.0;
    double objectMaxRate = 10.0;
    double sinkLowerLimit = -20.0;
    double sinkUpperLimit = 80.0;
    double sinkMaxRate = 10.0;
    double stabilityDeviation = 0.1;
    double stabilityMinTime = 5.0;
    double stabilityMaxTime = 0.0;  // s; 0: no limit
    int controlSpeed = 0;           // 0 10 Hz, 1 80 Hz, 2 1 Hz
    bool fanEnabled = true;
    int fanSource = 0;  // 0 CH1 sink, 1 CH1 object, 2 CH2 sink, 3 CH2 object, 4 device
    double fanTarget = 30.0;
    double fanKp = 10.0;
    double fanTi = 60.0;
    double fanSpeedMin = 1000.0;  // rpm at 0 % cooling power
    double fanSpeedMax = 4000.0;  // rpm at 100 %
    ObjectMeasurementSettings object{};
    SinkMeasurementSettings sink{};
};

struct DeviceSettings {
    int generalMode = 0;  // 0 single, 1 parallel individual loads, 2 parallel common load
    bool extendedTemperatureMode = false;
    double maxOutputCurrent = 10.0;  // factory rating, A
    bool wideInputRange = false;     // input voltage range 38 V instead of 27 V
    double autoResetDelay = 0.0;     // s; 0: an error stays until the device restarts
};

struct ModelSettings {
    std::array<ChannelSettings, 2> channels{};
    DeviceSettings device{};
};

// What is outside the device: the room, the supply and the sensors actually wired.
struct Environment {
    double ambient = 20.0;
    double inputVoltage = 24.0;
    double adcSupply = 3.3;
    std::array<ObjectSensor, 2> objectSensors{};
    std::array<NtcCurve, 2> sinkSensors{NtcCurve::fromBeta(10000.0, 3950.0), NtcCurve::fromBeta(10000.0, 3950.0)};
};

struct ChannelReadings {
    double objectTemperature = 0, sinkTemperature = 0;
    double objectSensorTemperature = 0, sinkSensorTemperature = 0;
    double target = 0, nominal = 0;
    double current = 0, voltage = 0, controlVariable = 0, modelCurrent = 0;
    double pidLowerLimit = 0, pidUpperLimit = 0;
    std::int32_t objectAdc = 0;
    double objectVolts = 0, objectOhms = 0;
    std::int32_t sinkAdc = 0;
    double sinkOhms = 0;
    double objectMinOhms = 0, objectMaxOhms = 0, objectMinVolts = 0, objectMaxVolts = 0;
    double objectTempAtMinAdc = 0, objectTempAtMaxAdc = 0;
    double sinkMinOhms = 0, sinkMaxOhms = 0, sinkTempAtMinOhms = 0, sinkTempAtMaxOhms = 0;
    double uA = 0, iA = 0, uB = 0, iB = 0, relativePwm = 0, absolutePwmA = 0, absolutePwmB = 0, symmetry = 0;
    double fanCoolingPower = 0, fanSpeed = 0;
    double controlPeriod = 0.1;
    int stability = 0;  // 0 controller off, 1 settling, 2 stable
    double selfCheckAvdd = 0, selfCheckIrs = 0, selfCheckVref = 0;
};

struct DeviceReadings {
    double deviceTemperature = 0, inputVoltage = 0, mediumSupply = 0, supply3V3 = 0;
    double currentSum = 0, maxOutputCurrent = 0, maxDeviceTemperature = 0;
    std::int32_t cycleMax = 0, cycleAvg = 0;
};

struct ModelError {
    int number = 0;
    int instance = 0;
    std::uint32_t parameter = 0;  // the parameter whose value crossed its limit
};

// Measurement range limits of the ADCs, in counts.
inline constexpr std::int32_t kObjectAdcFull = 8388607;  // 23 bit
inline constexpr std::int32_t kObjectAdcLow = 500000;
inline constexpr std::int32_t kObjectAdcHigh = 8350000;
inline constexpr std::int32_t kSinkAdcFull = 4095;  // 12 bit
inline constexpr std::int32_t kSinkAdcLow = 40;
inline constexpr std::int32_t kSinkAdcHigh = 4050;

class ThermalModel {
public:
    static constexpr std::chrono::milliseconds kStep{10};

    explicit ThermalModel(std::uint64_t seed = 1, Environment environment = {});

    // Settings take effect from the next step on.
    void setSettings(const ModelSettings& settings) { settings_ = settings; }
    const ModelSettings& settings() const { return settings_; }
    void setEnvironment(const Environment& environment) { environment_ = environment; }
    const Environment& environment() const { return environment_; }
    void setSeed(std::uint64_t seed) { seed_ = seed; }

    // Outputs drive, and the supervision runs, only while the device is operating (not
    // while it starts up or restarts).
    void setOperating(bool operating) { operating_ = operating; }
    bool operating() const { return operating_; }

    void advance(std::chrono::nanoseconds elapsed);

    // A device restart: controllers and the error are cleared; temperatures go on.
    void restart();
    // Everything at ambient temperature, as after a long time without power; the step count
    // (and with it the noise sequence) starts again.
    void powerUp();

    ChannelReadings channel(int index) const;  // index 0 or 1
    DeviceReadings device() const;

    // The channel's enable setting asks for the output (parallel modes: channel 1's setting).
    bool outputRequested(int index) const;
    // The channel drives its output: requested, operating and no error.
    bool outputActive(int index) const;

    const std::optional<ModelError>& error() const { return error_; }
    void raiseError(const ModelError& error);
    void clearError()
    {
        error_.reset();
        errorAge_ = 0;
    }

    std::uint64_t steps() const { return steps_; }
    double seconds() const { return static_cast<double>(steps_) * kStepSeconds; }

private:
    static constexpr double kStepSeconds = 0.010;

    struct ChannelState {
        double objectTemp = 20.0;
        double sinkTemp = 20.0;
        double nominal = 20.0;
        double integral = 0;
        double derivative = 0;
        double lastMeasured = 0;
        double controlVariable = 0;  // %, positive heats
        double coolingCurrent = 0;   // A through the Peltier element, positive cools
        double current = 0;          // A at the output terminals
        double voltage = 0;          // V at the output terminals
        double pidLower = -100, pidUpper = 100;
        int controlCountdown = 0;
        bool wasControlling = false;
        double lastTarget = 0;
        double inWindowFor = 0;
        double settlingFor = 0;
        bool reachedStable = false;
        int stability = 0;
        double objectRate = 0, sinkRate = 0;
        double fanIntegral = 0, fanPower = 0, fanSpeed = 0;
    };

    struct ObjectChain {
        double physical = 0;  // sensor signal: Ω or V
        std::int32_t adc = 0;
        double ohms = 0, volts = 0;
        double sensorTemperature = 0;
        double temperature = 0;
    };
    struct SinkChain {
        double ohms = 0;
        std::int32_t adc = 0;
        double sensorTemperature = 0;
        double temperature = 0;
    };

    void step();
    void control(int index, bool active, double measured, double dt);
    void drive(int index, bool active);
    void plant(int index, double dt);
    void fan(int index, double dt);
    void track(int index, bool active, double measured, double dt);
    void supervise();
    bool temperatureControlled(int index) const;
    const ChannelSettings& driving(int index) const;

    ObjectChain measureObject(int index, double trueTemperature) const;
    SinkChain measureSink(int index, double trueTemperature) const;
    double pgaGain(const ObjectMeasurementSettings& m) const;
    double convertObject(const ObjectMeasurementSettings& m, double ohms, double volts) const;
    double inputVoltage() const;
    double mediumSupply() const;
    double maxDeviceTemperature() const;
    double deviceCurrentLimit() const;
    double noise(std::uint32_t signal) const;  // uniform in [-1, 1)

    ModelSettings settings_{};
    Environment environment_{};
    std::uint64_t seed_;
    bool operating_ = true;
    std::array<ChannelState, 2> channels_{};
    double deviceTemp_ = 26.0;
    std::optional<ModelError> error_;
    double errorAge_ = 0;
    std::uint64_t steps_ = 0;
    std::chrono::nanoseconds carry_{0};
};

}  // namespace kelvix::sim
