// The remote names against the parameter catalogue and the window: each name reaches the field
// on the tab, in the group and next to the caption its dotted name says, bound to the device
// parameter and instance a test stand means. A name that points at the other channel's field,
// or at a neighbour in the same group, fails here.

#include "app/MainWindowLayout.h"
#include "params/CatalogueRow.h"
#include "remote/RemoteNames.h"
#include "ui/model/WindowModel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kelvix::test {
namespace {

// Checks the remote set and get name tables against the parameter catalogue and the built main
// window. Each test builds the window in its fixture, walks every target the remote side offers,
// and looks the target's name up in the expectation tables below. It then checks the target's
// element twice: once through the catalogue row found by element name (tab, group, caption,
// identifier, instance), and once through the element's real parent chain in the window. Matched
// expectations are erased, so a target without an expectation and an expectation without a target
// both fail. Set targets that are action flags skip the field checks and are compared as a whole
// against a fixed map.
struct Expected {
    // The dotted remote name, used as the map key in both tests; names must be unique within one
    // table, since a later entry would replace an earlier one in the map.
    const char* name;
    const char* tab;      // tab page element
    const char* group;    // group box caption as shown
    const char* caption;  // the field's caption as shown
    // Compared with the catalogue row's identifier. The CH1 and CH2 entries of one setting carry
    // the same value here, so on its own it cannot tell the channels apart.
    std::uint32_t identifier;
    // Compared with the row's instance. This is what separates channel entries with equal
    // identifiers. The eight Expert.PBC entries share tab, group, caption and identifier, so for
    // them it is the only check that tells one from another.
    std::uint8_t instance;
};

// clang-format off
const Expected kSetFields[] = {
    {"Temperature Control.CH1 Nominal Temperature.Target Object Temp", "tabPage_Temp_PID", "CH1 Nominal Temperature", "Target Object Temp [°C]", 0x20014, 1},
    {"Temperature Control.CH2 Nominal Temperature.Target Object Temp", "tabPage_Temp_PID", "CH2 Nominal Temperature", "Target Object Temp [°C]", 0x20014, 2},
    {"Operation.CH1 Output Stage Enable.Output Enable", "tabPage_Settings", "CH1 Output Stage Enable", "Output Enable", 0x20002, 1},
    {"Operation.CH2 Output Stage Enable.Output Enable", "tabPage_Settings", "CH2 Output Stage Enable", "Output Enable", 0x20002, 2},
    {"Operation.CH1 Output Stage.Set Current", "tabPage_Settings", "CH1 Output Stage 'Static Current/Voltage' Control Values", "Set Current** [A]", 0x20004, 1},
    {"Operation.CH2 Output Stage.Set Current", "tabPage_Settings", "CH2 Output Stage 'Static Current/Voltage' Control Values", "Set Current** [A]", 0x20004, 2},
    {"Operation.CH1 Output Stage.Set Voltage", "tabPage_Settings", "CH1 Output Stage 'Static Current/Voltage' Control Values", "Set Voltage   [V]", 0x20006, 1},
    {"Operation.CH2 Output Stage.Set Voltage", "tabPage_Settings", "CH2 Output Stage 'Static Current/Voltage' Control Values", "Set Voltage   [V]", 0x20006, 2},
    {"Operation.General Operating Mode", "tabPage_Settings", "General Operating Mode*", "", 0x10010, 1},
    {"Expert.Temperature Measurement.CH1 Object.PGA Gain", "tabPage_TempMeas", "CH1 Object Measurement Settings", "PGA Gain*", 0x20062, 1},
    {"Expert.Temperature Measurement.CH1 Object.PGA Bypass", "tabPage_TempMeas", "CH1 Object Measurement Settings", "PGA Bypass*", 0x200DB, 1},
    {"Expert.Temperature Measurement.CH1 Object.Current Source", "tabPage_TempMeas", "CH1 Object Measurement Settings", "Current Source*", 0x20064, 1},
    {"Expert.Temperature Measurement.CH1 Object.Current Source 2 Out", "tabPage_TempMeas", "CH1 Object Measurement Settings", "Current Source 2 Out*", 0x200D9, 1},
    {"Expert.Temperature Measurement.CH1 Object.Measurement Type", "tabPage_TempMeas", "CH1 Object Measurement Settings", "Measurement Type*", 0x200D7, 1},
    {"Expert.Temperature Measurement.CH1 Object.ADC Rs", "tabPage_TempMeas", "CH1 Object Measurement Settings", "ADC Rs [Ω]", 0x2020011, 1},
    {"Expert.Temperature Measurement.CH1 Object.ADC Rp", "tabPage_TempMeas", "CH1 Object Measurement Settings", "ADC Rp [Ω]", 0x202001B, 1},
    {"Expert.Temperature Measurement.CH1 Object.ADC Calibration Offset", "tabPage_TempMeas", "CH1 Object Measurement Settings", "ADC Calibration Offset", 0x2020013, 1},
    {"Expert.Temperature Measurement.CH1 Object.ADC Calibration Gain", "tabPage_TempMeas", "CH1 Object Measurement Settings", "ADC Calibration Gain", 0x2020015, 1},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Rv", "tabPage_TempMeas", "CH1 Sink Measurement Settings", "ADC Rv [Ω]", 0x202000B, 1},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Vps", "tabPage_TempMeas", "CH1 Sink Measurement Settings", "ADC Vps [V]", 0x2020017, 1},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Calibration Offset", "tabPage_TempMeas", "CH1 Sink Measurement Settings", "ADC Calibration Offset", 0x202000D, 1},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Calibration Gain", "tabPage_TempMeas", "CH1 Sink Measurement Settings", "ADC Calibration Gain", 0x202000F, 1},
    {"Expert.Temperature Measurement.CH2 Object.PGA Gain", "tabPage_TempMeas", "CH2 Object Measurement Settings", "PGA Gain*", 0x20062, 2},
    {"Expert.Temperature Measurement.CH2 Object.PGA Bypass", "tabPage_TempMeas", "CH2 Object Measurement Settings", "PGA Bypass*", 0x200DB, 2},
    {"Expert.Temperature Measurement.CH2 Object.Current Source", "tabPage_TempMeas", "CH2 Object Measurement Settings", "Current Source*", 0x20064, 2},
    {"Expert.Temperature Measurement.CH2 Object.Current Source 2 Out", "tabPage_TempMeas", "CH2 Object Measurement Settings", "Current Source 2 Out*", 0x200D9, 2},
    {"Expert.Temperature Measurement.CH2 Object.Measurement Type", "tabPage_TempMeas", "CH2 Object Measurement Settings", "Measurement Type*", 0x200D7, 2},
    {"Expert.Temperature Measurement.CH2 Object.ADC Rs", "tabPage_TempMeas", "CH2 Object Measurement Settings", "ADC Rs [Ω]", 0x2020011, 2},
    {"Expert.Temperature Measurement.CH2 Object.ADC Rp", "tabPage_TempMeas", "CH2 Object Measurement Settings", "ADC Rp [Ω]", 0x202001B, 2},
    {"Expert.Temperature Measurement.CH2 Object.ADC Calibration Offset", "tabPage_TempMeas", "CH2 Object Measurement Settings", "ADC Calibration Offset", 0x2020013, 2},
    {"Expert.Temperature Measurement.CH2 Object.ADC Calibration Gain", "tabPage_TempMeas", "CH2 Object Measurement Settings", "ADC Calibration Gain", 0x2020015, 2},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Rv", "tabPage_TempMeas", "CH2 Sink Measurement Settings", "ADC Rv [Ω]", 0x202000B, 2},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Vps", "tabPage_TempMeas", "CH2 Sink Measurement Settings", "ADC Vps [V]", 0x2020017, 2},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Calibration Offset", "tabPage_TempMeas", "CH2 Sink Measurement Settings", "ADC Calibration Offset", 0x202000D, 2},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Calibration Gain", "tabPage_TempMeas", "CH2 Sink Measurement Settings", "ADC Calibration Gain", 0x202000F, 2},
    {"Expert.PBC.RES1", "tabPage_GPIOGeneral", "GPIO Configuration (GPIO1 ... GPIO8)", "Function", 0x8007F, 1},
    {"Expert.PBC.RES2", "tabPage_GPIOGeneral", "GPIO Configuration (GPIO1 ... GPIO8)", "Function", 0x8007F, 2},
    {"Expert.PBC.RES3", "tabPage_GPIOGeneral", "GPIO Configuration (GPIO1 ... GPIO8)", "Function", 0x8007F, 3},
    {"Expert.PBC.RES4", "tabPage_GPIOGeneral", "GPIO Configuration (GPIO1 ... GPIO8)", "Function", 0x8007F, 4},
    {"Expert.PBC.RES5", "tabPage_GPIOGeneral", "GPIO Configuration (GPIO1 ... GPIO8)", "Function", 0x8007F, 5},
    {"Expert.PBC.RES6", "tabPage_GPIOGeneral", "GPIO Configuration (GPIO1 ... GPIO8)", "Function", 0x8007F, 6},
    {"Expert.PBC.RES7", "tabPage_GPIOGeneral", "GPIO Configuration (GPIO1 ... GPIO8)", "Function", 0x8007F, 7},
    {"Expert.PBC.RES8", "tabPage_GPIOGeneral", "GPIO Configuration (GPIO1 ... GPIO8)", "Function", 0x8007F, 8},
    {"Expert.Misc.CH1 Output Stage Controller Limit.Error Delay", "tabPage_Misc", "CH1 Output Stage Controller Limit (Error 108)", "Error Delay [ms]*", 0x200AF, 1},
    {"Expert.Misc.CH2 Output Stage Controller Limit.Error Delay", "tabPage_Misc", "CH2 Output Stage Controller Limit (Error 108)", "Error Delay [ms]*", 0x200AF, 2},
    {"ZO.System Settings.Hardware Version", "tabPage_ZO", "System Settings", "Hardware Version*", 0x2010000, 1},
    {"ZO.System Settings.Serial Number", "tabPage_ZO", "System Settings", "Serial Number*", 0x2010001, 1},
    {"ZO.System Settings.Device Type", "tabPage_ZO", "System Settings", "Device Type*", 0x2010002, 1},
    {"ZO.System Settings.Input Voltage Range", "tabPage_ZO", "System Settings", "Input Voltage Range*", 0x2010004, 1},
    {"ZO.Hardware Tests", "tabPage_ZO", "Hardware Tests", "Hardware Test*", 0x1006F, 1},
    {"ZO.Limitations.Min Firmware Version", "tabPage_ZO", "Limitations", "Min Firmware Version", 0x2010005, 1},
    {"ZO.Hardware Test State", "tabPage_ZO", "Hardware Tests", "Hardware Test Status", 0x10100E8, 1},
    {"ZO.Hardware Test GPIO Err En", "tabPage_ZO", "Hardware Tests", "GPIO Test Error Enable", 0x10100E9, 1},
    {"ZO.Hardware Test COMM Err En", "tabPage_ZO", "Hardware Tests", "Comm Test Error Enable", 0x10100EA, 1},
    {"ZO.System Settings.Device Current", "tabPage_ZO", "System Settings", "Max Output Current*", 0x2010006, 1},
};

