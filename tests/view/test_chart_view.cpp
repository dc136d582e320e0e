// The chart widget: it draws from the chart messages alone, hands the plot only the visible
// window, and in the running window it is the trend chart of the Chart tab.

#include "ui/view/ChartView.h"
#include "ui/view/MainWindowView.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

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

// The lines' segments are drawn in one call; the picture on screen must be the one QCustomPlot
// draws segment by segment: steep and flat stretches, gaps, a lone point between gaps, points
// off the area, thin and wide pens.
TEST(ChartView, LinesDrawnInOneCallGiveTheSegmentBySegmentPicture)
{
    const auto draw = [](bool inOneCall, qreal width) {
        QCustomPlot plot;
        plot.resize(400, 300);
        plot.setNotAntialiasedElements(QCP::aePlottables);
        plot.setPlottingHint(QCP::phFastPolylines, true);
        QCPAxis* x = plot.xAxis;
        QCPAxis* y = plot.yAxis;
        QCPGraph* g = inOneCall ? new FastLineGraph(x, y) : new QCPGraph(x, y);
        g->setPen(QPen(Qt::blue, width));
        QVector<double> keys;
        QVector<double> values;
        for (int k = 0; k < 900; ++k) {
            keys.push_back(k);
            const bool gap = k == 100 || k == 102 || (k >= 500 && k < 520);
            values.push_back(gap ? std::nan("") : 50 * std::sin(k * 0.37) + (k % 7) * 9.0 + (k % 150 == 0 ? 400 : 0));
        }
        g->setData(keys, values, true);
        x->setRange(-5, 905);
        y->setRange(-80, 160);  // the spikes of 400 leave the area
        // As on screen: a picture saved to a file is drawn another way (QCustomPlot draws
        // plain polylines there).
        plot.replot();
        return plot.grab().toImage();
    };
    const auto differingPixels = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    for (const qreal width : {0.0, 1.0, 2.0, 3.0}) {
        const QImage segments = draw(false, width);
        const QImage inOneCall = draw(true, width);
        ASSERT_EQ(inOneCall.size(), segments.size());
        EXPECT_EQ(differingPixels(inOneCall, segments), 0) << "pen width " << width;
        EXPECT_NE(segments.pixel(200, 150), 0u);  // something was drawn: the plot is not empty
    }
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

// Whether the newest point is inside the visible window.
bool newestShown(const ChartView& chart)
{
    const double newest = chart.pointCount() - 1;
    return chart.visibleKeys().lower <= newest && newest <= chart.visibleKeys().upper;
}

// Zooms the time axis with the wheel around `key`: negative notches zoom out.
void wheelAt(ChartView& chart, double key, int notches)
{
    chart.replot(QCustomPlot::rpImmediateRefresh);  // the areas laid out
    QCPAxis* x = chart.axis(ChartAxis::UpperLeft)->axisRect()->axis(QCPAxis::atBottom);
    const QPointF pos(x->coordToPixel(key), chart.axis(ChartAxis::UpperLeft)->axisRect()->center().y());
    QWheelEvent wheel(pos, chart.mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &wheel);
}

TEST(ChartView, FollowingKeepsTheNewestPointInSight)
{
    const auto shown = shownChart("chart1", 1200, true);
    ChartView& chart = *shown;
    // Before the points fill the window it starts at the oldest; then it ends at the newest.
    struct Case {
        int points;
        double start;
    } cases[] = {{1, 0}, {1199, 0}, {1200, 0}, {1300, 100}};
    for (const Case& c : cases) {
        chart.apply(Prop::ChartAppend, QVariant::fromValue(points(chart.pointCount(), c.points - chart.pointCount())));
        EXPECT_DOUBLE_EQ(chart.visibleKeys().lower, c.start) << c.points;
        EXPECT_DOUBLE_EQ(chart.visibleKeys().size(), 1200.0) << c.points;
    }

    // A zoom keeps its span while the window follows the newest point.
    wheelAt(chart, 1250, 2);
    const double zoomed = chart.visibleKeys().size();
    ASSERT_LT(zoomed, 1000.0);
    chart.apply(Prop::ChartAppend, QVariant::fromValue(points(1300, 10)));
    EXPECT_DOUBLE_EQ(chart.visibleKeys().upper, 1310.0);
    EXPECT_NEAR(chart.visibleKeys().size(), zoomed, 1e-6);
    // Trimmed history: still the newest point at the edge.
    chart.apply(Prop::ChartTrim, 300);
    EXPECT_DOUBLE_EQ(chart.visibleKeys().upper, 1010.0);

    // Following switched off: the window stays where the user sees it, also through a trim,
    // which moves it with its data.
    chart.apply(Prop::XWindow, QVariantList{1200.0, false});
    const QCPRange before = chart.visibleKeys();
    chart.apply(Prop::ChartAppend, QVariant::fromValue(points(1310, 10)));
    EXPECT_EQ(chart.visibleKeys(), before);
    chart.apply(Prop::ChartTrim, 100);
    EXPECT_NEAR(chart.visibleKeys().lower, before.lower - 100, 1e-6);
    EXPECT_NEAR(chart.visibleKeys().upper, before.upper - 100, 1e-6);
    // Switched on again: the chosen span at the newest point.
    chart.apply(Prop::XWindow, QVariantList{1200.0, true});
    EXPECT_EQ(chart.visibleKeys(), QCPRange(0, 1200));  // 920 points: all of them
}

// Zoomed out far past the window around a point near its right edge, then "Set" with only a
// few points: the window must show them, not a stretch before the first point.
TEST(ChartView, SetAfterAZoomOutShowsTheNewestPoint)
{
    const auto shown = shownChart("chart1", 1200, true);
    ChartView& chart = *shown;
    chart.apply(Prop::ChartAppend, QVariant::fromValue(points(0, 20)));
    wheelAt(chart, 1150, -10);
    ASSERT_LT(chart.visibleKeys().lower, -1200.0);
    chart.apply(Prop::XWindow, QVariantList{1200.0, true});  // "Set"
    for (int k = 20; k < 30; ++k) {
        chart.apply(Prop::ChartAppend, QVariant::fromValue(points(k, 1)));
        EXPECT_TRUE(newestShown(chart)) << chart.visibleKeys().lower << ".." << chart.visibleKeys().upper;
    }
    EXPECT_DOUBLE_EQ(chart.visibleKeys().lower, 0.0);
    EXPECT_DOUBLE_EQ(chart.visibleKeys().size(), 1200.0);
}

// A double click and the menu's reset bring back the chosen span at the newest point, with or
// without following; the fast chart (no chosen span) shows all its points again.
TEST(ChartView, DoubleClickAndTheMenuResetTheZoom)
{
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        const auto shown = shownChart("chart1", 600, follow);
        ChartView& chart = *shown;
        chart.apply(Prop::ChartAppend, QVariant::fromValue(points(0, 2000)));
        chart.apply(Prop::XWindowStart, 100.0);
        wheelAt(chart, 400, 3);
        ASSERT_LT(chart.visibleKeys().size(), 500.0);
        const QPoint centre = chart.axis(ChartAxis::UpperLeft)->axisRect()->center();
        QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_DOUBLE_EQ(chart.visibleKeys().lower, 1400.0);
        EXPECT_DOUBLE_EQ(chart.visibleKeys().upper, 2000.0);

        wheelAt(chart, 1500, -3);
        QMenu menu;
        chart.addMenuActions(menu);
        QAction* reset = nullptr;
        for (QAction* a : menu.actions())
            if (a->text() == QLatin1String("Reset Zoom"))
                reset = a;
        ASSERT_NE(reset, nullptr);
        reset->trigger();
        EXPECT_DOUBLE_EQ(chart.visibleKeys().lower, 1400.0);
        EXPECT_DOUBLE_EQ(chart.visibleKeys().upper, 2000.0);
    }

    ChartView fast("chart2");
    auto snapshot = points(0, 300);
    fast.apply(Prop::ChartReplace, QVariant::fromValue(snapshot));
    fast.apply(Prop::XWindowStart, 100.0);
    fast.resetZoom();
    EXPECT_EQ(fast.visibleKeys(), QCPRange(0, 300));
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

// The chart's picture: ".png" added to a name typed without it, the legends of the shown
// series in it (and not on screen), the nominal temperatures in colours of their own.
TEST(ChartView, SavedPictureHasThePngNameAndTheLegend)
{
    struct Case {
        const char* typed;
        const char* saved;
    } names[] = {{"trend", "trend.png"}, {"trend.PNG", "trend.PNG"}, {"trend.v2", "trend.v2.png"}};
    for (const Case& c : names)
        EXPECT_EQ(ChartView::pngPath(c.typed), QString::fromLatin1(c.saved)) << c.typed;

    const auto shown = shownChart("chart1", 100, true);
    ChartView& chart = *shown;
    chart.apply(Prop::ChartAppend, QVariant::fromValue(points(0, 100)));
    chart.refreshNow();
    QTemporaryDir dir;
    ASSERT_TRUE(chart.savePngAs(dir.filePath("trend")));
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("trend.png")));
    const QImage saved(dir.filePath("trend.png"));
    const QImage screen = chart.toPixmap().toImage().convertToFormat(saved.format());
    ASSERT_EQ(saved.size(), screen.size());
    // The pictures differ only where the legends stand: in the right part of each area.
    QRect differs;
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            if (saved.pixel(x, y) != screen.pixel(x, y))
                differs |= QRect(x, y, 1, 1);
    ASSERT_FALSE(differs.isEmpty()) << "no legend in the picture";
    EXPECT_GT(differs.left(), chart.width() / 2);

    // Every line has a colour of its own within its area.
    for (int a = 0; a < kSeries; ++a)
        for (int b = a + 1; b < kSeries; ++b)
            if (chart.seriesGraph(a)->valueAxis()->axisRect() == chart.seriesGraph(b)->valueAxis()->axisRect()) {
                EXPECT_NE(chart.seriesGraph(a)->pen().color(), chart.seriesGraph(b)->pen().color()) << a << " " << b;
            }
}

