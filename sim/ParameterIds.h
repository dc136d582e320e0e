/*
 * Each constant is a bare identifier; a value is picked out by pairing it with an instance number,
 * so a per-channel identifier serves channels 1 and 2 and a GPIO identifier serves pins 1 to 8.
 * The constants are grouped by role, not sorted by value. Device-wide identifiers use instance 1.
 * The 16-bit identifiers at the end are held in the same 32-bit type as the rest.
 */
#pragma once
// Identifiers of the parameters that the simulated controller's own logic reads or feeds:
// settings that drive the thermal model, the values the model publishes, identity values
// and a few device services. The full set the device serves comes from the catalogue
// (CatalogueParameters.h); these are only the ones the device gives a meaning.

#include <cstdint>

namespace kelvix::sim::par {

// --- identity and versions ---
inline constexpr std::uint32_t kHardwareVersion = 0x02010000;  // hundredths
inline constexpr std::uint32_t kSerialNumber = 0x02010001;
inline constexpr std::uint32_t kDeviceType = 0x02010002;
inline constexpr std::uint32_t kOutputPowerLimit = 0x02010003;
inline constexpr std::uint32_t kInputVoltageRange = 0x02010004;  // 0 = 27 V, 1 = 38 V
inline constexpr std::uint32_t kMinFirmwareVersion = 0x02010005;
inline constexpr std::uint32_t kMaxOutputCurrent = 0x02010006;
// The firmware version and the build number share the 0x0101 prefix of the device-wide monitor
// values, not the 0x0201 prefix of the identity values above.
inline constexpr std::uint32_t kFirmwareVersion = 0x01010023;
inline constexpr std::uint32_t kBuildNumber = 0x01010024;

// --- device-wide settings ---
inline constexpr std::uint32_t kGeneralMode = 0x00010010;  // 0 single, 1/2 parallel
inline constexpr std::uint32_t kDeviceAddress = 0x00010012;
inline constexpr std::uint32_t kSaveToFlashOff = 0x0001009D;   // 0 = saving enabled
// Counted in whole seconds, so 30 means a reset after 30 s.
inline constexpr std::uint32_t kAutoResetDelay = 0x000100A3;   // s, 0 = never
// Counted in tenths of a second, so 50 means a 5 s timeout.
inline constexpr std::uint32_t kWatchdogTimeout = 0x000100AE;  // 0.1 s, 0 = off
inline constexpr std::uint32_t kDeviceTempMode = 0x000100B7;   // 0 standard, 1 extended

// --- device-wide monitor values ---
inline constexpr std::uint32_t kDeviceTemperature = 0x0101001B;
inline constexpr std::uint32_t kInputVoltage = 0x0101001C;
inline constexpr std::uint32_t kMediumSupply = 0x0101001D;
inline constexpr std::uint32_t kSupply3V3 = 0x0101001E;
inline constexpr std::uint32_t kErrorNumber = 0x01010020;
inline constexpr std::uint32_t kErrorInstance = 0x01010025;
inline constexpr std::uint32_t kErrorParameter = 0x01010026;
inline constexpr std::uint32_t kMainCycleMax = 0x01010031;
inline constexpr std::uint32_t kMainCycleAvg = 0x01010032;
inline constexpr std::uint32_t kFlashStatus = 0x010100A6;
inline constexpr std::uint32_t kOutputCurrentSum = 0x010100A9;
inline constexpr std::uint32_t kGpioInputStates = 0x010100AE;
// The current reading and the limit for the temperature mode set by kDeviceTempMode.
inline constexpr std::uint32_t kDeviceTempModeCurrent = 0x010100C8;
inline constexpr std::uint32_t kDeviceTempModeLimit = 0x010100C9;
inline constexpr std::uint32_t kSinkFilterReset = 0x010100E2;

// --- per-channel settings (instance 1, 2) ---
inline constexpr std::uint32_t kControlInput = 0x00020000;  // 0 static, 1 live, 2 temperature controller
inline constexpr std::uint32_t kOutputEnable = 0x00020002;  // 0 off, 1 on, 2 live, 3 HW enable
inline constexpr std::uint32_t kSetCurrent = 0x00020004;
inline constexpr std::uint32_t kSetVoltage = 0x00020006;
inline constexpr std::uint32_t kCurrentLimit = 0x00020008;
inline constexpr std::uint32_t kVoltageLimit = 0x0002000A;
inline constexpr std::uint32_t kCurrentErrorThreshold = 0x0002000C;
inline constexpr std::uint32_t kVoltageErrorThreshold = 0x0002000E;
inline constexpr std::uint32_t kTargetTemperature = 0x00020014;
inline constexpr std::uint32_t kProximityWidth = 0x00020016;
inline constexpr std::uint32_t kCoarseRamp = 0x0002001A;
inline constexpr std::uint32_t kKp = 0x0002001C;
inline constexpr std::uint32_t kTi = 0x0002001E;
inline constexpr std::uint32_t kTd = 0x00020020;
inline constexpr std::uint32_t kModelization = 0x00020022;  // 0 Peltier, 1 heat/cool only, 2 resistor
inline constexpr std::uint32_t kPeltierImax = 0x00020024;
inline constexpr std::uint32_t kPeltierDtMax = 0x0002002A;
inline constexpr std::uint32_t kPolarity = 0x0002002C;  // 0 positive current cools, 1 heats
inline constexpr std::uint32_t kResistorResistance = 0x0002002E;
inline constexpr std::uint32_t kResistorImax = 0x00020030;
inline constexpr std::uint32_t kObjectOffset = 0x00020032;
inline constexpr std::uint32_t kObjectGain = 0x00020034;
inline constexpr std::uint32_t kObjectLowerLimit = 0x00020036;
inline constexpr std::uint32_t kObjectUpperLimit = 0x00020038;
inline constexpr std::uint32_t kObjectMaxRate = 0x0002003A;
// The six values start at 0x0002003C. R1 is at 0x0002003E, T2 at 0x00020040, and so on up to R3 at
// 0x00020046, which stops just below kSinkOffset at 0x00020048.
inline constexpr std::uint32_t kObjectNtcT1 = 0x0002003C;  // T1, R1, T2, R2, T3, R3 follow in steps of 2
inline constexpr std::uint32_t kSinkOffset = 0x00020048;
inline constexpr std::uint32_t kSinkGain = 0x0002004A;
inline constexpr std::uint32_t kSinkLowerLimit = 0x0002004C;
inline constexpr std::uint32_t kSinkUpperLimit = 0x0002004E;
inline constexpr std::uint32_t kSinkMaxRate = 0x00020050;
// The six values start at 0x00020052 and run to R3 at 0x0002005C, just below kSinkMode at
// 0x0002005E.
inline constexpr std::uint32_t kSinkNtcT1 = 0x00020052;  // T1, R1, T2, R2, T3, R3 follow in steps of 2
inline constexpr std::uint32_t kSinkMode = 0x0002005E;   // 0 external, 1 fixed value
// The sink temperature that applies when kSinkMode holds 1.
inline constexpr std::uint32_t kSinkFixedTemperature = 0x00020060;
inline constexpr std::uint32_t kPgaGain = 0x00020062;
inline constexpr std::uint32_t kCurrentSource = 0x00020064;
inline constexpr std::uint32_t kSensorType = 0x00020066;  // 0 NTC, 1 Pt100, 2 Pt1000, 3 voltage
inline constexpr std::uint32_t kStabilityDeviation = 0x00020074;
inline constexpr std::uint32_t kStabilityMinTime = 0x00020076;
inline constexpr std::uint32_t kFanEnable = 0x00020087;
inline constexpr std::uint32_t kFanSource = 0x00020089;
inline constexpr std::uint32_t kFanTarget = 0x0002008B;
inline constexpr std::uint32_t kFanKp = 0x0002008D;
inline constexpr std::uint32_t kFanTi = 0x0002008F;
inline constexpr std::uint32_t kFanSpeedMin = 0x00020093;
inline constexpr std::uint32_t kFanSpeedMax = 0x00020095;
inline constexpr std::uint32_t kStabilityMaxTime = 0x000200A1;
inline constexpr std::uint32_t kDPartDamping = 0x000200AC;
// The codes do not follow the rate: 2 gives the slowest rate (1 Hz) and 1 the fastest (80 Hz).
// This identifier also sits above kSinkUpperAdcErrorOff in value although it is listed before it,
// so code that expects this list in numeric order will go wrong.
inline constexpr std::uint32_t kControlSpeed = 0x000200BC;  // 0 10 Hz, 1 80 Hz, 2 1 Hz
inline constexpr std::uint32_t kSinkUpperAdcErrorOff = 0x000200BA;
inline constexpr std::uint32_t kCoolHeatLowerBoundary = 0x000200C7;
inline constexpr std::uint32_t kCoolHeatUpperBoundary = 0x000200C9;
inline constexpr std::uint32_t kVoltRefTemperature = 0x000200D1;
inline constexpr std::uint32_t kVoltRefVoltage = 0x000200D3;
inline constexpr std::uint32_t kVoltSlope = 0x000200D5;
inline constexpr std::uint32_t kMeasurementType = 0x000200D7;  // 0 resistance, 1 voltage
inline constexpr std::uint32_t kPgaBypass = 0x000200DB;
inline constexpr std::uint32_t kSelfCheckPeriod = 0x000200F9;
// These per-channel identifiers use the 0x0202 prefix, unlike the 0x0002 prefix of the settings
// above. The object and sink entries interleave: 0x0202000B for sink comes before 0x02020011 for
// object.
inline constexpr std::uint32_t kObjectRs = 0x02020011;
inline constexpr std::uint32_t kObjectAdcOffset = 0x02020013;
inline constexpr std::uint32_t kObjectAdcGain = 0x02020015;
inline constexpr std::uint32_t kObjectRp = 0x0202001B;
inline constexpr std::uint32_t kSinkRv = 0x0202000B;
inline constexpr std::uint32_t kSinkAdcOffset = 0x0202000D;
inline constexpr std::uint32_t kSinkAdcGain = 0x0202000F;
inline constexpr std::uint32_t kSinkVps = 0x02020017;

// --- GPIO settings (instance = pin 1..8) ---
inline constexpr std::uint32_t kGpioFunction = 0x0008007F;
inline constexpr std::uint32_t kGpioLevel = 0x000800E1;     // 0 positive, 1 negative
// Codes 0, 1 and 2 pick input hardware, and codes 3, 4 and 5 pick output hardware, so a value of 4
// makes the pin an output.
inline constexpr std::uint32_t kGpioHardware = 0x000800E9;  // 0..2 inputs, 3..5 outputs
inline constexpr std::uint32_t kGpioChannel = 0x000800F1;

// --- per-channel monitor values ---
inline constexpr std::uint32_t kDebugUA = 0x0102000B;
inline constexpr std::uint32_t kDebugIA = 0x0102000D;
inline constexpr std::uint32_t kDebugUB = 0x0102000F;
inline constexpr std::uint32_t kDebugIB = 0x01020011;
inline constexpr std::uint32_t kRelativePwm = 0x01020013;
inline constexpr std::uint32_t kOutputCurrent = 0x01020017;
inline constexpr std::uint32_t kOutputVoltage = 0x01020019;
inline constexpr std::uint32_t kObjectAdcRaw = 0x01020021;
inline constexpr std::uint32_t kControlVariable = 0x0102002B;
inline constexpr std::uint32_t kModelCurrent = 0x0102002D;
inline constexpr std::uint32_t kNominalTemperature = 0x0102002F;
inline constexpr std::uint32_t kSymmetryCorrection = 0x01020033;
inline constexpr std::uint32_t kPidLowerLimit = 0x0102003E;
inline constexpr std::uint32_t kPidUpperLimit = 0x01020040;
inline constexpr std::uint32_t kSinkResistance = 0x01020042;
inline constexpr std::uint32_t kObjectResistance = 0x01020044;
inline constexpr std::uint32_t kObjectMinResistance = 0x01020046;
inline constexpr std::uint32_t kObjectMaxResistance = 0x01020048;
inline constexpr std::uint32_t kObjectTempAtMinAdc = 0x0102004A;
inline constexpr std::uint32_t kObjectTempAtMaxAdc = 0x0102004C;
inline constexpr std::uint32_t kSinkMinResistance = 0x0102004E;
inline constexpr std::uint32_t kSinkMaxResistance = 0x01020050;
inline constexpr std::uint32_t kSinkTempAtMinResistance = 0x01020052;
inline constexpr std::uint32_t kSinkTempAtMaxResistance = 0x01020054;
// The object and sink temperatures here (0x01020058, 0x0102005A) are separate identifiers from the
// sensor temperatures at 0x010200C6 and 0x010200C4.
inline constexpr std::uint32_t kObjectTemperature = 0x01020058;
inline constexpr std::uint32_t kSinkTemperature = 0x0102005A;
inline constexpr std::uint32_t kStabilityState = 0x01020084;  // 0 off, 1 settling, 2 stable
inline constexpr std::uint32_t kTargetMonitor = 0x010200A2;
inline constexpr std::uint32_t kFanCoolingPower = 0x010200AF;
inline constexpr std::uint32_t kFanSpeed = 0x010200B3;
inline constexpr std::uint32_t kSinkSensorTemperature = 0x010200C4;
inline constexpr std::uint32_t kObjectSensorTemperature = 0x010200C6;
inline constexpr std::uint32_t kControlPeriod = 0x010200CE;
inline constexpr std::uint32_t kObjectVoltage = 0x010200D4;
inline constexpr std::uint32_t kObjectMinVoltage = 0x010200D6;
inline constexpr std::uint32_t kObjectMaxVoltage = 0x010200D8;
inline constexpr std::uint32_t kSelfCheckRunning = 0x010200DA;
inline constexpr std::uint32_t kSelfCheckAvdd = 0x010200DC;
inline constexpr std::uint32_t kSelfCheckIrs = 0x010200DE;
inline constexpr std::uint32_t kSelfCheckVref = 0x010200E0;
inline constexpr std::uint32_t kAbsolutePwmA = 0x010200E4;
inline constexpr std::uint32_t kAbsolutePwmB = 0x010200E6;
// This is the only identifier in the file served for four instances rather than two.
inline constexpr std::uint32_t kSinkAdcRaw = 0x01040027;  // instances 1..4

// --- 16-bit identifiers ---
inline constexpr std::uint32_t kValDeviceType = 100;
inline constexpr std::uint32_t kValHardwareVersion = 101;
inline constexpr std::uint32_t kValDisplayDefaultText = 6024;
inline constexpr std::uint32_t kValDisplayAlternativeText = 6025;
inline constexpr std::uint32_t kValDisplayStartupText = 6026;
inline constexpr std::uint32_t kValSelfCheckTrigger = 6051;
// PID auto tuning (per channel): commands, then results.
inline constexpr std::uint32_t kValTuneStart = 51000;
inline constexpr std::uint32_t kValTuneCancel = 51001;
inline constexpr std::uint32_t kValTuneModel = 51002;
// That makes nine result values, 51010 to 51018. No constant names 51019, and the status follows
// at 51020.
inline constexpr std::uint32_t kValTuneFirstResult = 51010;  // 51010..51018: floats
inline constexpr std::uint32_t kValTuneStatus = 51020;
inline constexpr std::uint32_t kValTuneProgress = 51021;
inline constexpr std::uint32_t kValTuneSlowKp = 51022;
inline constexpr std::uint32_t kValTuneSlowTi = 51023;
inline constexpr std::uint32_t kValTuneDPartDamping = 51024;

}  // namespace kelvix::sim::par