// Read-side expectations, checked against each row's value label instead of its input. Some names
// also appear in the set table; each test builds its map from its own table only. An identifier
// may show up on more than one tab, as the hardware version and serial number do on ZO and
// Monitor, so the element name, not the identifier, decides which row is found.
const Expected kGetFields[] = {
    {"Monitor.CH1 Temperature Measurement.Object Temperature", "tabPage_Monitor", "CH1 Temperature Measurement", "Object Temperature [°C]", 0x1020058, 1},
    {"Monitor.CH2 Temperature Measurement.Object Temperature", "tabPage_Monitor", "CH2 Temperature Measurement", "Object Temperature [°C]", 0x1020058, 2},
    {"Monitor.CH1 Temperature Measurement.Object Sensor Raw ADC Value", "tabPage_Monitor", "CH1 Temperature Measurement", "Object Sensor Raw ADC Value [..]", 0x1020021, 1},
    {"Monitor.CH2 Temperature Measurement.Object Sensor Raw ADC Value", "tabPage_Monitor", "CH2 Temperature Measurement", "Object Sensor Raw ADC Value [..]", 0x1020021, 2},
    {"Monitor.CH1 Output Stage Monitoring.Acutal Output Current", "tabPage_Monitor", "CH1 Output Stage Monitoring", "Actual Output Current [A]", 0x1020017, 1},
    {"Monitor.CH2 Output Stage Monitoring.Acutal Output Current", "tabPage_Monitor", "CH2 Output Stage Monitoring", "Actual Output Current [A]", 0x1020017, 2},
    {"Monitor.CH1 Output Stage Monitoring.Acutal Output Voltage", "tabPage_Monitor", "CH1 Output Stage Monitoring", "Actual Output Voltage [V]", 0x1020019, 1},
    {"Monitor.CH2 Output Stage Monitoring.Acutal Output Voltage", "tabPage_Monitor", "CH2 Output Stage Monitoring", "Actual Output Voltage [V]", 0x1020019, 2},
    {"Monitor.Firmware and Hardware Versions.Firmware Version", "tabPage_Monitor", "Firmware and Hardware Versions", "Firmware Version  [..]", 0x1010023, 1},
    {"Monitor.Firmware and Hardware Versions.Firmware Build Number", "tabPage_Monitor", "Firmware and Hardware Versions", "Firmware Build Number [..]", 0x1010024, 1},
    {"Monitor.Firmware and Hardware Versions.Hardware Version", "tabPage_Monitor", "Firmware and Hardware Versions", "Hardware Version [..]", 0x2010000, 1},
    {"Monitor.Firmware and Hardware Versions.Serial Number", "tabPage_Monitor", "Firmware and Hardware Versions", "Serial Number [..]", 0x2010001, 1},
    {"Monitor.Power Supplies and Temperature.Driver Input Voltage", "tabPage_Monitor", "Power Supplies and Temperature", "Driver Input Voltage [V]", 0x101001C, 1},
    {"Monitor.Power Supplies and Temperature.5V / 10V Internal Supply", "tabPage_Monitor", "Power Supplies and Temperature", "Medium Internal Supply [V]", 0x101001D, 1},
    {"Monitor.Power Supplies and Temperature.3.3V Internal Supply", "tabPage_Monitor", "Power Supplies and Temperature", "3.3V Internal Supply [V]", 0x101001E, 1},
    {"Monitor.Power Supplies and Temperature.Base Plate Temperature", "tabPage_Monitor", "Power Supplies and Temperature", "Device Temperature [°C]", 0x101001B, 1},
    {"Monitor.Error Status.Error Number", "tabPage_Monitor", "Error Status", "Error Number [..]", 0x1010020, 1},
    {"Monitor.Error Status.Error Instance", "tabPage_Monitor", "Error Status", "Error Instance [..]", 0x1010025, 1},
    {"Monitor.Error Status.Error Parameter", "tabPage_Monitor", "Error Status", "Error Parameter [..]", 0x1010026, 1},
    {"Expert.Temperature Measurement.CH1 Object.ADC Calibration Offset", "tabPage_TempMeas", "CH1 Object Measurement Settings", "ADC Calibration Offset", 0x2020013, 1},
    {"Expert.Temperature Measurement.CH1 Object.ADC Calibration Gain", "tabPage_TempMeas", "CH1 Object Measurement Settings", "ADC Calibration Gain", 0x2020015, 1},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Calibration Offset", "tabPage_TempMeas", "CH1 Sink Measurement Settings", "ADC Calibration Offset", 0x202000D, 1},
    {"Expert.Temperature Measurement.CH1 Sink.ADC Calibration Gain", "tabPage_TempMeas", "CH1 Sink Measurement Settings", "ADC Calibration Gain", 0x202000F, 1},
    {"Expert.Temperature Measurement.CH2 Object.ADC Calibration Offset", "tabPage_TempMeas", "CH2 Object Measurement Settings", "ADC Calibration Offset", 0x2020013, 2},
    {"Expert.Temperature Measurement.CH2 Object.ADC Calibration Gain", "tabPage_TempMeas", "CH2 Object Measurement Settings", "ADC Calibration Gain", 0x2020015, 2},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Calibration Offset", "tabPage_TempMeas", "CH2 Sink Measurement Settings", "ADC Calibration Offset", 0x202000D, 2},
    {"Expert.Temperature Measurement.CH2 Sink.ADC Calibration Gain", "tabPage_TempMeas", "CH2 Sink Measurement Settings", "ADC Calibration Gain", 0x202000F, 2},
    {"Expert.ADS Self Check.CH1 Results.AVDD", "tabPage_AdsSelfCheck", "CH1 Object Measurement ADS Self Check Results", "AVDD Voltage [V]", 0x10200DC, 1},
    {"Expert.ADS Self Check.CH1 Results.VREF", "tabPage_AdsSelfCheck", "CH1 Object Measurement ADS Self Check Results", "VRef (ADS Reference Voltage) [V]", 0x10200E0, 1},
    {"Expert.ADS Self Check.CH1 Results.IRs", "tabPage_AdsSelfCheck", "CH1 Object Measurement ADS Self Check Results", "IRs (Current in Rs) [uA]", 0x10200DE, 1},
    {"Expert.ADS Self Check.CH2 Results.AVDD", "tabPage_AdsSelfCheck", "CH2 Object Measurement ADS Self Check Results", "AVDD Voltage [V]", 0x10200DC, 2},
    {"Expert.ADS Self Check.CH2 Results.VREF", "tabPage_AdsSelfCheck", "CH2 Object Measurement ADS Self Check Results", "VRef (ADS Reference Voltage) [V]", 0x10200E0, 2},
    {"Expert.ADS Self Check.CH2 Results.IRs", "tabPage_AdsSelfCheck", "CH2 Object Measurement ADS Self Check Results", "IRs (Current in Rs) [uA]", 0x10200DE, 2},
    {"Debug.Output Stage.U1A", "tabPage_Debug", "CH1 Debug Values", "U1A [V]", 0x102000B, 1},
    {"Debug.Output Stage.I1A", "tabPage_Debug", "CH1 Debug Values", "I1A [A]", 0x102000D, 1},
    {"Debug.Output Stage.U1B", "tabPage_Debug", "CH1 Debug Values", "U1B [V]", 0x102000F, 1},
    {"Debug.Output Stage.I1B", "tabPage_Debug", "CH1 Debug Values", "I1B [A]", 0x1020011, 1},
    {"Debug.Output Stage.CH1 Relative PWM Level", "tabPage_Debug", "CH1 Debug Values", "Relative PWM Level [%]", 0x1020013, 1},
    {"Debug.Output Stage.Common Load Symmetry Correction A", "tabPage_Debug", "CH1 Debug Values", "Common Load Symmetry Correction A [%]", 0x1020033, 1},
    {"Debug.Output Stage.U2A", "tabPage_Debug", "CH2 Debug Values", "U2A [V]", 0x102000B, 2},
    {"Debug.Output Stage.I2A", "tabPage_Debug", "CH2 Debug Values", "I2A [A]", 0x102000D, 2},
    {"Debug.Output Stage.U2B", "tabPage_Debug", "CH2 Debug Values", "U2B [V]", 0x102000F, 2},
    {"Debug.Output Stage.I2B", "tabPage_Debug", "CH2 Debug Values", "I2B [A]", 0x1020011, 2},
    {"Debug.Output Stage.CH2 Relative PWM Level", "tabPage_Debug", "CH2 Debug Values", "Relative PWM Level [%]", 0x1020013, 2},
    {"Debug.Output Stage.Common Load Symmetry Correction B", "tabPage_Debug", "CH2 Debug Values", "Common Load Symmetry Correction B [%]", 0x1020033, 2},
};
// clang-format on

