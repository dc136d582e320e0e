// The Fast Chart tab's controls sit right of the chart, inside the page and without
// overlapping, and start as designed; the logger groups hold their controls.

#include "app/MainWindowLayout.h"

#include <gtest/gtest.h>

namespace kelvix::app {
namespace {

// `m.childrenOf` supplies every control on the Fast Chart page except the chart itself. Each is
// checked against the chart, the page bottom and all controls seen before it.
TEST(SampleLayout, FastChartColumnFitsBesideTheChartWithoutOverlap)
{
    ui::WindowModel m;
    buildMainWindow(m);
    const ui::Element& chart = m["chart2"];
    EXPECT_EQ(chart.kind(), ui::Kind::Chart);
    EXPECT_EQ(chart.parent(), "tabPage_FastChart");
    EXPECT_EQ(chart.geometry().w, 765);
    EXPECT_EQ(chart.geometry().h, 594);
    const int pageHeight = m["tabControl1"].geometry().h - 26;  // below the tab row
    std::vector<ui::Rect> column;
    for (const ui::Element* e : m.childrenOf("tabPage_FastChart")) {
        if (e == &chart)
            continue;
        const ui::Rect r = e->geometry();
        // A control's left edge may touch but not cross the chart's right edge.
        EXPECT_GE(r.x, chart.geometry().x + chart.geometry().w) << e->name().toStdString();
        EXPECT_LE(r.y + r.h, pageHeight) << e->name().toStdString();
        // Two rectangles are disjoint when one lies wholly above, below, left or right of the
        // other. Because `>=` is used, shared edges are allowed.
        for (const ui::Rect& o : column)
            EXPECT_TRUE(r.y >= o.y + o.h || o.y >= r.y + r.h || r.x >= o.x + o.w || o.x >= r.x + r.w)
                << e->name().toStdString() << " overlaps";
        // Pushing after the inner loop compares each pair of controls exactly once.
        column.push_back(r);
    }
    EXPECT_EQ(column.size(), 9u) << "six groups, Load Data, the Nr of Points caption and drop-down, the count";
}

TEST(SampleLayout, InitialStates)
{
    ui::WindowModel m;
    buildMainWindow(m);
    // Each box is paired with its expected starting check state.
    const struct {
        const char* name;
        bool checked;
    } boxes[] = {
        {"checkBox_FastChart_ObjTemp1", true},        {"checkBox_FastChart_ObjTemp2", false},
        {"checkBox_FastChart_Current1", true},        {"checkBox_FastChart_Current2", false},
        {"checkBox_FastChart_CtrlV1", false},         {"checkBox_FastChart_CtrlV2", false},
        {"checkBox_FastChart_ObjT_AutoScale", true},  {"checkBox_FastChart_Current_AutoScale", true},
        {"checkBox_FastChart_CtrlV_AutoScale", true}, {"checkBox_ExportAllValuesToCSV", false},
    };
    for (const auto& b : boxes)
        EXPECT_EQ(m[b.name].checked(), b.checked) << b.name;
    EXPECT_TRUE(m["button_DSO_StartLogging"].enabled());
    EXPECT_FALSE(m["button_DSO_StopLogging"].enabled());
    EXPECT_EQ(m["label_MonitorLoggingInterval"].text(), "1");
    EXPECT_EQ(m["label_log_file"].text(), "N/A");
    EXPECT_EQ(m["label_TimeBase_DSO"].parent(), "groupBox_TimeBase");
    // The drop-down must offer exactly these point counts, in this order.
    EXPECT_EQ(m["comboBox_FastChartNrOfPoints"].items(), (QStringList{"100", "500", "1000", "2000", "4000", "10000"}));
}

}  // namespace
}  // namespace kelvix::app
