// The trend chart's logic: what it samples, gaps, the temperature clamp, the history limit,
// the visible window and auto scroll, the series boxes and the three axis scale rules, checked
// against the window model and the chart messages it sends.

#include "app/MainWindowLayout.h"
#include "monitor/TrendChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace kelvix::monitor {
namespace {

const char* const kFields[kTrendSeriesCount] = {
    "label_PAR_OBJ1_TEMPERATURE",   "label_PAR_OBJ2_TEMPERATURE",   "label_PAR_TEC1_Act_I",
    "label_PAR_TEC2_Act_I",         "label_PAR_TEMP1_CTRL_VAR",     "label_PAR_TEMP2_CTRL_VAR",
    "label_PAR_TEMP1_NOM_RAMP_NOM", "label_PAR_TEMP2_NOM_RAMP_NOM",
};

// What the chart element was told, in order.
struct ChartLog {
    std::vector<ui::ChartBatchPtr> appended;
    std::vector<int> trims;
    std::vector<std::pair<int, bool>> visibility;
    std::vector<QVariantList> axes;                // {axis, automatic, min, max}
    std::vector<std::pair<double, bool>> windows;  // {size, follows the newest point}
    std::vector<double> windowStarts;
    int appendCount = 0;
    bool keepBatches = true;
};

class TrendChartTest : public ::testing::Test {
protected:
    explicit TrendChartTest(QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : parameters(params::NumberFormat(locale))
    {
        app::buildMainWindow(window);
        window.subscribe([this](const ui::Change& c) {
            if (c.element->name() != QLatin1String("chart1"))
                return;
            switch (c.prop) {
            case ui::Prop::ChartAppend:
                ++log.appendCount;
                if (log.keepBatches)
                    log.appended.push_back(c.value.value<ui::ChartBatchPtr>());
                break;
            case ui::Prop::ChartTrim: log.trims.push_back(c.value.toInt()); break;
            case ui::Prop::SeriesVisible: {
                const auto v = c.value.value<QList<int>>();
                log.visibility.emplace_back(v[0], v[1] != 0);
                break;
            }
            case ui::Prop::AxisRange: log.axes.push_back(c.value.toList()); break;
            case ui::Prop::XWindow:
                log.windows.emplace_back(c.value.toList()[0].toDouble(), c.value.toList()[1].toBool());
                break;
            case ui::Prop::XWindowStart: log.windowStarts.push_back(c.value.toDouble()); break;
            default: break;
            }
        });
        chart = std::make_unique<TrendChart>(window, parameters, link, std::move(locale), [this] { return now; });
        for (auto& h : chart->changeHandlers())
            changeHandlers[h.element] = h.run;
        for (auto& h : chart->clickHandlers())
            clickHandlers[h.element] = h.run;
    }

    void ticks(int n)
    {
        for (int k = 0; k < n; ++k) {
            chart->GraphFunctions_Run();
            now = now.addMSecs(500);
        }
    }
    // What the window's input dispatch does after the user changed a control: the new state,
    // then the control's change handler if it has one.
    void userChecks(const QString& box, bool on)
    {
        window[box].setChecked(on, ui::Origin::View);
        changed(box);
    }
    void userTypes(const QString& box, const QString& text)
    {
        window[box].setText(text, ui::Origin::View);
        changed(box);
    }
    void changed(const QString& element)
    {
        if (auto it = changeHandlers.find(element); it != changeHandlers.end())
            it->second();
    }
    void showPage(const QString& page)
    {
        ui::Element& tabs = window["tabControl1"];
        tabs.setSelectedIndex(static_cast<int>(tabs.pages().indexOf(page)), ui::Origin::View);
    }
    // The series' device value as the model holds it after a read whose full-precision text is
    // `raw` (no number when it is none).
    void setRaw(int series, const QString& raw)
    {
        parameters.setShown(params::ParameterModel::seqOf(kFields[series]), raw,
                            parameters.numberFormat().parseDouble(raw));
    }

    ui::WindowModel window;
    params::ParameterModel parameters;
    link::LinkState link;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(14, 30, 0));
    ChartLog log;
    std::unique_ptr<TrendChart> chart;
    std::map<QString, std::function<void()>> changeHandlers;
    std::map<QString, std::function<void()>> clickHandlers;
};

TEST_F(TrendChartTest, OneTickSamplesTheRawValueOfEachSeriesFieldInSeriesOrder)
{
    link.serviceComOk = true;
    for (int s = 0; s < kTrendSeriesCount; ++s)
        setRaw(s, QString::number(10 * s + 0.25));
    // The shown text is rounded; the raw value behind it is what gets plotted.
    window[kFields[0]].setText("0.3");
    const qint64 stamp = now.toMSecsSinceEpoch();
    ticks(1);

    ASSERT_EQ(chart->pointCount(), 1);
    EXPECT_EQ(chart->timeAt(0), stamp);
    ASSERT_EQ(log.appended.size(), 1u);
    const ui::ChartBatch& batch = *log.appended[0];
    ASSERT_EQ(batch.x, std::vector<double>{double(stamp)});
    ASSERT_EQ(batch.y.size(), std::size_t(kTrendSeriesCount));
    for (int s = 0; s < kTrendSeriesCount; ++s) {
        EXPECT_FLOAT_EQ(chart->valueAt(s, 0), float(10 * s + 0.25)) << "series " << s;
        ASSERT_EQ(batch.y[s].size(), 1u);
        EXPECT_FLOAT_EQ(float(batch.y[s][0]), float(10 * s + 0.25)) << "series " << s;
    }
}

TEST_F(TrendChartTest, MissingSamplesAreGapsThatStillCountAsPoints)
{
    for (int s = 0; s < kTrendSeriesCount; ++s)
        setRaw(s, "5");

    // Link down: every series gets a gap, whatever the fields hold.
    ticks(1);
    // Link up: a field that does not parse is a gap on its own.
    link.serviceComOk = true;
    setRaw(3, "Typ Err");
    setRaw(6, "");
    ticks(1);

    ASSERT_EQ(chart->pointCount(), 2);
    for (int s = 0; s < kTrendSeriesCount; ++s) {
        EXPECT_TRUE(std::isnan(chart->valueAt(s, 0))) << "series " << s;
        EXPECT_TRUE(std::isnan(log.appended[0]->y[s][0])) << "series " << s;
        const bool gap = s == 3 || s == 6;
        EXPECT_EQ(std::isnan(chart->valueAt(s, 1)), gap) << "series " << s;
    }
}

TEST_F(TrendChartTest, TemperaturesAreClampedAndOtherSeriesAreNot)
{
    link.serviceComOk = true;
    struct Case {
        const char* raw;
        float temperature;  // series 0, 1, 6, 7
        float other;        // series 2 to 5
    } cases[] = {
        {"1500", 1000.0f, 1500.0f}, {"-300", -273.0f, -300.0f}, {"1000", 1000.0f, 1000.0f},
        {"-273", -273.0f, -273.0f}, {"25.5", 25.5f, 25.5f},
    };
    int point = 0;
    for (const Case& c : cases) {
        for (int s = 0; s < kTrendSeriesCount; ++s)
            setRaw(s, c.raw);
        ticks(1);
        for (int s = 0; s < kTrendSeriesCount; ++s) {
            const bool temperature = s == 0 || s == 1 || s == 6 || s == 7;
            EXPECT_FLOAT_EQ(chart->valueAt(s, point), temperature ? c.temperature : c.other)
                << "raw " << c.raw << " series " << s;
        }
        ++point;
    }
    EXPECT_TRUE(std::isnan(LimitTempRange(std::numeric_limits<float>::quiet_NaN())));
}

class TrendChartDecimalComma : public TrendChartTest {
protected:
    TrendChartDecimalComma() : TrendChartTest(QLocale(QLocale::German, QLocale::Germany)) {}
};

TEST_F(TrendChartDecimalComma, RawValuesAndTheWindowLengthAreReadInTheRegionalFormat)
{
    link.serviceComOk = true;
    setRaw(0, "21,5");
    ticks(1);
    EXPECT_FLOAT_EQ(chart->valueAt(0, 0), 21.5f);

    window["textBox_Chart_Temp_NrOfPoints"].setText("2,5");
    clickHandlers.at("button_Chart_Temp_Set")();
    EXPECT_EQ(chart->windowSize(), 300.0);
}

TEST_F(TrendChartTest, HistoryIsTrimmedInOneGoFromSevenHoursToSix)
{
    log.keepBatches = false;
    ticks(kTrendHistoryLimit);
    EXPECT_EQ(chart->pointCount(), kTrendHistoryLimit);
    EXPECT_TRUE(log.trims.empty());
    const qint64 oldestKept = now.addMSecs(-500LL * (kTrendHistoryKept - 1)).toMSecsSinceEpoch();
    log.axes.clear();

    ticks(1);  // 50401 points: trimmed to 43200 in this tick
    EXPECT_EQ(chart->pointCount(), kTrendHistoryKept);
    EXPECT_EQ(log.trims, std::vector<int>{kTrendHistoryLimit + 1 - kTrendHistoryKept});
    EXPECT_EQ(chart->timeAt(0), oldestKept);
    EXPECT_EQ(chart->timeAt(kTrendHistoryKept - 1), now.addMSecs(-500).toMSecsSinceEpoch());
    // The axis scales of both areas are recomputed after a trim.
    EXPECT_EQ(log.axes.size(), 3u);
    // The buffers were sized once for the whole history.
    EXPECT_GE(chart->historyBytes(), std::size_t(kTrendHistoryLimit) * (8 * sizeof(float) + sizeof(qint64)));

    ticks(1);
    EXPECT_EQ(chart->pointCount(), kTrendHistoryKept + 1);
    EXPECT_EQ(log.trims.size(), 1u);
    EXPECT_EQ(log.appendCount, kTrendHistoryLimit + 2);
}

// The chart follows the newest point itself (it alone knows the user's zoom); the logic tells it
// the window's size and whether to follow, on "Set" and whenever "Auto Scroll" changes, and
// never places the window by a start of its own (that would undo a zoom, and with fewer points
// than the window it left the newest ones off the edge).
TEST_F(TrendChartTest, AutoScrollIsHandedToTheChartWithTheWindow)
{
    chart->ChartInit();
    ASSERT_EQ(chart->windowSize(), 1200.0);
    ASSERT_FALSE(log.windows.empty());
    EXPECT_EQ(log.windows.back(), std::make_pair(1200.0, true));
    ticks(1300);
    EXPECT_TRUE(log.windowStarts.empty());

    userChecks("checkBox_Chart_Temp_AutoScroll", false);
    EXPECT_EQ(log.windows.back(), std::make_pair(1200.0, false));
    window["textBox_Chart_Temp_NrOfPoints"].setText("5");
    clickHandlers.at("button_Chart_Temp_Set")();
    EXPECT_EQ(log.windows.back(), std::make_pair(600.0, false));
    userChecks("checkBox_Chart_Temp_AutoScroll", true);
    EXPECT_EQ(log.windows.back(), std::make_pair(600.0, true));
    ticks(kTrendHistoryLimit + 1 - chart->pointCount());  // through a trim
    EXPECT_EQ(log.trims.size(), 1u);
    EXPECT_TRUE(log.windowStarts.empty());
}

TEST_F(TrendChartTest, ChartAreaMinutesSetTheWindowSize)
{
    struct Case {
        const char* text;
        double points;
    } cases[] = {
        {"10", 1200}, {"5", 600},
        {"0.5", 60},  {"abc", 1200},
        {"", 1200},   {"0", 1200},                  // a window without points is refused: the default
        {"-3", 1200}, {"600", kTrendHistoryLimit},  // longer than the history: all of it
    };
    for (const Case& c : cases) {
        window["textBox_Chart_Temp_NrOfPoints"].setText(c.text);
        clickHandlers.at("button_Chart_Temp_Set")();
        EXPECT_EQ(chart->windowSize(), c.points) << c.text;
        EXPECT_EQ(log.windows.back().first, c.points) << c.text;
    }
}

TEST_F(TrendChartTest, SeriesBoxesAreReleasedTheFirstTimeTheChartIsShownAndOnlyThen)
{
    const char* boxes[] = {"checkBox_Chart_ObjTemp1", "checkBox_Chart_ObjTemp2", "checkBox_Chart_Current1",
                           "checkBox_Chart_Current2", "checkBox_Chart_CtrVar1",  "checkBox_Chart_CtrVar2"};
    ticks(3);  // another page is shown
    for (const char* b : boxes) {
        EXPECT_FALSE(window[b].enabled()) << b;
        EXPECT_TRUE(window[b].checked()) << b;
    }
    EXPECT_TRUE(log.visibility.empty());

    showPage("tabPage_Chart");
    ticks(1);
    EXPECT_TRUE(chart->checkBoxesReleased());
    for (const char* b : boxes)
        EXPECT_TRUE(window[b].enabled()) << b;
    const bool checked[] = {true, false, true, false, false, false};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(window[boxes[k]].checked(), checked[k]) << boxes[k];
    const std::vector<std::pair<int, bool>> hidden = {{1, false}, {7, false}, {3, false}, {4, false}, {5, false}};
    EXPECT_EQ(log.visibility, hidden);

    // Once only: the user's choice survives leaving and showing the page again.
    userChecks("checkBox_Chart_CtrVar2", true);
    showPage("tabPage_Monitor");
    ticks(1);
    showPage("tabPage_Chart");
    ticks(1);
    EXPECT_TRUE(window["checkBox_Chart_CtrVar2"].checked());
    EXPECT_EQ(log.visibility.back(), std::make_pair(5, true));
}

TEST_F(TrendChartTest, HidingASeriesStopsItsDrawingButNotItsSampling)
{
    link.serviceComOk = true;
    setRaw(0, "20");
    setRaw(6, "21");
    userChecks("checkBox_Chart_ObjTemp1", false);
    ASSERT_EQ(log.visibility, (std::vector<std::pair<int, bool>>{{0, false}, {6, false}}));
    ticks(2);
    EXPECT_EQ(chart->pointCount(), 2);
    EXPECT_FLOAT_EQ(chart->valueAt(0, 1), 20.0f);
    EXPECT_FLOAT_EQ(chart->valueAt(6, 1), 21.0f);
    userChecks("checkBox_Chart_ObjTemp1", true);
    EXPECT_EQ(log.visibility.back(), std::make_pair(6, true));
}

TEST_F(TrendChartTest, AxisScaleRulesForEachAxis)
{
    struct Axis {
        ui::ChartAxis axis;
        QString key;
    } axes[] = {{ui::ChartAxis::UpperLeft, "Temp_Left"},
                {ui::ChartAxis::LowerLeft, "Aux_Left"},
                {ui::ChartAxis::LowerRight, "Aux_Right"}};
    struct Case {
        const char* max;
        const char* min;
        bool fixed;  // false: back to automatic and "Auto Scale" checked again
    } cases[] = {
        {"10", "0", true}, {"-1.5", "-20", true}, {"10", "10", false},   {"1", "5", false},
        {"", "0", false},  {"10", "x", false},    {"1e3", "-1e3", true},
    };
    for (const Axis& a : axes) {
        const QString autoBox = "checkBox_Chart_" + a.key + "_AutoScale";
        const QString maxBox = "textBox_Chart_" + a.key + "_Max";
        const QString minBox = "textBox_Chart_" + a.key + "_Min";
        for (const Case& c : cases) {
            window[maxBox].setText(c.max);
            window[minBox].setText(c.min);
            log.axes.clear();
            userChecks(autoBox, false);
            ASSERT_FALSE(log.axes.empty());
            const QVariantList last = log.axes.back();
            EXPECT_EQ(last[0].toInt(), int(a.axis)) << a.key.toStdString();
            EXPECT_EQ(last[1].toBool(), !c.fixed) << a.key.toStdString() << " " << c.max << ".." << c.min;
            if (c.fixed) {
                EXPECT_DOUBLE_EQ(last[2].toDouble(), QString(c.min).toDouble());
                EXPECT_DOUBLE_EQ(last[3].toDouble(), QString(c.max).toDouble());
            }
            EXPECT_EQ(window[autoBox].checked(), !c.fixed) << a.key.toStdString() << " " << c.max << ".." << c.min;
            userChecks(autoBox, true);
            EXPECT_TRUE(log.axes.back()[1].toBool());
        }
    }
}

TEST_F(TrendChartTest, TypingAnIntermediateInvalidLimitRevertsToAutomatic)
{
    userChecks("checkBox_Chart_Temp_Left_AutoScale", false);
    ASSERT_EQ(log.axes.back(), (QVariantList{int(ui::ChartAxis::UpperLeft), false, 0.0, 200.0}));
    userTypes("textBox_Chart_Temp_Left_Max", "15");
    EXPECT_EQ(log.axes.back(), (QVariantList{int(ui::ChartAxis::UpperLeft), false, 0.0, 15.0}));
    // Clearing Max to type a new one: not a number, so the axis goes back to automatic.
    userTypes("textBox_Chart_Temp_Left_Max", "");
    EXPECT_TRUE(log.axes.back()[1].toBool());
    EXPECT_TRUE(window["checkBox_Chart_Temp_Left_AutoScale"].checked());
    // With "Auto Scale" checked, typing keeps the axis automatic.
    userTypes("textBox_Chart_Temp_Left_Max", "30");
    EXPECT_TRUE(log.axes.back()[1].toBool());
}

}  // namespace
}  // namespace kelvix::monitor