// Value fields outside the catalogue: set by the program itself, not read as a parameter.
struct Placed {
    // Remote name, matched against the names of the get targets.
    const char* name;
    const char* tab;    // empty: directly on the window
    const char* group;  // empty: directly on the tab or window
    // Element name the target must point at exactly; the catalogue must hold no row for it.
    const char* field;
};
// Get targets whose fields are not catalogue rows. Their placement is still checked through the
// window, with empty tab and group meaning the element sits directly on the window, as Device
// Status does.
const Placed kGetOutsideCatalogue[] = {
    {"Device Status", "", "", "label_DriverStatus"},
    {"Debug.Com Internals.Branch ID", "tabPage_Debug", "Com Internals", "label_ComBranchId"},
    {"Monitor.UniqueId", "tabPage_Debug", "System Debug Values", "label_UniqueId"},
};

// Turns a view into an owned std::string, used for map keys and so that EXPECT_EQ compares text
// against the const char* members of the tables.
std::string str(std::string_view v)
{
    return std::string(v);
}

// gtest constructs a new fixture for each test, so each test gets its own freshly built window.
class RemoteNamesInTheWindow : public ::testing::Test {
protected:
    // The window must be fully built before any lookup, because placeOf reads the parent chain
    // from it.
    RemoteNamesInTheWindow() { app::buildMainWindow(window); }

