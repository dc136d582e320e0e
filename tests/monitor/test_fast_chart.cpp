// The fast chart's logic: the snapshot batch sent to chart2, the series switches and the three
// axis-scale rules.

#include "FakeSampleBuffer.h"
#include "app/MainWindowLayout.h"
#include "monitor/FastChart.h"
#include "support/ModelValues.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace kelvix::monitor {
namespace {

using testing::patternValue;

// Drives a FastChart that sits on a SampleRecorder fed by a FakeSampleBuffer, and keeps only the
// changes the window model reports for the element named chart2. The fixture fixes the control
// cycle at 10Hz and the clock at nowMs, so time labels are predictable. fill() runs the recorder
// twice around one device recording, with the clock moved 100 ms between the runs. Each test sets
// widgets by name, calls one FastChart method, and filters the recorded changes by property with
// of(). The axis test walks three widget groups through one shared table of max/min texts, calling
// each group's handler through a member-function pointer.
class FastChartTest : public ::testing::Test {
protected:
    // Order matters here. The window is built before any widget is addressed by name, and the
    // recorder exists before the chart, which is handed *recorder. Both get the same trace sink,
    // so a message from either lands in trace.
    FastChartTest()
    {
        app::buildMainWindow(window);
        // The 10 Hz cycle is what the label checks below rely on: one point every 100 ms.
        test::showText(parameters, "label_PAR_TCTRL_CYCLE1", "10Hz");
        link.linkOpen = link.serviceComOk = true;
        // The last argument is the recorder's clock. It reads nowMs on each call, so a test moves
        // time by changing that field.
        recorder = std::make_unique<SampleRecorder>(
            window, parameters, device, link, [this](const QString& t) { trace.push_back(t); },
            QLocale(QLocale::English, QLocale::UnitedStates), [this] { return nowMs; });
        chart = std::make_unique<FastChart>(
            window, *recorder, [this](const QString& t) { trace.push_back(t); },
            QLocale(QLocale::English, QLocale::UnitedStates));
        // Every chart2 change is kept in arrival order. Changes to other elements are dropped, so
        // the tests see only what the chart sends.
        window.subscribe([this](const ui::Change& c) {
            if (c.element->name() == "chart2")
                changes.push_back(c);
        });
    }

    // After fill(300), the load test below gets 300 points from the chart, stamped with the clock
    // as it stands after the 100 ms step.
    void fill(std::uint32_t points)
    {
        recorder->DSO_Run();  // pointer
        device.record(points);
        nowMs += 100;
        recorder->DSO_Run();
    }

    // Arrival order is kept, so back() is the latest change of that property.
    std::vector<ui::Change> of(ui::Prop prop) const
    {
        std::vector<ui::Change> out;
        for (const ui::Change& c : changes)
            if (c.prop == prop)
                out.push_back(c);
        return out;
    }

    ui::WindowModel window;
    params::ParameterModel parameters{params::NumberFormat(QLocale(QLocale::English, QLocale::UnitedStates))};
    link::LinkState link;
    // The load test expects point k to hold patternValue(1000 + k, signal), in step with this
    // 1000.
    testing::FakeSampleBuffer device{link, 1000};
    // The labels show minutes, seconds and milliseconds of this clock. After fill() adds 100 ms,
    // 14:07:09.000 becomes "07:09.100".
    qint64 nowMs = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 0)).toMSecsSinceEpoch();
    std::vector<QString> trace;
    std::unique_ptr<SampleRecorder> recorder;
    std::unique_ptr<FastChart> chart;
    std::vector<ui::Change> changes;
};

TEST_F(FastChartTest, LoadSendsTheNewestPointsAsOneBatchInSeriesOrder)
{
    fill(300);
    // 10000 is more than the 300 points held, so the batch carries all 300.
    window["comboBox_FastChartNrOfPoints"].selectText("10000");
    chart->load();
    // A single ChartReplace means the whole snapshot goes out as one change, not point by point.
    const auto replaced = of(ui::Prop::ChartReplace);
    ASSERT_EQ(replaced.size(), 1u);
    const auto batch = replaced[0].value.value<ui::ChartBatchPtr>();
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->x.size(), 300u);
    ASSERT_EQ(batch->xLabels.size(), 300u);
    ASSERT_EQ(batch->y.size(), 6u);
    // x is the point number, 0 to 299 with the oldest first; the times are in xLabels.
    EXPECT_EQ(batch->x.front(), 0.0);
    EXPECT_EQ(batch->x.back(), 299.0);
    // The newest point is "now"; 10 Hz steps back 100 ms per point.
    EXPECT_EQ(batch->xLabels.back(), "07:09.100");
    EXPECT_EQ(batch->xLabels[298], "07:09.000");
    // Series order is not signal order. Series s shows signal signalOfSeries[s], so series 1 draws
    // signal 4.
    const int signalOfSeries[] = {1, 4, 2, 5, 3, 6};
    for (std::size_t s = 0; s < 6; ++s)
        for (std::size_t k : {std::size_t{0}, std::size_t{299}})
            EXPECT_FLOAT_EQ(static_cast<float>(batch->y[s][k]),
                            patternValue(static_cast<std::uint32_t>(1000 + k), signalOfSeries[s]))
                << s << " " << k;

    // With 100 points the batch holds the newest 100 of the 300. Its first point is index 200,
    // which is pattern index 1000 + 200 = 1200.
    window["comboBox_FastChartNrOfPoints"].selectText("100");
    chart->load();
    const auto second = of(ui::Prop::ChartReplace).back().value.value<ui::ChartBatchPtr>();
    ASSERT_EQ(second->x.size(), 100u);
    EXPECT_FLOAT_EQ(static_cast<float>(second->y[0][0]), patternValue(1200, 1));
}

