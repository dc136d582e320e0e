/*
 * Maps the parameter names of "Set Parameter" and "Get Parameter" to the window fields the engine
 * addresses. Each set entry holds a kind (text field, drop-down or action flag) and either a field
 * name or a flag to raise; each get entry holds a name and a field. Both tables are constant
 * arrays at namespace scope, so the spans and pointers handed out stay valid for the whole run.
 * Lookups go through findByName: a linear, exact, case-sensitive comparison of the name's UTF-8
 * bytes, where the first match wins and nullptr means no entry.
 */
#include "remote/RemoteNames.h"

#include <algorithm>

namespace kelvix::remote {

namespace {

using Kind = SetTarget::Kind;

// clang-format off
constexpr SetTarget kSetTargets[] = {
    {"Temperature Control.CH1 Nominal Temperature.Target Object Temp", Kind::TextField, "textBox_PAR_TEMP1_REGUL_NOM", {}},
    {"Temperature Control.CH2 Nominal Temperature.Target Object Temp", Kind::TextField, "textBox_PAR_TEMP2_REGUL_NOM", {}},
    {"Operation.CH1 Output Stage Enable.Output Enable", Kind::DropDown, "comboBox_PAR_TEC_EN1", {}},
    {"Operation.CH2 Output Stage Enable.Output Enable", Kind::DropDown, "comboBox_PAR_TEC_EN2", {}},
    {"Operation.CH1 Output Stage.Set Current", Kind::TextField, "textBox_PAR_TEC1_Set_I", {}},
    {"Operation.CH2 Output Stage.Set Current", Kind::TextField, "textBox_PAR_TEC2_Set_I", {}},
    {"Operation.CH1 Output Stage.Set Voltage", Kind::TextField, "textBox_PAR_TEC1_Set_U", {}},
    {"Operation.CH2 Output Stage.Set Voltage", Kind::TextField, "textBox_PAR_TEC2_Set_U", {}},
    {"Operation.General Operating Mode", Kind::DropDown, "comboBox_PAR_GENERAL_MODE", {}},
    {"Expert.Temperature Measurement.CH1 Object.PGA Gain", Kind::DropDown, "comboBox_TempMeasCh1PGAGain", {}},
    {"Expert.Temperature Measurement.CH1 Object.PGA Bypass", Kind::DropDown, "comboBox_PAR_TOBJ_PGA_BYPASS1", {}},
    {"Expert.Temperature Measurement.CH1 Object.Current Source", Kind::DropDown, "comboBox_TempMeasCh1_ISource", {}},
    {"Expert.Temperature Measurement.CH1 Object.Current Source 2 Out", Kind::DropDown, "comboBox_PAR_TOBJ_IOUT21", {}},
    {"Expert.Temperature Measurement.CH1 Object.Measurement Type", Kind::DropDown, "comboBox_PAR_TOBJ_MEAS_TYPE1", {}},
    {"Expert.Temperature Measurement.CH1 Object.ADC Rs", Kind::TextField, "textBox_PAR_ZO_TOBJ_RV1", {}},
    {"Expert.Temperature Measurement.CH1 Object.ADC Rp", Kind::TextField, "textBox_PAR_TOBJ_RP1", {}},
    {"Expert.Temperature Measurement.CH1 Object.ADC Calibration Offset", Kind::TextField, "textBox_PAR_TO1_ADCADJ_A0", {}},
    {"Expert.Temperature Measurement.CH1 Object.ADC Calibration Gain", Kind::TextField, "textBox_PAR_TO1_ADCADJ_A1", {}},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Rv", Kind::TextField, "textBox_PAR_ZO_TSINK_RV1", {}},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Vps", Kind::TextField, "textBox_PAR_TSINK_VPS1", {}},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Calibration Offset", Kind::TextField, "textBox_PAR_TS1_ADCADJ_A0", {}},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Calibration Gain", Kind::TextField, "textBox_PAR_TS1_ADCADJ_A1", {}},
    {"Expert.Temperature Measurement.CH2 Object.PGA Gain", Kind::DropDown, "comboBox_TempMeasCh2PGAGain", {}},
    {"Expert.Temperature Measurement.CH2 Object.PGA Bypass", Kind::DropDown, "comboBox_PAR_TOBJ_PGA_BYPASS2", {}},
    {"Expert.Temperature Measurement.CH2 Object.Current Source", Kind::DropDown, "comboBox_TempMeasCh2_ISource", {}},
    {"Expert.Temperature Measurement.CH2 Object.Current Source 2 Out", Kind::DropDown, "comboBox_PAR_TOBJ_IOUT22", {}},
    {"Expert.Temperature Measurement.CH2 Object.Measurement Type", Kind::DropDown, "comboBox_PAR_TOBJ_MEAS_TYPE2", {}},
    {"Expert.Temperature Measurement.CH2 Object.ADC Rs", Kind::TextField, "textBox_PAR_ZO_TOBJ_RV2", {}},
    {"Expert.Temperature Measurement.CH2 Object.ADC Rp", Kind::TextField, "textBox_PAR_TOBJ_RP2", {}},
    {"Expert.Temperature Measurement.CH2 Object.ADC Calibration Offset", Kind::TextField, "textBox_PAR_TO2_ADCADJ_A0", {}},
    {"Expert.Temperature Measurement.CH2 Object.ADC Calibration Gain", Kind::TextField, "textBox_PAR_TO2_ADCADJ_A1", {}},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Rv", Kind::TextField, "textBox_PAR_ZO_TSINK_RV2", {}},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Vps", Kind::TextField, "textBox_PAR_TSINK_VPS2", {}},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Calibration Offset", Kind::TextField, "textBox_PAR_TS2_ADCADJ_A0", {}},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Calibration Gain", Kind::TextField, "textBox_PAR_TS2_ADCADJ_A1", {}},
    {"Expert.PBC.RES1", Kind::DropDown, "comboBox_PAR_PBC_GPIO_FUNC1", {}},
    {"Expert.PBC.RES2", Kind::DropDown, "comboBox_PAR_PBC_GPIO_FUNC2", {}},
    {"Expert.PBC.RES3", Kind::DropDown, "comboBox_PAR_PBC_GPIO_FUNC3", {}},
    {"Expert.PBC.RES4", Kind::DropDown, "comboBox_PAR_PBC_GPIO_FUNC4", {}},
    {"Expert.PBC.RES5", Kind::DropDown, "comboBox_PAR_PBC_GPIO_FUNC5", {}},
    {"Expert.PBC.RES6", Kind::DropDown, "comboBox_PAR_PBC_GPIO_FUNC6", {}},
    {"Expert.PBC.RES7", Kind::DropDown, "comboBox_PAR_PBC_GPIO_FUNC7", {}},
    {"Expert.PBC.RES8", Kind::DropDown, "comboBox_PAR_PBC_GPIO_FUNC8", {}},
    {"Expert.Misc.CH1 Output Stage Controller Limit.Error Delay", Kind::TextField, "textBox_PAR_SUPPLY_LIM_ERR_TIME1", {}},
    {"Expert.Misc.CH2 Output Stage Controller Limit.Error Delay", Kind::TextField, "textBox_PAR_SUPPLY_LIM_ERR_TIME2", {}},
    {"Expert.ADS Self Check.CH1 Settings.Set Trigger", Kind::ActionFlag, {}, RemoteFlag::AdsSelfTest1},
    {"Expert.ADS Self Check.CH2 Settings.Set Trigger", Kind::ActionFlag, {}, RemoteFlag::AdsSelfTest2},
    {"ZO.System Settings.Hardware Version", Kind::TextField, "textBox_PAR_VER_HW_VERSION", {}},
    {"ZO.System Settings.Serial Number", Kind::TextField, "textBox_PAR_VER_HW_SERNR", {}},
    {"ZO.System Settings.Device Type", Kind::TextField, "textBox_PAR_DEVICE_TYPE", {}},
    {"ZO.System Settings.Input Voltage Range", Kind::DropDown, "comboBox_PAR_IN_VOLT_RANGE", {}},
    {"ZO.Hardware Tests", Kind::DropDown, "comboBox_PAR_HW_TEST_MODE", {}},
    {"ZO.Limitations.Min Firmware Version", Kind::TextField, "textBox_PAR_MIN_FW_VERSION", {}},
    {"ZO.Hardware Test State", Kind::DropDown, "comboBox_PAR_HWTEST_STATE", {}},
    {"ZO.Hardware Test GPIO Err En", Kind::TextField, "textBox_PAR_HWTEST_GPIO_ERR_EN", {}},
    {"ZO.Hardware Test COMM Err En", Kind::TextField, "textBox_PAR_HWTEST_COMM_ERR_EN", {}},
    {"ZO.System Settings.Device Current", Kind::TextField, "textBox_PAR_OUT_CURRENT_MAX", {}},
    {"ZO.Sink Temperature Measurement.ResetFilter Start", Kind::ActionFlag, {}, RemoteFlag::SinkFilterReset},
};

