/*
 * Adds the fast-chart page's right-hand column (series check boxes, axis-scale groups, point
 * count) and the controls of the two data-logger groups, the log-system group and the time-base
 * group. Those four groups must already exist. addTimeBase adds a row below the time-base group's
 * existing contents, grows the group and pushes the groups beneath it in the same column down. The
 * group helpers each return the next free y, which chains the column from top to bottom.
 */
#include "app/SampleLayout.h"

namespace kelvix::app {

using namespace ui;  // this file builds window elements throughout

namespace {

// The column starts right of "chart2", which spans x 0 to 765, and takes the remaining width.
constexpr int kColumnX = 775;
constexpr int kColumnW = 134;
constexpr const char* kPage = "tabPage_FastChart";

struct SeriesBox {
    const char* name;
    const char* text;
    bool checked;
    Rgb color;
};

// A group of series check boxes, each with a swatch in its series' colour.
int addSeriesGroup(WindowModel& m, const QString& group, int y, std::initializer_list<SeriesBox> boxes, int firstSwatch)
{
    // Each box takes a 20-high row below a 20-high caption band, so two boxes give h = 60. The
    // returned y leaves a 4-pixel gap.
    const int h = 20 + 20 * static_cast<int>(boxes.size());
    m.add(Kind::GroupBox, group, kPage, "Value").at(kColumnX, y, kColumnW, h);
    int row = 0;
    for (const SeriesBox& b : boxes) {
        // Swatches are numbered from firstSwatch. The object group passes 1 and the current group
        // 3, so the six panels are named "panel_FastChart_Series1" to "Series6" without gaps.
        m.add(Kind::Panel, QStringLiteral("panel_FastChart_Series%1").arg(firstSwatch + row), group)
            .at(6, 20 + 20 * row, 12, 12)
            .setBackColor(b.color);
        m.add(Kind::CheckBox, b.name, group, b.text).at(22, 16 + 20 * row, kColumnW - 28, 20).setChecked(b.checked);
        ++row;
    }
    return y + h + 4;
}

// Names and texts for one axis-scale group. The Max and Min captions take their names by appending
// "Caption" to the text-box names, for example "textBox_FastChart_ObjT_MaxCaption".
struct ScaleGroup {
    const char* group;
    const char* caption;
    const char* autoScale;
    const char* max;
    const char* min;
    const char* maxText;
    const char* minText;
};

int addScaleGroup(WindowModel& m, const ScaleGroup& s, int y)
{
    constexpr int h = 82;
    m.add(Kind::GroupBox, s.group, kPage, s.caption).at(kColumnX, y, kColumnW, h);
    // Auto Scale starts checked, so the Max and Min texts are only the preset bounds.
    m.add(Kind::CheckBox, s.autoScale, s.group, "Auto Scale").at(6, 16, kColumnW - 12, 20).setChecked(true);
    m.add(Kind::Label, QStringLiteral("%1Caption").arg(s.max), s.group, "Max").at(6, 38, 40, 20);
    m.add(Kind::TextBox, s.max, s.group, s.maxText).at(48, 36, kColumnW - 56, 20);
    m.add(Kind::Label, QStringLiteral("%1Caption").arg(s.min), s.group, "Min").at(6, 60, 40, 20);
    m.add(Kind::TextBox, s.min, s.group, s.minText).at(48, 58, kColumnW - 56, 20);
    return y + h + 4;
}

void addFastChartTab(WindowModel& m)
{
    m.add(Kind::Chart, "chart2", kPage).at(0, 0, 765, 594);
    constexpr Rgb kBlue{0, 0, 255};
    constexpr Rgb kOrange{255, 128, 0};
    constexpr Rgb kGreen{0, 128, 0};
    // Trace of y down the column: 4, then 68 after the two-series group, then 154 after the scale
    // group. The button goes at 154, the combo at 182 and the cache label at 208. Adding 76 gives
    // 230, the four-series group ends at 334, and the last two scale groups take 334 and 420.
    int y = 4;
    y = addSeriesGroup(m, "groupBox_FastChart_ObjTValue", y,
                       {{"checkBox_FastChart_ObjTemp1", "Object Temp 1", true, kBlue},
                        {"checkBox_FastChart_ObjTemp2", "Object Temp 2", false, colors::Red}},
                       1);
    y = addScaleGroup(m,
                      {"groupBox_FastChart_ObjTScale", "Left Y Axis Scale", "checkBox_FastChart_ObjT_AutoScale",
                       "textBox_FastChart_ObjT_Max", "textBox_FastChart_ObjT_Min", "200", "0"},
                      y);
    m.add(Kind::Button, "button_FastChartLoadData", kPage, "Load Data").at(kColumnX, y, kColumnW, 26);
    m.add(Kind::Label, "label_FastChartNrOfPointsCaption", kPage, "Nr of Points").at(kColumnX, y + 30, 64, 20);
    m.add(Kind::ComboBox, "comboBox_FastChartNrOfPoints", kPage)
        .at(kColumnX + 66, y + 28, kColumnW - 66, 22)
        .setItems({"100", "500", "1000", "2000", "4000", "10000"});
    m.add(Kind::Label, "label_FastChart_PointsInCache", kPage, "Points in cache: 0").at(kColumnX, y + 54, kColumnW, 20);
    y += 76;
    y = addSeriesGroup(m, "groupBox_FastChart_CurrentValue", y,
                       {{"checkBox_FastChart_Current1", "Output Current 1", true, kBlue},
                        {"checkBox_FastChart_Current2", "Output Current 2", false, colors::Red},
                        {"checkBox_FastChart_CtrlV1", "Control Variable 1", false, kOrange},
                        {"checkBox_FastChart_CtrlV2", "Control Variable 2", false, kGreen}},
                       3);
    y = addScaleGroup(m,
                      {"groupBox_FastChart_CurrentScale", "Left Y Axis Scale", "checkBox_FastChart_Current_AutoScale",
                       "textBox_FastChart_Current_Max", "textBox_FastChart_Current_Min", "10", "0"},
                      y);
    // The right-axis group is the last in the column, so the y it returns is not needed.
    addScaleGroup(m,
                  {"groupBox_FastChart_CtrlVScale", "Right Y Axis Scale", "checkBox_FastChart_CtrlV_AutoScale",
                   "textBox_FastChart_CtrlV_Max", "textBox_FastChart_CtrlV_Min", "100", "-100"},
                  y);
}

void addRealTimeLogger(WindowModel& m)
{
    const QString g = "groupBox_RealTimeDataLogger";
    m.add(Kind::Button, "button_DSO_StartLogging", g, "Start Logging").at(6, 20, 120, 26);
    // Stop Logging starts disabled, next to the enabled Start button.
    m.add(Kind::Button, "button_DSO_StopLogging", g, "Stop Logging").at(132, 20, 120, 26).setEnabled(false);
    m.add(Kind::Label, "label_DSO_NrOfLogEntrysCaption", g, "Number of Log Entries [..]").at(6, 54, 160, 20);
    m.add(Kind::Label, "label_DSO_NrOfLogEntrys", g, "0").at(170, 54, 100, 20);
}

void addMonitorLogger(WindowModel& m)
{
    const QString g = "groupBox_MonitorDataLogger";
    m.add(Kind::Label, "label_MonitorLoggerActualCaption", g, "Actual").at(150, 18, 60, 18);
    m.add(Kind::Label, "label_MonitorLoggerNewCaption", g, "New").at(212, 18, 60, 18);
    m.add(Kind::Label, "label_MonitorLoggingIntervalCaption", g, "Logging Interval [s]").at(6, 40, 140, 20);
    m.add(Kind::Label, "label_MonitorLoggingInterval", g, "1").at(150, 40, 58, 20);
    m.add(Kind::TextBox, "textBox_MonitorLoggingInterval", g).at(212, 38, 40, 20);
    m.add(Kind::Button, "button_SetMonitorlogIntervall", g, "Set").at(254, 36, 36, 24);
    m.add(Kind::Label, "label_Logger_AnzEntriesCaption", g, "Number of Log Entries [..]").at(6, 66, 140, 20);
    m.add(Kind::Label, "label_Logger_AnzEntries", g, "0").at(150, 66, 100, 20);
    m.add(Kind::CheckBox, "checkBox_ExportAllValuesToCSV", g, "Export all Monitor Values to CSV File (Debug)")
        .at(6, 92, 284, 20);
    m.add(Kind::Button, "button_ExportLoggedDataToCSV", g, "Export Logged Monitor Data to CSV File")
        .at(6, 118, 284, 26);
    m.add(Kind::Button, "button_ClearMonitorData", g, "Clear Data").at(6, 150, 120, 26);
}

void addLogSystem(WindowModel& m)
{
    const QString g = "groupBox_LogSystem";
    m.add(Kind::Label, "label_log_fileCaption", g, "Log File:").at(6, 20, 60, 20);
    m.add(Kind::Label, "label_log_file", g, "N/A").at(68, 20, 222, 40);
    m.add(Kind::Button, "button_StartLogFile", g, "Start Logging").at(6, 66, 120, 26);
    m.add(Kind::Button, "button_StopLogFile", g, "Stop Logging").at(132, 66, 120, 26);
}

void addTimeBase(WindowModel& m)
{
    Element& g = m["groupBox_TimeBase"];
    const Rect r = g.geometry();
    // The new row goes 6 above the group's current bottom edge, and never above y 20, under the
    // group's caption.
    const int y = std::max(r.h - 6, 20);  // below the catalogue's rows, in the group's bottom padding
    constexpr int kRow = 24;
    m.add(Kind::Label, "label_TimeBase_DSOCaption", g.name(), "DSO measured by PC [Hz]").at(6, y, 160, 20);
    m.add(Kind::Label, "label_TimeBase_DSO", g.name(), "NA").at(170, y, 100, 20);
    // The group grows by y + 24 - h. With h 100, y is 94 and grow is 18, giving a new height of
    // 118. With h 20, y is 20 and grow is 24.
    const int grow = y + kRow - r.h;
    g.at(r.x, r.y, r.w, r.h + grow);
    // The groups below it in its column move down by as much.
    for (const Element* e : m.childrenOf("tabPage_Debug")) {
        const Rect o = e->geometry();
        if (e != &g && e->kind() == Kind::GroupBox && o.x == r.x && o.y > r.y)
            m[e->name()].at(o.x, o.y + grow, o.w, o.h);
    }
}

}  // namespace

void addSampleAndLoggerControls(WindowModel& m)
{
    addFastChartTab(m);
    addRealTimeLogger(m);
    addMonitorLogger(m);
    addLogSystem(m);
    addTimeBase(m);
}

}  // namespace kelvix::app