    // The caption of the group box and the name of the tab page the element sits in ("" where
    // there is none).
    std::pair<std::string, std::string> placeOf(std::string_view field) const
    {
        std::string group, tab;
        // The view is converted with its explicit size because a string_view need not end in a
        // null character. A name the window does not know leaves e null, and the result is two
        // empty strings.
        const ui::Element* e = window.find(QString::fromLatin1(field.data(), static_cast<qsizetype>(field.size())));
        // Walks upward by parent name until an element has no parent or a parent name is not found
        // in the window.
        while (e && !e->parent().isEmpty()) {
            e = window.find(e->parent());
            if (!e)
                break;
            // The group.empty() guard keeps the innermost group box met on the way up, so an outer
            // group box cannot replace it; the tab page likewise keeps the nearest one. The group
            // comes from the shown text while the tab is the element name, matching the two kinds
            // of value in the tables.
            if (e->kind() == ui::Kind::GroupBox && group.empty())
                group = e->text().toStdString();
            if (e->kind() == ui::Kind::TabPage && tab.empty())
                tab = e->name().toStdString();
        }
        // Group first, tab second. For a field inside CH1 Object Measurement Settings on
        // tabPage_TempMeas this gives {"CH1 Object Measurement Settings", "tabPage_TempMeas"}.
        return {group, tab};
    }

