/*
 * Turns each catalogue row into a device parameter. isIntegerRow picks the type, byUnit gives
 * limits from the unit in the caption's last brackets, and refine then overrides limits or the
 * power-up value of identifiers the device treats specially. Drop-down rows take their limits from
 * the smallest and largest device value of the entries for the device's measurement chip instead.
 * catalogueParameters walks the catalogue once, merging rows of the same identifier and instance.
 * valueParameters and displayTexts list the 16-bit values and texts that do not come from the
 * catalogue.
 */
#include "CatalogueParameters.h"

#include "ParameterIds.h"
#include "ThermalModel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace kelvix::sim {

namespace {

using params::CatalogueRow;

// Limits and power-up value of one parameter, in device units. refine may change any of the three.
// Only drop-down rows get value clamped into [min, max] afterwards.
struct Range {
    double min = 0;
    double max = 0;
    double value = 0;
};

// Largest int32 as a double. It serves as an upper limit and, together with -kIntMax - 1, as the
// clamp range of toInt.
constexpr double kIntMax = static_cast<double>(INT32_MAX);

// The unit in the caption's last brackets: "Object Temperature [°C]" gives "°C".
std::string_view unitOf(std::string_view caption)
{
    // Searches backwards, so a caption with several bracket pairs yields its last one. Without a
    // ']', or without a '[' before it, the unit is empty, and byUnit then falls through to its
    // defaults: 0..65535 for integers, ±1000000 for floats.
    const auto close = caption.rfind(']');
    if (close == std::string_view::npos)
        return {};
    const auto open = caption.rfind('[', close);
    if (open == std::string_view::npos)
        return {};
    return caption.substr(open + 1, close - open - 1);
}

bool isIntegerRow(const CatalogueRow& row)
{
    if (row.isDropDown())
        return true;
    // A factor of 0 counts as no factor, so such a row is decided by its decimals. A factor such
    // as 0.1, 0.01 or -0.1 makes an integer whatever the decimals.
    if (row.factor != 0 && std::abs(row.factor) < 1)  // hundredths, tenths
        return true;
    return row.decimals == 0;
}

// Each unit has an integer range and a float range, because the same unit ("%", "s", "Ω") gets
// different limits depending on the type isIntegerRow chose. For example, "%" is 0..100 as an
// integer but -100..100 as a float. For °C and V, display-only rows get a wider range than
// settings: a display-only "°C" row gets -273.15..1000 with power-up 25, a setting gets -100..200.
Range byUnit(std::string_view unit, bool integer, bool displayOnly)
{
    if (integer) {
        if (unit == "us")
            return {0, 1000000, 0};
        if (unit == "Ω")
            return {0, 10000000, 0};
        if (unit == "%")
            return {0, 100, 0};
        if (unit == "rpm")
            return {0, 20000, 0};
        if (unit == "s")
            return {0, 86400, 0};
        if (unit == "ms")
            return {-1, 60000, 0};
        if (unit == "..")
            return {0, kIntMax, 0};
        return {0, 65535, 0};
    }
    if (unit == "°C")
        return displayOnly ? Range{-273.15, 1000, 25} : Range{-100, 200, 25};
    if (unit == "°C/s")
        return {0, 100, 10};
    if (unit == "°C/°C")
        return {-10, 10, 1};
    if (unit == "A")
        return {-20, 20, 0};
    if (unit == "V")
        return displayOnly ? Range{-30, 30, 0} : Range{0, 30, 0};
    if (unit == "%")
        return {-100, 100, 0};
    if (unit == "%/°C" || unit == "%/rpm")
        return {0, 1000, 0};
    if (unit == "s")
        return {0, 1000, 0};
    if (unit == "Ω")
        return {0, 10000000, 0};
    if (unit == "rpm")
        return {0, 20000, 0};
    if (unit == "V/°C")
        return {-1, 1, 0.01};
    if (unit == "Hz")
        return {0.001, 10, 0.1};  // the device reports the period in seconds
    if (unit == "uA")
        return {0, 0.01, 0};  // the device reports amperes
    if (unit == "..")
        return {0, 1, 0};
    return {-1000000, 1000000, 0};
}

// Limits and power-up values of parameters the device gives a meaning of their own.
void refine(std::uint32_t id, std::uint8_t instance, const DeviceIdentity& identity, Range& r)
{
    // A default-constructed ChannelSettings supplies the power-up values, so they match the
    // thermal model's defaults. obj and sink are references into it.
    const ChannelSettings ch{};
    const ObjectMeasurementSettings& obj = ch.object;
    const SinkMeasurementSettings& sink = ch.sink;
    const params::MeasurementChip chip = measurementChip(identity.deviceType, identity.hardwareVersion);
    // set replaces limits and value together. value keeps the limits from byUnit or from the
    // drop-down's entries and replaces only the power-up value.
    auto set = [&r](double min, double max, double value) { r = {min, max, value}; };
    auto value = [&r](double v) { r.value = v; };

    // NTC characteristics: temperature and resistance of three points.
    if (id >= par::kObjectNtcT1 && id <= par::kObjectNtcT1 + 10 && (id - par::kObjectNtcT1) % 2 == 0) {
        // The even offsets 0..10 from the first NTC identifier alternate temperature and
        // resistance of three points: offset d gives point d / 4, and it is a resistance when d /
        // 2 is odd. Example: offset 6 gives point 1, a resistance with limits 0..10000000. Offset
        // 8 gives point 2, a temperature, where only its power-up value changes.
        const auto point = (id - par::kObjectNtcT1) / 4;
        const bool isOhms = ((id - par::kObjectNtcT1) / 2) % 2 == 1;
        return isOhms ? set(0, 10000000, obj.ntc.ohms[point]) : value(obj.ntc.celsius[point]);
    }
    // The sink NTC identifiers use the same offset layout as the object ones.
    if (id >= par::kSinkNtcT1 && id <= par::kSinkNtcT1 + 10 && (id - par::kSinkNtcT1) % 2 == 0) {
        const auto point = (id - par::kSinkNtcT1) / 4;
        const bool isOhms = ((id - par::kSinkNtcT1) / 2) % 2 == 1;
        return isOhms ? set(0, 10000000, sink.ntc.ohms[point]) : value(sink.ntc.celsius[point]);
    }

    // An identifier not listed here leaves the range from byUnit or from the drop-down untouched.
    switch (id) {
    // identity
    case par::kFirmwareVersion: return set(0, 65535, identity.version);
    case par::kBuildNumber: return set(0, 65535, identity.build);
    case par::kMinFirmwareVersion: return set(0, 65535, identity.minFirmwareVersion);
    case par::kHardwareVersion: return set(0, 65535, identity.hardwareVersion);
    case par::kSerialNumber: return set(0, kIntMax, identity.serialNumber);
    case par::kDeviceType: return set(0, 65535, identity.deviceType);
    case par::kDeviceAddress: return set(0, 254, identity.address);
    case par::kMaxOutputCurrent: return set(0, 100, DeviceSettings{}.maxOutputCurrent);
    case par::kOutputPowerLimit: return set(0, 10000, 200);
    case 0x02020019: return set(0, 255, 0);             // rack terminal
    case 0x000300C0: return set(1200, 2000000, 57600);  // base baud rate
    case 0x010100E9:
    case 0x010100EA: return set(0, 1, 0);  // hardware test error enables
    case 0x000200AF:
        return set(-1, 60000, 1);  // output stage limit error delay, ms
    // monitor values the model feeds
    case par::kObjectAdcRaw: return set(0, kObjectAdcFull, 0);
    case par::kSinkAdcRaw: return set(0, kSinkAdcFull, kSinkAdcFull);
    case par::kErrorNumber: return set(0, 255, 0);
    case par::kErrorInstance: return set(0, 255, 0);
    case par::kMainCycleMax:
    case par::kMainCycleAvg: return set(0, 100000, 0);
    case par::kGpioInputStates: return set(0, 255, 0);
    case par::kSelfCheckRunning:
    case par::kSinkFilterReset: return set(0, 1, 0);
    case par::kInputVoltage:
    case par::kMediumSupply:
    case par::kSupply3V3: return set(0, 60, 0);
    case par::kOutputCurrentSum: return set(0, 40, 0);
    case par::kDeviceTempModeCurrent: return set(0, 100, 0);
    // output stage
    case par::kControlInput: return value(ch.controlInput);
    case par::kOutputEnable: return value(ch.outputEnable);
    case par::kCurrentLimit: return set(0, 20, ch.currentLimit);
    case par::kVoltageLimit: return value(ch.voltageLimit);
    case par::kCurrentErrorThreshold: return set(0, 20, ch.currentErrorThreshold);
    case par::kVoltageErrorThreshold: return value(ch.voltageErrorThreshold);
    case par::kSetCurrent: return value(ch.setCurrent);
    case par::kSetVoltage: return value(ch.setVoltage);
    // temperature controller
    case par::kTargetTemperature: return value(ch.target);
    case par::kProximityWidth: return set(0, 100, ch.proximityWidth);
    case par::kCoarseRamp: return value(ch.coarseRamp);
    case par::kKp: return value(ch.kp);
    case par::kTi: return value(ch.ti);
    case par::kTd: return value(ch.td);
    case par::kDPartDamping: return value(ch.dDamping);
    case par::kModelization: return value(ch.modelization);
    case par::kPeltierImax: return set(0, 20, ch.peltierImax);
    case par::kPeltierDtMax: return set(0, 200, ch.peltierDtMax);
    case par::kPolarity: return value(ch.positiveCurrentHeats ? 1 : 0);
    case par::kResistorResistance: return set(0, 1000, ch.resistorOhms);
    case par::kResistorImax: return set(0, 20, ch.resistorImax);
    case par::kCoolHeatLowerBoundary: return value(ch.coolHeatLower);
    case par::kCoolHeatUpperBoundary: return value(ch.coolHeatUpper);
    case par::kControlSpeed: return value(ch.controlSpeed);
    // object measurement and limits
    case par::kObjectOffset: return set(-50, 50, obj.offset);
    case par::kObjectGain: return value(obj.gain);
    case par::kObjectLowerLimit: return value(ch.objectLowerLimit);
    case par::kObjectUpperLimit: return value(ch.objectUpperLimit);
    case par::kObjectMaxRate: return value(ch.objectMaxRate);
    case par::kStabilityDeviation: return set(0, 100, ch.stabilityDeviation);
    case par::kStabilityMinTime: return value(ch.stabilityMinTime);
    case par::kStabilityMaxTime: return set(0, 100000, ch.stabilityMaxTime);
    case par::kPgaGain: return value(obj.pgaGainCode);
    case par::kPgaBypass: return value(obj.pgaBypass ? 1 : 0);
    case par::kCurrentSource: return value(chip == params::MeasurementChip::Ads1247 ? 6 : 7);  // 1000 / 1500 uA
    case par::kMeasurementType: return value(obj.voltageMeasurement ? 1 : 0);
    case par::kSensorType: return value(static_cast<int>(obj.conversion));
    case par::kObjectRs: return value(obj.rs);
    case par::kObjectRp: return value(obj.rp);
    case par::kObjectAdcOffset: return value(obj.adcOffset);
    case par::kObjectAdcGain: return set(-10, 10, obj.adcGain);
    case par::kVoltRefTemperature: return value(obj.voltage.referenceCelsius);
    case par::kVoltRefVoltage: return value(obj.voltage.referenceVolts);
    case par::kVoltSlope: return value(obj.voltage.voltsPerDegree);
    // sink measurement and limits
    case par::kSinkOffset: return set(-50, 50, sink.offset);
    case par::kSinkGain: return value(sink.gain);
    case par::kSinkLowerLimit: return value(ch.sinkLowerLimit);
    case par::kSinkUpperLimit: return value(ch.sinkUpperLimit);
    case par::kSinkMaxRate: return value(ch.sinkMaxRate);
    case par::kSinkMode: return value(sink.fixed ? 1 : 0);
    case par::kSinkFixedTemperature: return value(sink.fixedTemperature);
    case par::kSinkUpperAdcErrorOff: return value(sink.upperAdcError ? 0 : 1);
    case par::kSinkRv: return value(sink.rv);
    case par::kSinkVps: {
        // Device type 7390, and 7370 from hardware version 300 on, power up with 3.0. Every other
        // type keeps the sink default.
        const bool vps3 =
            identity.deviceType == 7390 || (identity.deviceType == 7370 && identity.hardwareVersion >= 300);
        return value(vps3 ? 3.0 : sink.vps);
    }
    case par::kSinkAdcOffset: return value(sink.adcOffset);
    case par::kSinkAdcGain: return set(-10, 10, sink.adcGain);
    // fans
    case par::kFanEnable: return value(ch.fanEnabled ? 1 : 0);
    case par::kFanSource: return value(instance == 2 ? 2 : ch.fanSource);  // each channel its own sink
    case par::kFanTarget: return value(ch.fanTarget);
    case par::kFanKp: return value(ch.fanKp);
    case par::kFanTi: return value(ch.fanTi);
    case par::kFanSpeedMin: return value(ch.fanSpeedMin);
    case par::kFanSpeedMax: return value(ch.fanSpeedMax);
    case 0x000200DD: return value(500);   // fan min speed start, rpm
    case 0x000200DF: return value(300);   // fan min speed stop, rpm
    case 0x00020097: return value(0.05);  // fan speed controller Kp, %/rpm
    case 0x00020099:
        return value(1.0);  // fan speed controller Ti, s
    // GPIO target buttons, pump, alternative targets
    case 0x000200A4: return value(10);
    case 0x000200A6: return value(40);
    case 0x000200A8: return set(0, 100, 1);
    case 0x000200B3: return value(30);
    case 0x000200B5: return value(25);
    case 0x000200CB: return value(20);
    case 0x000200CD: return value(25);
    case 0x000200CF: return value(30);
    case par::kGpioChannel: return value(1);
    default: break;
    }
}

// Clamps to the int32 range before rounding, so the rounded value always fits the cast. llround
// rounds halves away from zero. Example: 1e10 becomes 2147483647, -0.5 becomes -1, 2.5 becomes 3.
std::int32_t toInt(double v)
{
    return static_cast<std::int32_t>(std::llround(std::clamp(v, -kIntMax - 1, kIntMax)));
}

}  // namespace

