#pragma once
// The trend chart of the Chart tab: eight series sampled from the monitor fields every 500 ms
// (object and nominal temperatures, output currents, PID control variables of both channels),
// a seven-hour history trimmed to six hours in one go, the visible time window, auto scroll,
// the series check boxes and the three Y axes' scale controls. The history lives here in
// pre-sized buffers; the chart element only receives the new points and display changes.
// The visible window is told as its size and whether it follows the newest point ("Auto
// Scroll"); the chart keeps the newest point in sight itself, since only it knows how far the
// user zoomed or dragged.

#include "link/LinkState.h"
#include "params/NumberFormat.h"
#include "params/ParameterModel.h"
#include "ui/model/WindowModel.h"

#include <QDateTime>

#include <array>
#include <functional>
#include <vector>

namespace kelvix::monitor {

inline constexpr int kTrendSeriesCount = 8;
inline constexpr int kTrendHistoryLimit = 50400;  // seven hours at two points a second
inline constexpr int kTrendHistoryKept = 43200;   // six hours: what a trim leaves
inline constexpr int kTrendPointsPerMinute = 120;
inline constexpr double kTrendDefaultMinutes = 10.0;

// Temperatures are clamped to -273..1000; NaN passes through.
float LimitTempRange(float value);

class TrendChart {
public:
    using Clock = std::function<QDateTime()>;

    // `clock` gives the time stamp of a sample (default: the current local time).
    TrendChart(ui::WindowModel& window, const params::ParameterModel& parameters, const link::LinkState& link,
               QLocale locale = QLocale::system(), Clock clock = {});

    // Window loading: applies the visible time window.
    void ChartInit();
    // One tick of timer_ChartRun: one sample of all series, history limit.
    void GraphFunctions_Run();
    // "Set": the visible window from "Chart Area [min]" (this also resets the user's zoom).
    void Chart_Temp_Set();

    // User changes, by element name: series check boxes and the axis scale controls.
    struct Handler {
        QString element;
        std::function<void()> run;
    };
    std::vector<Handler> changeHandlers();
    std::vector<Handler> clickHandlers();

    // The history (series 0 counts for all) and the visible window's size, in point numbers.
    int pointCount() const { return static_cast<int>(times_.size()); }
    qint64 timeAt(int k) const { return times_[static_cast<std::size_t>(k)]; }
    float valueAt(int series, int k) const
    {
        return values_[static_cast<std::size_t>(series)][static_cast<std::size_t>(k)];
    }
    double windowSize() const { return windowSize_; }
    bool checkBoxesReleased() const { return CntStartDisable_; }
    // Bytes the history's buffers hold (their reserved capacity).
    std::size_t historyBytes() const;

private:
    struct SeriesBox {
        ui::Element* box;
        std::vector<int> series;
    };
    struct AxisControls {
        ui::ChartAxis axis;
        ui::Element* autoScale;
        ui::Element* max;
        ui::Element* min;
    };

    void seriesBoxChanged(const SeriesBox& box);
    void axisScaleChanged(const AxisControls& controls);
    bool showAxisScale(const AxisControls& controls);
    bool chartShown() const;
    void trimHistory();
    void showWindow();

    const params::ParameterModel& parameters_;
    const link::LinkState& link_;
    params::NumberFormat format_;
    Clock clock_;
    ui::Element& chart_;
    ui::Element& tabs_;
    ui::Element& areaMinutes_;
    ui::Element& autoScroll_;
    std::array<int, kTrendSeriesCount> rows_{};  // the catalogue row of each series
    std::vector<SeriesBox> boxes_;
    std::array<AxisControls, 3> axes_{};

    std::vector<qint64> times_;  // ms since the epoch
    std::array<std::vector<float>, kTrendSeriesCount> values_;
    double windowSize_ = kTrendDefaultMinutes * kTrendPointsPerMinute;
    bool CntStartDisable_ = false;
};

}  // namespace kelvix::monitor