// Several names here also appear among the set targets, such as the ADC calibration offsets and
// gains, but they map to "label_" fields. A get therefore reads the value shown for the parameter,
// while a set of the same name stages text into the matching edit field.
constexpr GetTarget kGetTargets[] = {
    {"Device Status", "label_DriverStatus"},
    {"Monitor.CH1 Temperature Measurement.Object Temperature", "label_PAR_OBJ1_TEMPERATURE"},
    {"Monitor.CH2 Temperature Measurement.Object Temperature", "label_PAR_OBJ2_TEMPERATURE"},
    {"Monitor.CH1 Temperature Measurement.Object Sensor Raw ADC Value", "label_MoniTempObj1_ADC"},
    {"Monitor.CH2 Temperature Measurement.Object Sensor Raw ADC Value", "label_MoniTempObj2_ADC"},
    {"Monitor.CH1 Output Stage Monitoring.Acutal Output Current", "label_PAR_TEC1_Act_I"},
    {"Monitor.CH2 Output Stage Monitoring.Acutal Output Current", "label_PAR_TEC2_Act_I"},
    {"Monitor.CH1 Output Stage Monitoring.Acutal Output Voltage", "label_PAR_TEC1_Act_U"},
    {"Monitor.CH2 Output Stage Monitoring.Acutal Output Voltage", "label_PAR_TEC2_Act_U"},
    {"Monitor.Firmware and Hardware Versions.Firmware Version", "label_uc_Version"},
    {"Monitor.Firmware and Hardware Versions.Firmware Build Number", "label_uc_BuildNumber"},
    {"Monitor.Firmware and Hardware Versions.Hardware Version", "labelM_PAR_VER_HW_VERSION"},
    {"Monitor.Firmware and Hardware Versions.Serial Number", "labelM_PAR_VER_HW_SERNR"},
    {"Monitor.Power Supplies and Temperature.Driver Input Voltage", "label_MPWR"},
    {"Monitor.Power Supplies and Temperature.5V / 10V Internal Supply", "label_M10V"},
    {"Monitor.Power Supplies and Temperature.3.3V Internal Supply", "label_M33V"},
    {"Monitor.Power Supplies and Temperature.Base Plate Temperature", "label_MoniBasePlateTemp"},
    {"Monitor.Error Status.Error Number", "label_CurrentErrorNumber"},
    {"Monitor.Error Status.Error Instance", "label_PAR_ERROR_INSTANCE"},
    {"Monitor.Error Status.Error Parameter", "label_PAR_ERROR_PARAMETER"},
    {"Expert.Temperature Measurement.CH1 Object.ADC Calibration Offset", "label_PAR_TO1_ADCADJ_A0"},
    {"Expert.Temperature Measurement.CH1 Object.ADC Calibration Gain", "label_PAR_TO1_ADCADJ_A1"},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Calibration Offset", "label_PAR_TS1_ADCADJ_A0"},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Calibration Gain", "label_PAR_TS1_ADCADJ_A1"},
    {"Expert.Temperature Measurement.CH2 Object.ADC Calibration Offset", "label_PAR_TO2_ADCADJ_A0"},
    {"Expert.Temperature Measurement.CH2 Object.ADC Calibration Gain", "label_PAR_TO2_ADCADJ_A1"},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Calibration Offset", "label_PAR_TS2_ADCADJ_A0"},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Calibration Gain", "label_PAR_TS2_ADCADJ_A1"},
    {"Expert.ADS Self Check.CH1 Results.AVDD", "label_PAR_ADS_SELFT_AVDD1"},
    {"Expert.ADS Self Check.CH1 Results.VREF", "label_PAR_ADS_SELFT_VREF1"},
    {"Expert.ADS Self Check.CH1 Results.IRs", "label_PAR_ADS_SELFT_IRS1"},
    {"Expert.ADS Self Check.CH2 Results.AVDD", "label_PAR_ADS_SELFT_AVDD2"},
    {"Expert.ADS Self Check.CH2 Results.VREF", "label_PAR_ADS_SELFT_VREF2"},
    {"Expert.ADS Self Check.CH2 Results.IRs", "label_PAR_ADS_SELFT_IRS2"},
    {"Debug.Output Stage.U1A", "label_PAR_DEBUG_U1A"},
    {"Debug.Output Stage.I1A", "label_PAR_DEBUG_I1A"},
    {"Debug.Output Stage.U1B", "label_PAR_DEBUG_U1B"},
    {"Debug.Output Stage.I1B", "label_PAR_DEBUG_I1B"},
    {"Debug.Output Stage.CH1 Relative PWM Level", "label_PAR_DEBUG_REL_PWM_LEV1"},
    {"Debug.Output Stage.Common Load Symmetry Correction A", "label_PAR_SYM_CORR1"},
    {"Debug.Output Stage.U2A", "label_PAR_DEBUG_U2A"},
    {"Debug.Output Stage.I2A", "label_PAR_DEBUG_I2A"},
    {"Debug.Output Stage.U2B", "label_PAR_DEBUG_U2B"},
    {"Debug.Output Stage.I2B", "label_PAR_DEBUG_I2B"},
    {"Debug.Output Stage.CH2 Relative PWM Level", "label_PAR_DEBUG_REL_PWM_LEV2"},
    {"Debug.Output Stage.Common Load Symmetry Correction B", "label_PAR_SYM_CORR2"},
    {"Debug.Com Internals.Branch ID", "label_ComBranchId"},
    {"Monitor.UniqueId", "label_UniqueId"},
};
// clang-format on