// Falls back only when the chip's list is empty and the row's list depends on the chip. A row
// without runtime entries returns its own list as is, even when it is empty. When both lists have
// the same length, the Ads1247 list is taken.
std::span<const params::DropDownEntry> dropDownEntries(const CatalogueRow& row, params::MeasurementChip chip)
{
    auto entries = params::entriesFor(row, chip);
    if (!entries.empty() || !row.hasRuntimeEntries())
        return entries;
    // Unknown chip: the longer of the two lists.
    auto a = params::entriesFor(row, params::MeasurementChip::Ads1247);
    auto b = params::entriesFor(row, params::MeasurementChip::Ads1220);
    return a.size() >= b.size() ? a : b;
}

// Unlisted device types give Unknown, which makes dropDownEntries fall back to the longer list.
// Type 7370 switches chip at hardware version 300: version 299 gives Ads1247, version 300 gives
// Ads1220.
params::MeasurementChip measurementChip(std::int32_t deviceType, std::int32_t hardwareVersion)
{
    switch (deviceType) {
    case 7310:
    case 7330:
    case 7350:
    case 7380: return params::MeasurementChip::Ads1247;
    case 7370: return hardwareVersion < 300 ? params::MeasurementChip::Ads1247 : params::MeasurementChip::Ads1220;
    case 7320:
    case 7390: return params::MeasurementChip::Ads1220;
    default: return params::MeasurementChip::Unknown;
    }
}