    // Checks one name's field against the catalogue row it is bound to and against its place.
    void check(const Expected& x, std::string_view field, bool input)
    {
        // Tags every failure below with the remote name, so a failing entry among dozens can be
        // identified.
        SCOPED_TRACE(x.name);
        const params::CatalogueRow* row = params::findRowByElement(field);
        // ASSERT returns from check only, not from the test, so the caller's loop goes on with the
        // next target.
        ASSERT_NE(row, nullptr) << field;
        // The element must be the row's input for set names and its value label for get names. A
        // set name that points at a row's value display, or the reverse, fails here even though
        // the row itself matches.
        EXPECT_EQ(input ? row->input : row->valueLabel, field);
        EXPECT_EQ(str(row->tab), x.tab);
        EXPECT_EQ(str(row->group), x.group);
        EXPECT_EQ(str(row->caption), x.caption);
        EXPECT_EQ(row->identifier, x.identifier);
        // Widened to int so gtest prints the instance as a number rather than as a character.
        EXPECT_EQ(int{row->instance}, int{x.instance});
        // Second, independent check: the row says where the field should sit, and the window's
        // parent chain says where it does. Both must agree with the table.
        const auto [group, tab] = placeOf(field);
        EXPECT_EQ(group, x.group);
        EXPECT_EQ(tab, x.tab);
    }

