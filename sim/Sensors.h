#pragma once
// Temperature sensors as the simulated controller sees them: resistance (or voltage) of a
// sensor at a temperature, and the conversion back that the device's firmware applies with
// its configured characteristic. Pure functions, temperatures in °C.

#include <array>
#include <cstdint>

namespace kelvix::sim {

enum class SensorKind : std::uint8_t { Ntc = 0, Pt100 = 1, Pt1000 = 2, Voltage = 3 };

inline constexpr double kKelvinOffset = 273.15;

// An NTC characteristic given by three points (temperature, resistance), lowest temperature
// first, as the device stores it. Between and beyond the points the device uses the beta
// curve through the outer points, anchored at the middle one.
struct NtcCurve {
    std::array<double, 3> celsius{-10.0, 25.0, 75.0};
    std::array<double, 3> ohms{0, 10000.0, 0};

    double beta() const;
    double resistanceAt(double celsius) const;
    double temperatureAt(double ohms) const;

    // The points of an NTC with resistance r25 at 25 °C and the given beta value.
    static NtcCurve fromBeta(double r25, double beta, std::array<double, 3> celsius = {-10.0, 25.0, 75.0});
};

// Platinum resistance thermometer with r0 ohms at 0 °C (Callendar–Van Dusen, IEC 60751).
double platinumResistance(double r0, double celsius);
double platinumTemperature(double r0, double ohms);

// A linear voltage sensor: referenceVolts at referenceCelsius, slope in V/°C.
struct VoltageSensor {
    double referenceCelsius = 25.0;
    double referenceVolts = 1.0;
    double voltsPerDegree = 0.01;

    double voltsAt(double celsius) const { return referenceVolts + voltsPerDegree * (celsius - referenceCelsius); }
    double temperatureAt(double volts) const;
};

// The sensor physically wired to a channel's object input, with its true characteristic.
struct ObjectSensor {
    SensorKind kind = SensorKind::Pt100;
    NtcCurve ntc = NtcCurve::fromBeta(10000.0, 3950.0);
    VoltageSensor voltage{};

    // Resistance in Ω (resistive sensors) or output voltage in V (voltage sensor).
    double signalAt(double celsius) const;
};

}  // namespace kelvix::sim
