/*
 * Implements the sensor characteristics: an NTC beta curve fitted through three stored points,
 * platinum resistance by Callendar–Van Dusen with its inverse, and a linear voltage sensor.
 * ObjectSensor picks one by kind to give the raw signal a channel measures.
 */
#include "Sensors.h"

#include <algorithm>
#include <cmath>

namespace kelvix::sim {

namespace {

// Used whenever the outer points give no positive, finite beta.
constexpr double kFallbackBeta = 3950.0;
// A floor on resistances, so the logarithm and divisions never see zero or negative ohms.
constexpr double kMinOhms = 1e-6;

// IEC 60751 coefficients.
constexpr double kPtA = 3.9083e-3;
constexpr double kPtB = -5.775e-7;
constexpr double kPtC = -4.183e-12;

}  // namespace

double NtcCurve::beta() const
{
    const double inv1 = 1.0 / (celsius[0] + kKelvinOffset);
    const double inv3 = 1.0 / (celsius[2] + kKelvinOffset);
    if (ohms[0] <= 0 || ohms[2] <= 0 || inv1 == inv3)
        return kFallbackBeta;
    // ln(R1/R3)/(1/T1 − 1/T3), with temperatures in kelvin. The points made by fromBeta(10000,
    // 3950) give back exactly 3950.
    const double b = std::log(ohms[0] / ohms[2]) / (inv1 - inv3);
    return std::isfinite(b) && b > 0 ? b : kFallbackBeta;
}

double NtcCurve::resistanceAt(double t) const
{
    const double r2 = std::max(ohms[1], kMinOhms);
    // Anchored at the middle point, so resistanceAt(celsius[1]) returns ohms[1] whenever ohms[1]
    // is above the floor.
    return r2 * std::exp(beta() * (1.0 / (t + kKelvinOffset) - 1.0 / (celsius[1] + kKelvinOffset)));
}

double NtcCurve::temperatureAt(double r) const
{
    const double r2 = std::max(ohms[1], kMinOhms);
    // The exact inverse of resistanceAt, solved for 1/T.
    const double inv = 1.0 / (celsius[1] + kKelvinOffset) + std::log(std::max(r, kMinOhms) / r2) / beta();
    return 1.0 / inv - kKelvinOffset;
}

NtcCurve NtcCurve::fromBeta(double r25, double b, std::array<double, 3> points)
{
    NtcCurve curve;
    curve.celsius = points;
    for (std::size_t i = 0; i < 3; ++i)
        curve.ohms[i] = r25 * std::exp(b * (1.0 / (points[i] + kKelvinOffset) - 1.0 / (25.0 + kKelvinOffset)));
    return curve;
}

double platinumResistance(double r0, double t)
{
    double ratio = 1.0 + kPtA * t + kPtB * t * t;
    // The C term applies only below 0 °C.
    if (t < 0)
        ratio += kPtC * (t - 100.0) * t * t * t;
    return r0 * ratio;
}

double platinumTemperature(double r0, double r)
{
    if (r0 <= 0)
        return 0;
    const double ratio = r / r0;
    // The quadratic part solved exactly, then Newton steps for the cubic term below 0 °C.
    const double disc = kPtA * kPtA - 4.0 * kPtB * (1.0 - ratio);
    // kPtB is negative, so this root is the physical one. A negative discriminant falls back to
    // the linear estimate.
    double t = disc >= 0 ? (-kPtA + std::sqrt(disc)) / (2.0 * kPtB) : (ratio - 1.0) / kPtA;
    if (t < 0) {
        for (int i = 0; i < 8; ++i) {
            const double f = platinumResistance(r0, t) - r;
            // The derivative of platinumResistance with respect to t, including the cubic term's
            // C·(4t³ − 300t²).
            const double slope = r0 * (kPtA + 2 * kPtB * t + kPtC * (4 * t * t * t - 300 * t * t));
            if (slope == 0)
                break;
            t -= f / slope;
        }
    }
    return t;
}

double VoltageSensor::temperatureAt(double volts) const
{
    // A zero slope returns the reference temperature instead of dividing by zero.
    if (voltsPerDegree == 0)
        return referenceCelsius;
    return referenceCelsius + (volts - referenceVolts) / voltsPerDegree;
}

double ObjectSensor::signalAt(double t) const
{
    switch (kind) {
    case SensorKind::Ntc: return ntc.resistanceAt(t);
    case SensorKind::Pt100: return platinumResistance(100.0, t);
    case SensorKind::Pt1000: return platinumResistance(1000.0, t);
    case SensorKind::Voltage: return voltage.voltsAt(t);
    }
    // Reached only for a kind value outside the four enumerators.
    return 0;
}

}  // namespace kelvix::sim
