#include "monitor/TrendChart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvix::monitor {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct SeriesSource {
    const char* field;
    bool clamp;  // temperatures are clamped to the physical range
};

// Series in their fixed order.
constexpr SeriesSource kSources[kTrendSeriesCount] = {
    {"label_PAR_OBJ1_TEMPERATURE", true},   {"label_PAR_OBJ2_TEMPERATURE", true},   {"label_PAR_TEC1_Act_I", false},
    {"label_PAR_TEC2_Act_I", false},        {"label_PAR_TEMP1_CTRL_VAR", false},    {"label_PAR_TEMP2_CTRL_VAR", false},
    {"label_PAR_TEMP1_NOM_RAMP_NOM", true}, {"label_PAR_TEMP2_NOM_RAMP_NOM", true},
};

}  // namespace

float LimitTempRange(float value)
{
    if (std::isnan(value))
        return value;
    return std::clamp(value, -273.0f, 1000.0f);
}

TrendChart::TrendChart(ui::WindowModel& window, const params::ParameterModel& parameters, const link::LinkState& link,
                       QLocale locale, Clock clock)
    : parameters_(parameters),
      link_(link),
      format_(std::move(locale)),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      chart_(window["chart1"]),
      tabs_(window["tabControl1"]),
      areaMinutes_(window["textBox_Chart_Temp_NrOfPoints"]),
      autoScroll_(window["checkBox_Chart_Temp_AutoScroll"])
{
    for (int s = 0; s < kTrendSeriesCount; ++s)
        rows_[s] = params::ParameterModel::seqOf(kSources[s].field);
    boxes_ = {
        {&window["checkBox_Chart_ObjTemp1"], {0, 6}}, {&window["checkBox_Chart_ObjTemp2"], {1, 7}},
        {&window["checkBox_Chart_Current1"], {2}},    {&window["checkBox_Chart_Current2"], {3}},
        {&window["checkBox_Chart_CtrVar1"], {4}},     {&window["checkBox_Chart_CtrVar2"], {5}},
    };
    axes_ = {{
        {ui::ChartAxis::UpperLeft, &window["checkBox_Chart_Temp_Left_AutoScale"],
         &window["textBox_Chart_Temp_Left_Max"], &window["textBox_Chart_Temp_Left_Min"]},
        {ui::ChartAxis::LowerLeft, &window["checkBox_Chart_Aux_Left_AutoScale"], &window["textBox_Chart_Aux_Left_Max"],
         &window["textBox_Chart_Aux_Left_Min"]},
        {ui::ChartAxis::LowerRight, &window["checkBox_Chart_Aux_Right_AutoScale"],
         &window["textBox_Chart_Aux_Right_Max"], &window["textBox_Chart_Aux_Right_Min"]},
    }};
    // The history never grows past one point over the limit: no reallocation in seven hours.
    times_.reserve(kTrendHistoryLimit + 1);
    for (auto& v : values_)
        v.reserve(kTrendHistoryLimit + 1);
}

std::size_t TrendChart::historyBytes() const
{
    std::size_t bytes = times_.capacity() * sizeof(qint64);
    for (const auto& v : values_)
        bytes += v.capacity() * sizeof(float);
    return bytes;
}

void TrendChart::ChartInit()
{
    Chart_Temp_Set();
}

void TrendChart::Chart_Temp_Set()
{
    // Minutes of two samples a second. A text that is not a number, and a window shorter than
    // one point, are taken as the default; a window longer than the history shows all of it.
    const std::optional<float> minutes = format_.parseFloat(areaMinutes_.text());
    double points = minutes ? double(*minutes) * kTrendPointsPerMinute : 0.0;
    if (!(points >= 1.0))
        points = kTrendDefaultMinutes * kTrendPointsPerMinute;
    windowSize_ = std::min(points, double(kTrendHistoryLimit));
    showWindow();
}