// The time axis' title names the format of its labels.
TEST(ChartView, TimeAxisTitleMatchesItsLabels)
{
    auto elapsed = std::make_shared<ChartBatch>();  // the fast chart's times: ms from its first point
    elapsed->x = {0, 1500, 61234};
    for (const char* name : {"chart1", "chart2"}) {
        ChartView chart(name);
        const ChartBatchPtr batch = QLatin1String(name) == QLatin1String("chart1") ? points(0, 3) : elapsed;
        chart.apply(Prop::ChartReplace, QVariant::fromValue(batch));
        const QString title = chart.axis(ChartAxis::UpperLeft)->axisRect()->axis(QCPAxis::atBottom)->label();
        const QString format = title.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
        ASSERT_FALSE(format.isEmpty()) << title.toStdString();
        // The label has the title's pattern: same length, digits where the title has letters.
        const QString label = chart.labelAt(2);
        ASSERT_EQ(label.size(), format.size()) << name << ": " << label.toStdString() << " vs " << title.toStdString();
        for (int k = 0; k < format.size(); ++k)
            EXPECT_EQ(format[k].isLetter(), label[k].isDigit()) << name << " at " << k;
    }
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

// In the running window: zoomed out past the default view and "Set" within the first ten
// minutes, the trend chart with "Auto Scroll" keeps showing the newest point; a double click
// brings back the default view.
TEST_F(ChartTab, AutoScrollShowsTheNewestPointAfterAZoomAndSet)
{
    auto* chart = qobject_cast<ChartView*>(view.widget("chart1"));
    ASSERT_NE(chart, nullptr);
    auto* tabs = static_cast<QTabWidget*>(view.widget("tabControl1"));
    for (int k = 0; k < tabs->count(); ++k)
        if (tabs->tabText(k) == QLatin1String("Chart"))
            tabs->setCurrentIndex(k);
    ASSERT_TRUE(pumpUntil([&] { return chart->pointCount() >= 2 && chart->isVisible(); }, 10000));
    ASSERT_TRUE(static_cast<QCheckBox*>(view.widget("checkBox_Chart_Temp_AutoScroll"))->isChecked());

    wheelAt(*chart, 1150, -10);
    ASSERT_LT(chart->visibleKeys().lower, -1200.0);
    QTest::mouseClick(static_cast<QPushButton*>(view.widget("button_Chart_Temp_Set")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return std::abs(chart->visibleKeys().size() - 1200.0) < 1e-6; }, 5000));
    const int seen = chart->pointCount();
    ASSERT_TRUE(pumpUntil([&] { return chart->pointCount() >= seen + 2; }, 10000));
    EXPECT_TRUE(newestShown(*chart)) << chart->pointCount() << " points, window " << chart->visibleKeys().lower << ".."
                                     << chart->visibleKeys().upper;

    // Zoomed in around the first point: the newest point stays in sight as points arrive.
    wheelAt(*chart, 0, 12);
    ASSERT_LT(chart->visibleKeys().size(), 300.0);
    const int now = chart->pointCount();
    ASSERT_TRUE(pumpUntil([&] { return chart->pointCount() >= now + 1; }, 10000));
    EXPECT_TRUE(newestShown(*chart));

    const QPoint centre = chart->axis(ChartAxis::UpperLeft)->axisRect()->center();
    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(chart->visibleKeys(), QCPRange(0, 1200));
}

}  // namespace
}  // namespace kelvix::ui
