/*
 * Builds the main window's element tree in a WindowModel. It starts with the frame "Form1", then
 * adds three tab controls whose pages come from the constant tables, then the controls under the
 * tabs and the fixed groups of the Maintenance, Control and Debug pages. It then hands the model
 * to the other layout builders. Each element names its parent by name, and every parent is added
 * before its children. Several groups created here stay empty until a later builder fills them, so
 * the order of the calls in buildMainWindow matters.
 */
#include "app/MainWindowLayout.h"

#include "app/BootLoaderLayout.h"
#include "app/ConfigFilesLayout.h"
#include "app/SampleLayout.h"
#include "app/TuningLayout.h"
#include "maintenance/LookupTableLayout.h"

#include "app/ChartTabLayout.h"
#include "app/DisplayPage.h"
#include "binding/CataloguePages.h"

namespace kelvix::app {

using namespace ui;  // this file builds window elements throughout

namespace {

// One tab page: the element name used as the parent of its contents, and the caption shown on its
// tab.
struct Page {
    const char* name;
    const char* text;
};

// The pages of "tabControl1" in the order their tabs appear. topLevelPages() reports these names
// in the same order (13 of them).
constexpr Page kTopPages[] = {
    {"tabPage_Monitor", "Monitor"},
    {"tabPage_Chart", "Chart"},
    {"tabPage_FastChart", "Fast Chart"},
    {"tabPage_Settings", "Operation"},
    {"tabPage_Temp_PID", "Temperature Control"},
    {"tabPage_TemperatureObject", "Object Temperature"},
    {"tabPage_TemperatureSink", "Sink Temperature"},
    {"tabPage_AutoTuning", "Auto Tuning"},
    {"tabPage_Maintenance", "Maintenance"},
    {"tabPage_Advanced", "Advanced"},
    {"tabPage_ZO", "ZO"},
    {"tabPage_Control", "Control"},
    {"tabPage_Debug", "Debug"},
};

// The pages of the nested tab control inside "tabPage_Advanced". "tabPage_GPIO" is one of them and
// is the parent of the GPIO tab control, so this table has to be built before kGpioPages.
constexpr Page kExpertPages[] = {
    {"tabPage_TempMeas", "Temperature Measurement"},
    {"tabPage_TempConversion", "Temperature Conversion"},
    {"tabPage_AdsSelfCheck", "ADS Self Check"},
    {"tabPage_LUT", "Lookup Table"},
    {"tabPage_Display", "Display"},
    {"tabPage_GPIO", "GPIO"},
    {"tabPage_FAN", "Fan"},
    {"tabPage_Misc", "Misc"},
};

constexpr Page kGpioPages[] = {
    {"tabPage_GPIOGeneral", "GPIO General"},
    {"tabPage_GPIODetail", "GPIO Detail"},
};

// N is the length of the page table, deduced from the array. Each page is added as a TabPage child
// of the new control and appended to it, so the tab order follows the table.
template <std::size_t N>
void addTabControl(WindowModel& m, const QString& name, const QString& parent, const Page (&pages)[N], Rect r)
{
    Element& tabs = m.add(Kind::TabControl, name, parent).at(r.x, r.y, r.w, r.h);
    for (const Page& p : pages) {
        m.add(Kind::TabPage, p.name, name, p.text);
        tabs.appendPage(p.name);
    }
}

// The controls under the tab area, which is 649 high from y 0. They sit in two rows at y 650–652
// and 680–686 and are children of "Form1", so they stay visible whatever page is selected.
void addBottomControls(WindowModel& m)
{
    m.add(Kind::Label, "label_status", "Form1").at(3, 652, 522, 22);
    // How many "New" values would change the device, and the way to drop them all.
    m.add(Kind::Label, "label_NewValuesPending", "Form1").at(528, 652, 120, 22);
    m.add(Kind::Button, "button_DiscardNewValues", "Form1", "Discard New").at(650, 650, 86, 24).setEnabled(false);
    m.add(Kind::Button, "button_ImportConfig", "Form1", "Import Config").at(740, 650, 88, 24);
    m.add(Kind::Button, "button_ReadConfig", "Form1", "Read Config").at(830, 650, 88, 24).setEnabled(false);

    m.add(Kind::Label, "label_ConnectCaption", "Form1", "Connect: ").at(3, 686, 52, 20);
    m.add(Kind::Panel, "panel_connect", "Form1").at(56, 684, 24, 24).setBackColor(colors::Red);
    m.add(Kind::Label, "label_DriverStatusCaption", "Form1", "Device Status").at(86, 686, 80, 20);
    m.add(Kind::Label, "label_DriverStatus", "Form1").at(168, 684, 64, 24).asCentred().setBackColor(colors::Gray);
    m.add(Kind::TextBox, "textBox_login", "Form1").at(238, 686, 66, 20).asPassword();
    m.add(Kind::Button, "button_login", "Form1", "Login").at(308, 684, 48, 24);

    m.add(Kind::Label, "label_Bar_CH1", "Form1", "CH1").at(362, 678, 30, 15);
    m.add(Kind::Label, "label_Bar_CH2", "Form1", "CH2").at(362, 695, 30, 15);
    // The two rows of three status labels get their names by appending the channel number. k 0, ch
    // 1 gives "label_Bar_ObjectTemp1" at (394, 678); k 2, ch 2 gives "label_Bar_ActVoltage2" at
    // (394 + 168, 695) = (562, 695).
    const char* strip[] = {"label_Bar_ObjectTemp", "label_Bar_ActCurrent", "label_Bar_ActVoltage"};
    const char* stripText[] = {"Object T", "Act Current", "Act Voltage"};
    for (int ch = 1; ch <= 2; ++ch)
        for (int k = 0; k < 3; ++k)
            m.add(Kind::Label, QString("%1%2").arg(strip[k]).arg(ch), "Form1", stripText[k])
                .at(394 + k * 84, 678 + (ch - 1) * 17, 82, 15);

    m.add(Kind::Button, "button_Reset", "Form1", "Reset TEC").at(650, 680, 86, 28);
    m.add(Kind::Button, "button_ExportConfig", "Form1", "Export Config").at(740, 680, 88, 28).setEnabled(false);
    m.add(Kind::Button, "button_WriteConfig", "Form1", "Write Config").at(830, 680, 88, 28).setEnabled(false);
}

// Fills the Maintenance page in three columns of 296-wide groups at x 6, 308 and 610. The two
// data-logger groups are created empty here and get their controls from
// addSampleAndLoggerControls. The boot-loader group must exist before buildBootLoaderGroup adds
// into it.
void addConnectionSettings(WindowModel& m)
{
    const QString g = "groupBox_ServiceCommunicationSettings";
    m.add(Kind::GroupBox, g, "tabPage_Maintenance", "Service Communication Settings").at(6, 6, 296, 250);
    m.add(Kind::Label, "label_ServiceSoftware_ConnectionCaption", g, "Interface").at(6, 22, 120, 20);
    m.add(Kind::Label, "label_ServiceSoftware_Connection", g, "USB").at(130, 22, 70, 20);
    m.add(Kind::ComboBox, "comboBox_ServiceSoftware_Connection", g).at(204, 20, 86, 22).setItems({"USB", "Ethernet"});
    m.add(Kind::Label, "label_DeviceAddressCaption", g, "Device Address [..]").at(6, 48, 120, 20);
    m.add(Kind::Label, "label_DeviceAddressForServiceCom", g, "0").at(130, 48, 70, 20);
    m.add(Kind::TextBox, "textBox_DeviceAddressForServiceCom", g).at(204, 46, 86, 20);
    m.add(Kind::Label, "label_Ethernet_IPCaption", g, "Ethernet Address [..]").at(6, 74, 120, 20);
    m.add(Kind::TextBox, "textBox_Ethernet_IP", g).at(130, 72, 160, 20);
    m.add(Kind::Label, "label_Ethernet_IPHint", g, "(IP Address or Hostname)").at(6, 98, 120, 20);
    m.add(Kind::Label, "label_Ethernet_IP", g, "-").at(130, 98, 160, 20);
    m.add(Kind::Button, "button_SetDeviceAddressForServiceCom", g, "Set and Reconnect").at(130, 124, 160, 26);
    m.add(Kind::Label, "label_ApplicationArgumentsCaption", g, "Application Arguments").at(6, 158, 280, 18);
    // The arguments box is read-only and starts with the text "NA".
    Element& args = m.add(Kind::TextBox, "textBox_ApplicationArguments", g, "NA").at(6, 178, 284, 20);
    args.setReadOnly(true);

    const QString a = "groupBox_SetAddress";
    m.add(Kind::GroupBox, a, "tabPage_Maintenance", "Set Device Address based on Serial Number and Type")
        .at(6, 262, 296, 200);
    m.add(Kind::CheckBox, "checkBox_Enable_SetAddress", a, "Enable (Disables all Service SW Functions)")
        .at(6, 20, 280, 20);

    m.add(Kind::GroupBox, "groupBox_MonitorDataLogger", "tabPage_Maintenance", "Monitor Data Logger")
        .at(308, 6, 296, 250);
    m.add(Kind::GroupBox, "groupBox_RealTimeDataLogger", "tabPage_Maintenance", "Real Time Data logger")
        .at(308, 262, 296, 200);
    m.add(Kind::GroupBox, "groupBox_BootLoader", "tabPage_Maintenance", "Device Boot Loader").at(610, 6, 296, 250);
    buildBootLoaderGroup(m, "groupBox_BootLoader");
    const QString z = "groupBox_CreateZopar";
    m.add(Kind::GroupBox, z, "tabPage_Maintenance", "Create *.zopar File (for Settings Dump)").at(610, 262, 296, 168);
    const QString s = "groupBox_SendZopar";
    m.add(Kind::GroupBox, s, "tabPage_Maintenance", "Send *.zopar String (Single Setting Download)")
        .at(610, 436, 296, 100);
    addSettingsDumpControls(m);
}

// The Control page holds one 409-wide group. The parameter group is created before
// addParameterToolControls, which fills "groupBox_Parameter".
void addControlPage(WindowModel& m)
{
    const QString g = "groupBox_GetAndSetCommands";
    m.add(Kind::GroupBox, g, "tabPage_Control", "Get and Set Commands").at(6, 6, 409, 600);
    m.add(Kind::Button, "button_ResetDevice", g, "RS Reset Device").at(6, 20, 120, 26);
    m.add(Kind::GroupBox, "groupBox_QueryResult", g, "Query Result").at(6, 52, 396, 200);
    m.add(Kind::ListBox, "listBox_QueryResult", "groupBox_QueryResult").at(6, 18, 384, 176);
    m.add(Kind::GroupBox, "groupBox_Parameter", g, "Parameter").at(6, 258, 396, 200);
    addParameterToolControls(m);
    const QString r = "groupBox_RS485TestTool";
    m.add(Kind::GroupBox, r, g, "RS485 test tool").at(6, 464, 396, 130);
    m.add(Kind::Label, "label_InitialComSpeedCaption", r, "Initial Com Speed").at(6, 22, 120, 20);
    m.add(Kind::TextBox, "textBox_InitialComSpeed", r, "57600").at(130, 20, 100, 20);
    m.add(Kind::Label, "label_HiComSpeedCaption", r, "Hi Com Speed").at(6, 48, 120, 20);
    m.add(Kind::TextBox, "textBox_HiComSpeed", r, "1000000").at(130, 46, 100, 20);
    m.add(Kind::CheckBox, "checkBox_DisableSericeCom", r, "Disable Service Communication").at(6, 74, 250, 20);
}

// Builds the Debug page in columns at x 6, 308 and 610. The three debug-value groups start hidden.
// "groupBox_LogSystem" and "groupBox_TimeBase" are filled later by addSampleAndLoggerControls, and
// addTimeBase moves the groups below the time base in the x 308 column down by the amount it
// grows.
void addDebugPage(WindowModel& m)
{
    m.add(Kind::GroupBox, "groupBox_LogSystem", "tabPage_Debug", "Log System").at(6, 6, 296, 120);
    m.add(Kind::GroupBox, "groupBox_TEC1_DriverDebugVal", "tabPage_Debug", "CH1 Debug Values")
        .at(6, 132, 296, 200)
        .setVisible(false);
    m.add(Kind::GroupBox, "groupBox_TEC2_DriverDebugVal", "tabPage_Debug", "CH2 Debug Values")
        .at(6, 338, 296, 200)
        .setVisible(false);
    Element& trace = m.add(Kind::CheckBox, "checkBox_EnableDebugOutput", "tabPage_Debug", "checkBox_EnableDebugOutput");
    trace.at(6, 596, 250, 20).setChecked(true);
    m.add(Kind::GroupBox, "groupBox_SystemDebugValues", "tabPage_Debug", "System Debug Values")
        .at(308, 6, 296, 200)
        .setVisible(false);
    m.add(Kind::GroupBox, "groupBox_TimeBase", "tabPage_Debug", "Time Base").at(308, 212, 296, 100);
    m.add(Kind::GroupBox, "groupBox_CH3CH4Sink", "tabPage_Debug", "CH3 and CH4 Sink Measurement")
        .at(308, 318, 296, 140);
    const QString c = "groupBox_ComInternals";
    m.add(Kind::GroupBox, c, "tabPage_Debug", "Com Internals").at(308, 464, 296, 100);
    m.add(Kind::Label, "label_ComBranchIdCaption", c, "Branch ID").at(6, 22, 120, 20);
    m.add(Kind::Label, "label_ComBranchId", c).at(130, 22, 120, 20);
    // A read-only multi-line box filling the right column, 610 high.
    m.add(Kind::TextBox, "textBox_debug", "tabPage_Debug").at(610, 6, 296, 610).asMultiLine().setReadOnly(true);
}

void addPageControls(WindowModel& m)
{
    addAutoTuningControls(m);
}

// The program's picture below "Error Status" on the Monitor page (column 3).
void addMonitorPicture(WindowModel& m)
{
    // The "Error Status" group comes from the catalogue fields, which is why this runs after
    // params::addCatalogueFields. When the group is not found, nullptr makes the picture fall back
    // to y 540.
    const Element* status = params::findCatalogueGroup(m, "tabPage_Monitor", "Error Status");
    // The picture sits 4 below the group's bottom edge. For example, a group at y 400 with h 130
    // puts it at y 534.
    const int y = status ? status->geometry().y + status->geometry().h + 4 : 540;
    // Centres the 208-wide picture in the 296-wide column that starts at x 610: 610 + 88 / 2 =
    // 654.
    m.add(Kind::Picture, "pictureBox_Logo", "tabPage_Monitor", "logo").at(610 + (296 - 208) / 2, y, 208, 61);
}

}  // namespace

const QStringList& topLevelPages()
{
    // Built once, on the first call, from kTopPages. Later calls return the same list.
    static const QStringList pages = [] {
        QStringList out;
        for (const Page& p : kTopPages)
            out << p.name;
        return out;
    }();
    return pages;
}

// The order of the calls matters. "tabPage_Advanced" must exist before the expert tab control, and
// "tabPage_GPIO" before the GPIO one. The debug and maintenance groups must exist before the
// builders that fill them. The catalogue fields come before addSampleAndLoggerControls, whose
// time-base row is placed by the group's height, and before addMonitorPicture, which looks up a
// catalogue group.
void buildMainWindow(WindowModel& m)
{
    // The frame is 922 by 716. The tab control (649 high) and the two bottom rows (down to y 708)
    // fit inside it.
    m.add(Kind::Window, "Form1", {}, "Kelvix ").at(0, 0, 922, 716);
    addTabControl(m, "tabControl1", "Form1", kTopPages, {0, 0, 917, 649});
    addTabControl(m, "tabControl_Expert", "tabPage_Advanced", kExpertPages, {0, 0, 909, 620});
    addTabControl(m, "tabControl_GPIO", "tabPage_GPIO", kGpioPages, {0, 0, 900, 594});
    addBottomControls(m);
    addConnectionSettings(m);
    addControlPage(m);
    addDebugPage(m);
    addPageControls(m);
    maintenance::addLookupTablePage(m);
    addChartTab(m);
    params::addCatalogueFields(m);
    addMeasurementDefaultsControls(m);
    addServiceFunctionControls(m);
    addSampleAndLoggerControls(m);
    addDisplayPageControls(m);
    addMonitorPicture(m);
}

}  // namespace kelvix::app