void TrendChart::showWindow()
{
    // The chart follows the newest point itself while "Auto Scroll" is checked: only the view
    // knows how far the user has zoomed or dragged, and the newest point must stay in sight
    // whatever they did, also before the points fill the window.
    chart_.setXWindow(windowSize_, autoScroll_.checked());
}

bool TrendChart::chartShown() const
{
    const int page = tabs_.selectedIndex();
    return page >= 0 && page < tabs_.pages().size() && tabs_.pages()[page] == QLatin1String("tabPage_Chart");
}

void TrendChart::GraphFunctions_Run()
{
    const qint64 now = clock_().toMSecsSinceEpoch();

    // One sample of every series; without the service link every point is a gap.
    auto batch = std::make_shared<ui::ChartBatch>();
    batch->x.push_back(double(now));
    batch->y.resize(kTrendSeriesCount);
    times_.push_back(now);
    for (int s = 0; s < kTrendSeriesCount; ++s) {
        float v = kNaN;
        if (link_.serviceComOk) {
            if (const std::optional<double>& value = parameters_[rows_[s]].device.number) {
                const auto f = static_cast<float>(*value);
                v = kSources[s].clamp ? LimitTempRange(f) : f;
            }
        }
        values_[s].push_back(v);
        batch->y[s].push_back(double(v));
    }
    chart_.chartAppend(std::move(batch));

    // The first time the chart is on screen its series boxes are released, and only CH1's
    // temperatures and current stay shown.
    if (!CntStartDisable_ && chartShown()) {
        CntStartDisable_ = true;
        for (const SeriesBox& b : boxes_)
            b.box->setEnabled(true);
        for (int k : {1, 3, 4, 5}) {
            boxes_[k].box->setChecked(false);
            seriesBoxChanged(boxes_[k]);
        }
    }

    if (pointCount() > kTrendHistoryLimit)
        trimHistory();
}

void TrendChart::trimHistory()
{
    const int removed = pointCount() - kTrendHistoryKept;
    times_.erase(times_.begin(), times_.begin() + removed);
    for (auto& v : values_)
        v.erase(v.begin(), v.begin() + removed);
    chart_.chartTrim(removed);
    for (const AxisControls& a : axes_)
        showAxisScale(a);
}

void TrendChart::seriesBoxChanged(const SeriesBox& box)
{
    // Hiding only stops the drawing; the series keeps receiving points.
    for (int s : box.series)
        chart_.setSeriesVisible(s, box.box->checked());
}

bool TrendChart::showAxisScale(const AxisControls& a)
{
    if (a.autoScale->checked()) {
        chart_.setAxisAutomatic(a.axis);
        return true;
    }
    const std::optional<double> max = format_.parseDouble(a.max->text());
    const std::optional<double> min = format_.parseDouble(a.min->text());
    if (max && min && *min < *max) {
        chart_.setAxisRange(a.axis, *min, *max);
        return true;
    }
    chart_.setAxisAutomatic(a.axis);
    return false;
}

void TrendChart::axisScaleChanged(const AxisControls& a)
{
    // Unusable limits put the axis back to automatic and check "Auto Scale" again, silently.
    if (!showAxisScale(a))
        a.autoScale->setChecked(true);
}

std::vector<TrendChart::Handler> TrendChart::changeHandlers()
{
    std::vector<Handler> out;
    for (const SeriesBox& b : boxes_)
        out.push_back({b.box->name(), [this, &b] { seriesBoxChanged(b); }});
    for (const AxisControls& a : axes_)
        for (const ui::Element* e : {a.autoScale, a.max, a.min})
            out.push_back({e->name(), [this, &a] { axisScaleChanged(a); }});
    out.push_back({autoScroll_.name(), [this] { showWindow(); }});
    return out;
}

std::vector<TrendChart::Handler> TrendChart::clickHandlers()
{
    return {{QStringLiteral("button_Chart_Temp_Set"), [this] { Chart_Temp_Set(); }}};
}

}  // namespace kelvix::monitor