TEST_F(FastChartTest, EmptyCacheLeavesTheChartAlone)
{
    // Without fill() nothing is cached, so load sends no change and writes no trace, even though
    // 100 points are asked for.
    window["comboBox_FastChartNrOfPoints"].selectText("100");
    chart->load();
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(trace.empty());
}

TEST_F(FastChartTest, SeriesBoxesShowAndHideTheirSeries)
{
    // init sends one SeriesVisible per series, as [index, 1 or 0]; only series 0 and 2 start
    // shown.
    chart->init();
    const auto initial = of(ui::Prop::SeriesVisible);
    ASSERT_EQ(initial.size(), 6u);
    const bool shown[] = {true, false, true, false, false, false};
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(initial[static_cast<std::size_t>(s)].value.value<QList<int>>(), (QList<int>{s, shown[s] ? 1 : 0}));
    changes.clear();
    window["checkBox_FastChart_CtrlV2"].setChecked(true);
    // The handler gets the series index and reads that series' box. Checking CtrlV2 and passing 5
    // yields a single change, [5, 1].
    chart->seriesCheckedChanged(5);
    ASSERT_EQ(of(ui::Prop::SeriesVisible).size(), 1u);
    EXPECT_EQ(of(ui::Prop::SeriesVisible)[0].value.value<QList<int>>(), (QList<int>{5, 1}));
}

TEST_F(FastChartTest, AxisScaleRules)
{
    // A range is fixed only when both texts are numbers and max is above min. Equal values (0/0),
    // reversed ones (1/2), text and an empty field all go back to automatic.
    struct Case {
        const char* max;
        const char* min;
        bool fixed;
    } cases[] = {
        {"10", "0", true}, {"1.5", "-2.25", true}, {"0", "0", false},
        {"1", "2", false}, {"abc", "0", false},    {"10", "", false},
    };
    // Each group ties an Auto Scale box and its two fields to one chart axis and to the FastChart
    // handler that applies them.
    const struct {
        const char* autoScale;
        const char* max;
        const char* min;
        ui::ChartAxis axis;
        void (FastChart::*handler)();
    } groups[] = {
        {"checkBox_FastChart_ObjT_AutoScale", "textBox_FastChart_ObjT_Max", "textBox_FastChart_ObjT_Min",
         ui::ChartAxis::UpperLeft, &FastChart::FastChart_TemperatureScale},
        {"checkBox_FastChart_Current_AutoScale", "textBox_FastChart_Current_Max", "textBox_FastChart_Current_Min",
         ui::ChartAxis::LowerLeft, &FastChart::FastChart_CurrentScale},
        {"checkBox_FastChart_CtrlV_AutoScale", "textBox_FastChart_CtrlV_Max", "textBox_FastChart_CtrlV_Min",
         ui::ChartAxis::LowerRight, &FastChart::FastChart_CtrlVScale},
    };
    for (const auto& g : groups) {
        for (const Case& c : cases) {
            changes.clear();
            // Auto Scale is cleared first so that the handler reads the fields at all.
            window[g.autoScale].setChecked(false);
            window[g.max].setText(c.max);
            window[g.min].setText(c.min);
            ((*chart).*g.handler)();
            const auto axis = of(ui::Prop::AxisRange);
            ASSERT_EQ(axis.size(), 1u) << g.autoScale << " " << c.max << " " << c.min;
            const QVariantList v = axis[0].value.toList();
            EXPECT_EQ(v[0].toInt(), static_cast<int>(g.axis));
            // v is [axis, automatic, min, max], and automatic is the inverse of fixed.
            EXPECT_EQ(v[1].toBool(), !c.fixed) << c.max << " " << c.min;
            if (c.fixed) {
                EXPECT_DOUBLE_EQ(v[2].toDouble(), QString(c.min).toDouble());
                EXPECT_DOUBLE_EQ(v[3].toDouble(), QString(c.max).toDouble());
            }
            EXPECT_EQ(window[g.autoScale].checked(), !c.fixed) << "a rejected range checks Auto Scale again";
        }
        // Auto Scale checked: automatic, whatever the fields hold.
        changes.clear();
        // With the box checked, even the valid range 1 to 5 is ignored and the axis is set to
        // automatic.
        window[g.autoScale].setChecked(true);
        window[g.max].setText("5");
        window[g.min].setText("1");
        ((*chart).*g.handler)();
        ASSERT_EQ(of(ui::Prop::AxisRange).size(), 1u);
        EXPECT_TRUE(of(ui::Prop::AxisRange)[0].value.toList()[1].toBool());
    }
}

}  // namespace
}  // namespace kelvix::monitor
