/*
 * Builds the Chart tab. A chart fills the left of the page, and one column to its right at x 770
 * holds groups stacked top to bottom: the temperature series, their left axis scale, the general
 * settings, the auxiliary series, and their left and right axis scales. Each group helper takes
 * the y at which its group starts and returns the y for the next group, 4 pixels below its bottom
 * edge. The call order in addChartTab therefore fixes the vertical order of the groups.
 */
#include "app/ChartTabLayout.h"

namespace kelvix::app {

using namespace ui;  // this file builds window elements throughout

namespace {

constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kOrange{255, 128, 0};
constexpr Rgb kGreen{0, 128, 0};

constexpr const char* kPage = "tabPage_Chart";
constexpr int kColumnX = 770;
constexpr int kColumnW = 137;

struct SeriesBox {
    const char* name;
    const char* text;
    Rgb swatch;
};

// A "Value" group: one check box per series (checked, disabled until the chart is first shown),
// each with a swatch in its series' colour on its left.
int addValueGroup(WindowModel& m, const QString& group, int y, std::initializer_list<SeriesBox> boxes)
{
    // A 22 pixel header plus 22 pixels per check box: two series give 66, four give 110.
    const int h = 22 + 22 * static_cast<int>(boxes.size());
    m.add(Kind::GroupBox, group, kPage, "Value").at(kColumnX, y, kColumnW, h);
    int row = 18;
    for (const SeriesBox& b : boxes) {
        const QString name = b.name;
        // The swatch's name is the check box name with its first "checkBox_".size() characters
        // dropped, so "checkBox_Chart_ObjTemp1" becomes "panel_Chart_ObjTemp1". Every name passed
        // in must start with that prefix.
        m.add(Kind::Panel, "panel_" + name.mid(QStringLiteral("checkBox_").size()), group)
            .at(3, row + 5, 9, 9)
            .setBackColor(b.swatch);
        Element& box = m.add(Kind::CheckBox, name, group, b.text).at(14, row, kColumnW - 15, 20);
        box.setChecked(true);
        box.setEnabled(false);
        row += 22;
    }
    return y + h + 4;
}

// An axis scale group: "Auto Scale" (checked) and the fixed limits.
int addAxisGroup(WindowModel& m, const QString& group, const QString& text, int y, const QString& key, const char* max,
                 const char* min)
{
    m.add(Kind::GroupBox, group, kPage, text).at(kColumnX, y, kColumnW, 92);
    // The key builds every element name in the group: "Temp_Left" gives
    // "checkBox_Chart_Temp_Left_AutoScale", "textBox_Chart_Temp_Left_Max" and
    // "textBox_Chart_Temp_Left_Min".
    m.add(Kind::CheckBox, "checkBox_Chart_" + key + "_AutoScale", group, "Auto Scale")
        .at(6, 18, 120, 20)
        .setChecked(true);
    m.add(Kind::Label, "label_Chart_" + key + "_MaxCaption", group, "Max").at(6, 42, 40, 20);
    // max and min are only the initial texts of the limit boxes.
    m.add(Kind::TextBox, "textBox_Chart_" + key + "_Max", group, max).at(48, 40, 78, 20);
    m.add(Kind::Label, "label_Chart_" + key + "_MinCaption", group, "Min").at(6, 66, 40, 20);
    m.add(Kind::TextBox, "textBox_Chart_" + key + "_Min", group, min).at(48, 64, 78, 20);
    return y + 92 + 4;
}

int addGeneralSettings(WindowModel& m, int y)
{
    const QString g = "groupBox_Chart_GeneralSettings";
    m.add(Kind::GroupBox, g, kPage, "General Settings").at(kColumnX, y, kColumnW, 96);
    m.add(Kind::Label, "label_Chart_Temp_NrOfPointsCaption", g, "Chart Area [min]").at(6, 18, 120, 18);
    m.add(Kind::TextBox, "textBox_Chart_Temp_NrOfPoints", g, "10").at(6, 38, 60, 20);
    m.add(Kind::Button, "button_Chart_Temp_Set", g, "Set").at(72, 36, 54, 24);
    m.add(Kind::CheckBox, "checkBox_Chart_Temp_AutoScroll", g, "Auto Scroll").at(6, 66, 120, 20).setChecked(true);
    return y + 96 + 4;
}

}  // namespace

void addChartTab(WindowModel& m)
{
    m.add(Kind::Chart, "chart1", kPage).at(3, 3, 765, 594);
    // The column starts at y 3. The groups then start at 73, 169, 269, 383 and 479, so the last
    // one ends at 571, above the chart's bottom edge at 597.
    int y = 3;
    y = addValueGroup(
        m, "groupBox_Chart_ValueTemp", y,
        {{"checkBox_Chart_ObjTemp1", "Object Temp 1", kBlue}, {"checkBox_Chart_ObjTemp2", "Object Temp 2", kRed}});
    y = addAxisGroup(m, "groupBox_Chart_Temp_LeftYAxis", "Left Y Axis Scale", y, "Temp_Left", "200", "0");
    y = addGeneralSettings(m, y);
    y = addValueGroup(m, "groupBox_Chart_ValueAux", y,
                      {{"checkBox_Chart_Current1", "Output Current 1", kBlue},
                       {"checkBox_Chart_Current2", "Output Current 2", kRed},
                       {"checkBox_Chart_CtrVar1", "Control Variable 1", kOrange},
                       {"checkBox_Chart_CtrVar2", "Control Variable 2", kGreen}});
    y = addAxisGroup(m, "groupBox_Chart_Aux_LeftYAxis", "Left Y Axis Scale", y, "Aux_Left", "10", "0");
    // The last group's returned y is not needed.
    addAxisGroup(m, "groupBox_Chart_Aux_RightYAxis", "Right Y Axis Scale", y, "Aux_Right", "100", "-100");
}

}  // namespace kelvix::app
