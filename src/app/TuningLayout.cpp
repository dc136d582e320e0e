/*
 * Builds window-model controls. It creates the auto-tuning tab's groups, result rows and disabled
 * help list, and adds a load-default row to the measurement defaults group. It also fills the
 * address-assignment and unique-ID rows of the service groups. Each control is added by name under
 * a parent, with geometry relative to that parent. Only the auto-tuning function creates its own
 * groups; the other two add to groups and controls that must already be in the model.
 */
#include "app/TuningLayout.h"

#include "binding/CataloguePages.h"

#include <algorithm>

namespace kelvix::app {

using namespace ui;  // this file builds window elements throughout

namespace {

// A caption and a value label in one row of a result group.
void valueRow(WindowModel& m, const QString& group, const QString& caption, const QString& label, int y)
{
    // The caption's name is the value label's name plus "_Caption". The value starts as "N/A" at x
    // 140, just right of the 130-wide caption.
    m.add(Kind::Label, label + QStringLiteral("_Caption"), group, caption).at(6, y, 130, 18);
    m.add(Kind::Label, label, group, QStringLiteral("N/A")).at(140, y, 126, 18);
}

}  // namespace

const QStringList& autoTuningHelpLines()
{
    // Built once, on the first call, by a lambda initialising a function-local static, so every
    // caller gets the same list. The empty QString entries become blank lines between the
    // sections.
    static const QStringList lines = [] {
        const QString in = QStringLiteral("    ");
        QStringList l;
        l << "General Description:"
          << in + "The Auto Tuning function may help to find the best Temperature Controller settings."
          << in + "If the Auto Tuning process succeeds, it recommends you some settings."
          << in + "You will need to test these settings by yourself. The Auto Tuning process is based upon a"
          << in + "Closed-Loop system. Please have look at the Kelvix User Manual for more information." << QString()
          << "Precautions:"
          << in + "The Auto Tuning process will only be successful if most of the TEC settings are set correctly."
          << in + QString::fromUtf8("Please make sure you have set the right “Peltier Characteristics”.")
          << in + "Take this information directly from the peltier datasheet."
          << in + QString::fromUtf8(
                      "If you want to limit the output current, please use the settings on the “Operation” tab.")
          << in + "Please make sure that the Temperature Controller is running with its default PID settings"
          << in + "before you use Auto Tuning. Most thermal models will be controllable with the"
          << in + "default PID settings. Set under 'Temperature Control' the 'CHx Temperature Controller PID Values'"
          << in + "to its default values: Kp = 10; Ti = 300; Td = 0."
          << in + "Set the desired target temperature. If it will be necessary to use different target temperatures,"
          << in + "then it is recommended to use the highest possible target temperature."
          << in + "Usually this leads in more reliable PID values." << QString() << "1. Presettings"
          << in + "Fast Model: Use this setting if you have only a small thermal load and the target temperature"
          << in + "is usually reached within a few seconds (Do always start first with this setting)."
          << in + "Slow Model: Use this setting if you have a huge thermal load and the target temperature"
          << in + "is usually reached within some minutes."
          << "2. Status" << in + "Set the System to 'Static ON' and wait till the Target Temperature is reached and"
          << in + "the Temperature has equalized."
          << in + "Start the Auto Tuning process and observe the process on the Chart tab. If the process fails,"
          << in + "try the fast or slow Model."
          << "3. Tuning Results"
          << in + QString::fromUtf8("Usually you only have to click on “Write Auto Tuning Results to TEC”.")
          << in + "If you are unsatisfied with the resulting temperature control behavior,"
          << in + "please have a look at the User Manual for further information and suggestions.";
        return l;
    }();
    return lines;
}

void addAutoTuningControls(WindowModel& m)
{
    const QString t = "groupBox_PidAutoTuning";
    // The outer group is 296 wide and 610 high; the four numbered groups below stack inside it at
    // y 48, 104 and 246.
    m.add(Kind::GroupBox, t, "tabPage_AutoTuning", "PID Auto Tuning").at(6, 6, 296, 610);
    m.add(Kind::Label, "label_AutoTune_TEC_InstanceCaption", t, "Select the TEC Instance").at(6, 22, 140, 18);
    m.add(Kind::ComboBox, "comboBox_AutoTune_TEC_Instance", t).at(150, 20, 100, 22).setItems({"CH 1", "CH 2"});

    const QString p = "groupBox_AutoTune_Presettings";
    m.add(Kind::GroupBox, p, t, "1. Presettings").at(6, 48, 284, 52);
    m.add(Kind::Label, "label_AutoTune_ThermalModelSpeedCaption", p, "Thermal Model Speed").at(6, 22, 130, 18);
    m.add(Kind::ComboBox, "comboBox_AutoTune_ThermalModelSpeed", p)
        .at(140, 20, 120, 22)
        .setItems({"Fast Model", "Slow Model"});

    const QString s = "groupBox_AutoTune_Status";
    m.add(Kind::GroupBox, s, t, "2. Status").at(6, 104, 284, 138);
    m.add(Kind::Button, "button_AutoTune_Tuning_Start", s, "Start").at(6, 20, 120, 26);
    m.add(Kind::Button, "button_AutoTune_Tuning_Stop", s, "Cancel").at(140, 20, 120, 26);
    // The hint starts empty and is drawn in red.
    m.add(Kind::Label, "label_ATune_Hint", s).at(6, 50, 272, 30).setForeColor(colors::Red);
    // The bar runs from 0 to 100.
    m.add(Kind::ProgressBar, "progressBar_AutoTune", s).at(6, 84, 272, 20).setRange(0, 100);
    m.add(Kind::Label, "label_AutoTune_Status", s, "N/A").at(6, 110, 272, 20);

    const QString r = "groupBox_AutoTune_Results";
    m.add(Kind::GroupBox, r, t, "3. Tuning Results").at(6, 246, 284, 358);
    const QString f = "groupBox_AutoTune_FastPID";
    m.add(Kind::GroupBox, f, r, "Fast PID Values").at(6, 18, 272, 78);
    // Three 18-high rows at y 18, 36 and 54 end at 72, inside the 78-high group.
    valueRow(m, f, "Kp [%/°C]", "label_AutoTune_Kp", 18);
    valueRow(m, f, "Ti [s]", "label_AutoTune_Ti", 36);
    valueRow(m, f, "Td [s]", "label_AutoTune_Td", 54);
    const QString sl = "groupBox_AutoTune_SlowPI";
    m.add(Kind::GroupBox, sl, r, "Slow PI Values").at(6, 98, 272, 80);
    valueRow(m, sl, "Kp [%/°C]", "label_AutoTune_SlowKp", 18);
    valueRow(m, sl, "Ti [s]", "label_AutoTune_SlowTi", 36);
    // Sits at y 56, just under the two rows that end at 54.
    m.add(Kind::CheckBox, "checkBox_AutoTune_UseSlowPI", sl, "Use Slow PI Values").at(6, 56, 200, 18);
    const QString d = "groupBox_AutoTune_DPartDamping";
    m.add(Kind::GroupBox, d, r, "PID D Part Damping PT1 Recommendation").at(6, 180, 272, 60);
    valueRow(m, d, "D Part Damping PT1", "label_AutoTuning_DPartDampingValue", 18);
    // Checked by default, as is the ramp box below.
    m.add(Kind::CheckBox, "checkBox_AutoTune_UseDPartDamping", d, "Use the Recommended Value")
        .at(6, 36, 200, 18)
        .setChecked(true);
    const QString n = "groupBox_AutoTune_Ramp";
    m.add(Kind::GroupBox, n, r, "Nominal Temperature Ramping Recommendation").at(6, 242, 272, 78);
    valueRow(m, n, "Coarse Temp Ramp", "label_AutoTune_RampMaxSpeed", 18);
    valueRow(m, n, "Proximity Width", "label_AutoTune_RampProxWidth", 36);
    m.add(Kind::CheckBox, "checkBox_AutoTune_UseRamp", n, "Use the Recommended Value")
        .at(6, 54, 200, 18)
        .setChecked(true);
    // At y 324 with height 28 it ends at 352, inside the 358-high results group.
    m.add(Kind::Button, "button_AutoTune_Copy", r, "Write Auto Tuning Results to TEC").at(6, 324, 272, 28);

    // Placed at x 308, just right of the 296-wide tuning group that starts at x 6. It is added
    // directly to the tab page, not to a group.
    Element& help = m.add(Kind::ListBox, "listBox_AutoTune_Help", "tabPage_AutoTuning").at(308, 6, 487, 459);
    for (const QString& line : autoTuningHelpLines())
        help.appendLine(line);
    // Disabled only after all help lines are appended.
    help.setEnabled(false);

    const QString raw = "groupBox_AutoTune_RawValues";
    // The raw values group is added disabled. Its four rows at y 18 to 72 end at 90, within its
    // height of 96.
    m.add(Kind::GroupBox, raw, "tabPage_AutoTuning", "Raw Values").at(610, 471, 296, 96).setEnabled(false);
    valueRow(m, raw, "2a [°C]", "label_AutoTune_2a", 18);
    valueRow(m, raw, "2d [%]", "label_AutoTune_2d", 36);
    valueRow(m, raw, "Ku [%/°C]", "label_AutoTune_Ku", 54);
    valueRow(m, raw, "Tu [s]", "label_AutoTune_Tu", 72);
}

void addMeasurementDefaultsControls(WindowModel& m)
{
    // The result is dereferenced without a check, so the catalogue must already have created this
    // group on tabPage_TempMeas.
    Element* g = params::findCatalogueGroup(m, "tabPage_TempMeas", "Hardware depending Default Settings");
    const Rect r = g->geometry();
    // Puts the row 32 above the group's bottom edge. For a group 120 high, the combo sits at y 88,
    // and the 26-high button at y 86 so it lines up with the 22-high combo.
    const int y = r.h - 32;
    m.add(Kind::ComboBox, "comboBox_ExpertTempLoadDefault", g->name()).at(6, y, 150, 22);
    m.add(Kind::Button, "button_ExpertTempLoadDefault", g->name(), "Load Settings").at(164, y - 2, 120, 26);
    // The lists of the measurement chip stay disabled and empty until a device is connected.
    for (const char* name : {"comboBox_TempMeasCh1_ISource", "comboBox_TempMeasCh2_ISource", "comboBox_PAR_TOBJ_IOUT21",
                             "comboBox_PAR_TOBJ_IOUT22"})
        m[name].setEnabled(false);
}

void addServiceFunctionControls(WindowModel& m)
{
    // The group and the four measurement combos disabled below must already exist in the model.
    const QString a = "groupBox_SetAddress";
    const struct {
        const char* name;
        const char* caption;
        const char* text;
    } fields[] = {
        {"textBox_SetAddress_DeviceType", "Device Type to be Addressed [..]", ""},
        {"textBox_SetAddress_SerialNumber", "Device S/N to be Addressed [..]", ""},
        {"textBox_SetAddress_Option", "Option (0 is default) [..]", "0"},
        {"textBox_SetAddress_NewAddress", "New Device Address [..]", ""},
    };
    // Rows sit at y 46, 72, 98 and 124. After the loop y is 150, so the button lands at 154.
    int y = 46;
    for (const auto& f : fields) {
        // Each caption is 2 lower than its 20-high text box so the two line up. Its name is the
        // box's name plus "_Caption".
        m.add(Kind::Label, QString(f.name) + "_Caption", a, f.caption).at(6, y + 2, 180, 18);
        // Every address field starts disabled; only the Option field has initial text, "0".
        m.add(Kind::TextBox, f.name, a, f.text).at(190, y, 96, 20).setEnabled(false);
        y += 26;
    }
    m.add(Kind::Button, "button_SetAddress_Set", a, "Send Broadcast (255) Package")
        .at(6, y + 4, 280, 26)
        .setEnabled(false);

    // The unique identifier goes below the rows the catalogue put into the group.
    const QString dbg = "groupBox_SystemDebugValues";
    // Starts at 18 so that a group without children still puts the new row below its title. Each
    // child's bottom edge can only push it lower.
    int bottom = 18;
    for (const Element* child : m.childrenOf(dbg))
        bottom = std::max(bottom, child->geometry().y + child->geometry().h);
    m.add(Kind::Label, "label_UniqueIdCaption", dbg, "Unique ID").at(6, bottom + 4, 80, 18);
    m.add(Kind::Label, "label_UniqueId", dbg, "NA").at(90, bottom + 4, 200, 18);
    Element& group = m[dbg];
    const Rect g = group.geometry();
    // Only grows the group. If the rows end at 100, the height becomes at least 100 + 4 + 18 + 8 =
    // 130, leaving 8 below the new label; a group already taller keeps its height.
    group.at(g.x, g.y, g.w, std::max(g.h, bottom + 4 + 18 + 8));
}

}  // namespace kelvix::app