    // Filled by the constructor and only read afterwards, by placeOf.
    ui::WindowModel window;
};

TEST_F(RemoteNamesInTheWindow, SetNamesReachTheirCatalogueFields)
{
    // Expectations are erased as targets match them, so whatever remains after the loop was never
    // offered by the remote side.
    std::map<std::string, const Expected*> expected;
    for (const Expected& x : kSetFields)
        expected[x.name] = &x;
    std::map<std::string, remote::RemoteFlag> flags;
    for (const remote::SetTarget& t : remote::setParameterTargets()) {
        // Action flags carry no field to check; they are collected by name and compared as one map
        // at the end.
        if (t.kind == remote::SetTarget::Kind::ActionFlag) {
            flags[str(t.name)] = t.flag;
            continue;
        }
        const auto it = expected.find(str(t.name));
        // A name offered twice also ends up here on its second occurrence, since the first match
        // erased the entry.
        if (it == expected.end()) {
            ADD_FAILURE() << "no expectation for " << t.name;
            continue;
        }
        // true: set names must point at the row's input element.
        check(*it->second, t.field, true);
        expected.erase(it);
    }
    // Leftovers are expectations with no matching set target.
    for (const auto& [name, x] : expected)
        ADD_FAILURE() << name << " is not accepted";
    // std::map equality compares both keys and values, so the flag map must match exactly: an
    // extra flag, a missing one, or a name bound to the other channel's flag all fail.
    EXPECT_EQ(flags, (std::map<std::string, remote::RemoteFlag>{
                         {"Expert.ADS Self Check.CH1 Settings.Set Trigger", remote::RemoteFlag::AdsSelfTest1},
                         {"Expert.ADS Self Check.CH2 Settings.Set Trigger", remote::RemoteFlag::AdsSelfTest2},
                         {"ZO.Sink Temperature Measurement.ResetFilter Start", remote::RemoteFlag::SinkFilterReset},
                     }));
}

