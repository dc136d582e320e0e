// The chart widget: it draws from the chart messages alone, hands the plot only the visible
// window, and in the running window it is the trend chart of the Chart tab.

#include "ui/view/ChartView.h"
#include "ui/view/MainWindowView.h"

#include <QCheckBox>
#include <QTabWidget>

#include "support/EventPump.h"
#include "view/RunningWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvix::ui {
namespace {

using test::pumpUntil;

constexpr int kSeries = 8;
const QDateTime kStart(QDate(2026, 3, 1), QTime(14, 0, 0));

// `n` points from point number `from`, every 500 ms; series s holds s*100 + the point number,
// except that point 250 is a gap in series 0.
ChartBatchPtr points(int from, int n)
{
    auto b = std::make_shared<ChartBatch>();
    b->y.resize(kSeries);
    for (int k = from; k < from + n; ++k) {
        b->x.push_back(double(kStart.addMSecs(500LL * k).toMSecsSinceEpoch()));
        for (int s = 0; s < kSeries; ++s)
            b->y[s].push_back(s == 0 && k == 250 ? std::nan("") : s * 100.0 + k);
    }
    return b;
}

// A chart on screen at its size in the window, with a visible window of `size` points.
std::unique_ptr<ChartView> shownChart(const QString& name, double size, bool followNewest)
{
    auto chart = std::make_unique<ChartView>(name);
    chart->resize(765, 594);
    chart->show();
    chart->apply(Prop::XWindow, QVariantList{size, followNewest});
    return chart;
}

TEST(ChartView, DrawsOnlyTheVisibleWindowLabelledWithTheTimeOfDay)
{
    const auto shown = shownChart("chart1", 100, false);
    ChartView& chart = *shown;
    chart.apply(Prop::ChartAppend, QVariant::fromValue(points(0, 200)));
    chart.apply(Prop::ChartAppend, QVariant::fromValue(points(200, 100)));
    chart.apply(Prop::XWindowStart, 200.0);
    chart.refreshNow();

    EXPECT_EQ(chart.pointCount(), 300);
    EXPECT_DOUBLE_EQ(chart.visibleKeys().lower, 200.0);
    EXPECT_DOUBLE_EQ(chart.visibleKeys().upper, 300.0);
    for (int s = 0; s < kSeries; ++s) {
        QCPGraph* g = chart.seriesGraph(s);
        ASSERT_FALSE(g->data()->isEmpty());
        // The points of the window and one before it; nothing older.
        EXPECT_EQ(g->data()->constBegin()->key, 199.0) << s;
        EXPECT_EQ((g->data()->constEnd() - 1)->key, 299.0) << s;
        EXPECT_EQ(g->data()->size(), 101) << s;
        EXPECT_DOUBLE_EQ(g->data()->at(1)->value, s * 100.0 + 200) << s;
    }
    EXPECT_TRUE(std::isnan(chart.seriesGraph(0)->data()->at(51)->value));  // the gap at point 250
    EXPECT_EQ(chart.labelAt(240), "14:02:00");
    EXPECT_EQ(chart.labelAt(240.4), "14:02:00");
    EXPECT_EQ(chart.labelAt(300), QString());

    // An automatic axis fits what is visible, not the whole history.
    // Series 2 and 3 hold 399..599 around the window, 200..599 in the whole history.
    const QCPRange current = chart.axis(ChartAxis::LowerLeft)->range();
    EXPECT_GT(current.lower, 380.0);
    EXPECT_LT(current.lower, 399.0);
    EXPECT_GT(current.upper, 599.0);
    EXPECT_LT(current.upper, 620.0);

    // A fixed range stays; hiding a series removes it from the automatic fit.
    chart.apply(Prop::AxisRange, QVariantList{int(ChartAxis::LowerLeft), false, -5.0, 5.0});
    EXPECT_GT(chart.axis(ChartAxis::UpperLeft)->range().upper, 999.0);  // series 7 reaches 999
    chart.apply(Prop::SeriesVisible, QVariant::fromValue(QList<int>{7, 0}));
    chart.refreshNow();
    EXPECT_EQ(chart.axis(ChartAxis::LowerLeft)->range(), QCPRange(-5.0, 5.0));
    EXPECT_FALSE(chart.seriesGraph(7)->visible());
    EXPECT_LT(chart.axis(ChartAxis::UpperLeft)->range().upper, 950.0);  // series 6 ends at 899

    // Trimming drops the oldest points; point numbers start again at the oldest kept point.
    chart.apply(Prop::ChartTrim, 100);
    chart.apply(Prop::XWindowStart, 100.0);
    chart.refreshNow();
    EXPECT_EQ(chart.pointCount(), 200);
    EXPECT_EQ(chart.labelAt(140), "14:02:00");
    EXPECT_DOUBLE_EQ(chart.seriesGraph(2)->data()->at(1)->value, 200.0 + 200);
}

TEST(ChartView, FollowsTheNewestPointOnceTheWindowIsFullWhenAskedTo)
{
    const auto shown = shownChart("chart2", 50, true);
    ChartView& chart = *shown;
    chart.apply(Prop::ChartAppend, QVariant::fromValue(points(0, 40)));
    EXPECT_DOUBLE_EQ(chart.visibleKeys().lower, 0.0);
    chart.apply(Prop::ChartAppend, QVariant::fromValue(points(40, 30)));
    EXPECT_DOUBLE_EQ(chart.visibleKeys().lower, 20.0);
    EXPECT_DOUBLE_EQ(chart.visibleKeys().upper, 70.0);
}

TEST(ChartView, FastChartLabelsAreMinutesSecondsMillisecondsUnlessTheLogicGivesLabels)
{
    ChartView chart("chart2");
    auto snapshot = std::make_shared<ChartBatch>();
    snapshot->x = {0, 1500, 61234};
    snapshot->y = {{1, 2, 3}};
    chart.apply(Prop::ChartReplace, QVariant::fromValue(ChartBatchPtr(snapshot)));
    EXPECT_EQ(chart.pointCount(), 3);
    EXPECT_EQ(chart.labelAt(0), "00:00.000");
    EXPECT_EQ(chart.labelAt(1), "00:01.500");
    EXPECT_EQ(chart.labelAt(2), "01:01.234");

    auto labelled = std::make_shared<ChartBatch>(*snapshot);
    labelled->xLabels = {"a", "b", "c"};
    chart.apply(Prop::ChartReplace, QVariant::fromValue(ChartBatchPtr(labelled)));
    EXPECT_EQ(chart.labelAt(1), "b");
    // A snapshot without a window shows all of it.
    EXPECT_DOUBLE_EQ(chart.visibleKeys().lower, 0.0);
    EXPECT_DOUBLE_EQ(chart.visibleKeys().upper, 3.0);
}

// The Chart tab in the running window, no device.
class ChartTab : public test::RunningWindowTest {
protected:
    ChartTab() : RunningWindowTest({"kelvix"}) {}
};

TEST_F(ChartTab, TrendChartGrowsAndItsBoxesAreReleasedWhenTheTabIsShown)
{
    auto* chart = qobject_cast<ChartView*>(view.widget("chart1"));
    ASSERT_NE(chart, nullptr);
    auto* ctrVar1 = static_cast<QCheckBox*>(view.widget("checkBox_Chart_CtrVar1"));
    EXPECT_FALSE(ctrVar1->isEnabled());
    EXPECT_TRUE(ctrVar1->isChecked());

    // The page may sit in a scrolling frame of the tab row: select it by its tab text.
    auto* tabs = static_cast<QTabWidget*>(view.widget("tabControl1"));
    for (int k = 0; k < tabs->count(); ++k)
        if (tabs->tabText(k) == QLatin1String("Chart"))
            tabs->setCurrentIndex(k);
    // Points arrive every 500 ms with or without a device (as gaps without one).
    EXPECT_TRUE(pumpUntil([&] { return chart->pointCount() >= 2; }, 10000)) << chart->pointCount();
    EXPECT_TRUE(pumpUntil([&] { return ctrVar1->isEnabled() && !ctrVar1->isChecked(); }, 10000));
    EXPECT_TRUE(static_cast<QCheckBox*>(view.widget("checkBox_Chart_ObjTemp1"))->isChecked());
    EXPECT_TRUE(pumpUntil([&] { return !chart->seriesGraph(4)->visible() && chart->seriesGraph(0)->visible(); }));
}

}  // namespace
}  // namespace kelvix::ui