Parameter parameterFor(const CatalogueRow& row, const DeviceIdentity& identity)
{
    const bool integer = isIntegerRow(row);
    Range r;
    if (row.isDropDown()) {
        const auto entries = dropDownEntries(row, measurementChip(identity.deviceType, identity.hardwareVersion));
        // A drop-down without entries becomes a fixed 0..0 parameter.
        if (entries.empty()) {
            r = {0, 0, 0};
        } else {
            const auto [lo, hi] = std::minmax_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                return a.deviceValue < b.deviceValue;
            });
            // The power-up value starts as the smallest entry. refine may replace it, and the
            // clamp below pulls any such value back into the entry range: a refined value 7 with
            // entries 0..6 becomes 6.
            r = {static_cast<double>(lo->deviceValue), static_cast<double>(hi->deviceValue),
                 static_cast<double>(lo->deviceValue)};
        }
        refine(row.identifier, row.instance, identity, r);
        r.value = std::clamp(r.value, r.min, r.max);
    } else {
        // Numeric rows are not clamped after refine, so their power-up value is stored exactly as
        // refine or byUnit gives it.
        r = byUnit(unitOf(row.caption), integer, row.displayOnly());
        refine(row.identifier, row.instance, identity, r);
    }
    const bool writable = !row.displayOnly() || row.identifier == par::kSinkFilterReset;
    // Integer rows pass all three numbers through toInt. Float rows narrow them to float, so a
    // double such as -273.15 is stored at float precision.
    if (integer)
        return intParameter(row.identifier, row.instance, toInt(r.min), toInt(r.max), toInt(r.value), writable);
    return floatParameter(row.identifier, row.instance, static_cast<float>(r.min), static_cast<float>(r.max),
                          static_cast<float>(r.value), writable);
}