TEST_F(RemoteNamesInTheWindow, GetNamesReachTheirValueFields)
{
    std::map<std::string, const Expected*> expected;
    for (const Expected& x : kGetFields)
        expected[x.name] = &x;
    // Names outside the catalogue get their own map and are erased on match in the same way.
    std::map<std::string, const Placed*> outside;
    for (const Placed& p : kGetOutsideCatalogue)
        outside[p.name] = &p;
    for (const remote::GetTarget& t : remote::getParameterTargets()) {
        // Catalogue expectations are tried first, so a name listed in both tables would be checked
        // against the catalogue only and its kGetOutsideCatalogue entry would stay unmatched and
        // fail at the end.
        if (const auto it = expected.find(str(t.name)); it != expected.end()) {
            // false: get names must point at the row's value label.
            check(*it->second, t.field, false);
            expected.erase(it);
        } else if (const auto o = outside.find(str(t.name)); o != outside.end()) {
            // Labels the failures of this branch with the name, as check does for catalogue
            // entries.
            SCOPED_TRACE(t.name);
            EXPECT_EQ(str(t.field), o->second->field);
            // These fields must have no catalogue row, so they are checked only by element name
            // and placement.
            EXPECT_EQ(params::findRowByElement(t.field), nullptr);
            // Placement comes from the window alone, since there is no row to compare with.
            const auto [group, tab] = placeOf(t.field);
            EXPECT_EQ(group, o->second->group);
            EXPECT_EQ(tab, o->second->tab);
            outside.erase(o);
        } else {
            ADD_FAILURE() << "no expectation for " << t.name;
        }
    }
    // Catalogue get expectations that no target reached.
    for (const auto& [name, x] : expected)
        ADD_FAILURE() << name << " is not accepted";
    // Names outside the catalogue that no target reached.
    for (const auto& [name, p] : outside)
        ADD_FAILURE() << name << " is not accepted";
}

}  // namespace
}  // namespace kelvix::test