template <typename T>
const T* findByName(std::span<const T> table, const QString& name)
{
    // The table names are narrow strings, so the name is compared by its UTF-8 bytes. utf8 owns
    // those bytes and must stay alive while wanted views them during the search.
    const QByteArray utf8 = name.toUtf8();
    // The view neither copies nor owns the bytes; its length comes from the array, so no
    // terminating NUL is needed.
    const std::string_view wanted(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // The whole name must match exactly: "Device Status " with a trailing blank or "device status"
    // finds nothing.
    const auto it = std::find_if(table.begin(), table.end(), [&](const T& t) { return t.name == wanted; });
    // The pointer refers into the static table, so callers may keep it. nullptr makes the command
    // answer "Error Parameter not supported".
    return it == table.end() ? nullptr : &*it;
}

}  // namespace

// The span covers the whole array, its length taken from the array, so any entry added to
// kSetTargets is searched with no other change.
std::span<const SetTarget> setParameterTargets()
{
    return kSetTargets;
}

// The get table exposed in the same way, for findGetTarget and any caller that lists the names.
std::span<const GetTarget> getParameterTargets()
{
    return kGetTargets;
}

// SetParameter uses the result's kind to choose between staging text, selecting a drop-down entry
// and raising a flag. Only the three action-flag entries give flag a meaning; the other entries
// hold a value-initialized flag that is never read.
const SetTarget* findSetTarget(const QString& name)
{
    return findByName(setParameterTargets(), name);
}

// GetParameter passes the found entry's field to rawValue.
const GetTarget* findGetTarget(const QString& name)
{
    return findByName(getParameterTargets(), name);
}

}  // namespace kelvix::remote