std::vector<Parameter> catalogueParameters(const DeviceIdentity& identity)
{
    std::vector<Parameter> out;
    // Maps each packed (identifier, instance) to its first row's position, so out keeps the order
    // of first use.
    std::map<std::uint64_t, std::size_t> index;  // (identifier, instance) -> position in out
    for (const CatalogueRow& row : params::catalogue()) {
        if (row.isText())
            continue;
        // The instance takes the low 8 bits and the identifier the bits above, so distinct pairs
        // never share a key. Example: identifier 0x000200A4 with instance 2 gives 0x000200A402.
        const std::uint64_t key = (std::uint64_t{row.identifier} << 8) | row.instance;
        const Parameter p = parameterFor(row, identity);
        // A later row with the same key changes only writable. Type, limits and power-up value
        // stay those of the first row, although parameterFor is still computed for the later row.
        const auto [it, added] = index.emplace(key, out.size());
        if (added)
            out.push_back(p);
        else
            out[it->second].writable = out[it->second].writable || p.writable;  // one row with an input suffices
    }
    // Added after the catalogue rows and outside the index: flash status for instance 1, and a
    // stability state of 0..2 for channels 1 and 2, all read-only.
    out.push_back(intParameter(par::kFlashStatus, 1, 0, 1, 0, false));
    for (std::uint8_t ch : {1, 2})
        out.push_back(intParameter(par::kStabilityState, ch, 0, 2, 0, false));
    return out;
}

std::vector<Parameter> valueParameters(const DeviceIdentity& identity)
{
    std::vector<Parameter> out{
        intParameter(par::kValDeviceType, 1, 0, 65535, identity.deviceType, false),
        intParameter(par::kValHardwareVersion, 1, 0, 65535, identity.hardwareVersion, false),
        intParameter(par::kValSelfCheckTrigger, 1, 0, 1, 0),
        intParameter(par::kValSelfCheckTrigger, 2, 0, 1, 0),
    };
    constexpr float kHuge = 1e9f;
    // Both instances get the same set: three 0..1 integer triggers, read-only floats limited to
    // ±1e9 for results and progress, and a read-only status of 0..255.
    for (std::uint8_t inst : {1, 2}) {
        out.push_back(intParameter(par::kValTuneStart, inst, 0, 1, 0));
        out.push_back(intParameter(par::kValTuneCancel, inst, 0, 1, 0));
        out.push_back(intParameter(par::kValTuneModel, inst, 0, 1, 0));
        // Nine result identifiers per instance, from kValTuneFirstResult through
        // kValTuneFirstResult + 8 inclusive.
        for (std::uint32_t id = par::kValTuneFirstResult; id <= par::kValTuneFirstResult + 8; ++id)
            out.push_back(floatParameter(id, inst, -kHuge, kHuge, 0, false));
        out.push_back(intParameter(par::kValTuneStatus, inst, 0, 255, 0, false));
        for (std::uint32_t id :
             {par::kValTuneProgress, par::kValTuneSlowKp, par::kValTuneSlowTi, par::kValTuneDPartDamping})
            out.push_back(floatParameter(id, inst, -kHuge, kHuge, 0, false));
    }
    return out;
}

std::vector<DisplayText> displayTexts()
{
    // Line 1 and 2 show the object temperatures; the alternative texts the error.
    return {
        {par::kValDisplayDefaultText, 1,
         "CH1 {1000;1;2;6}\xB0"
         "C"},
        {par::kValDisplayAlternativeText, 1, "{ERRMSG}"},
        {par::kValDisplayStartupText, 1, "Kelvix"},
        {par::kValDisplayDefaultText, 2,
         "CH2 {1000;2;2;6}\xB0"
         "C"},
        {par::kValDisplayAlternativeText, 2, "{ERRINF}"},
        {par::kValDisplayStartupText, 2, "Starting..."},
        {par::kValDisplayDefaultText, 3, ""},
        {par::kValDisplayAlternativeText, 3, ""},
        {par::kValDisplayStartupText, 3, ""},
        {par::kValDisplayDefaultText, 4, ""},
        {par::kValDisplayAlternativeText, 4, ""},
        {par::kValDisplayStartupText, 4, ""},
    };
}

}  // namespace kelvix::sim
