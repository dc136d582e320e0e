#pragma once
// The "Fast Chart" tab's logic: "Load Data" takes a snapshot of the newest points of the
// sample cache and sends it to the chart `chart2` as one batch; the series check boxes show
// and hide series; the three axis groups fix or free their Y axis. The chart itself is drawn
// by the view from these messages alone.

#include "monitor/SampleRecorder.h"
#include "ui/model/WindowModel.h"

#include <QLocale>

#include <array>
#include <functional>

namespace kelvix::monitor {

// The six series in chart order: the cache signal each one shows (0-based), and its axis.
struct FastSeries {
    int signal;
    ui::ChartAxis axis;
};
inline constexpr std::array<FastSeries, kSignals> kFastSeries{{
    {0, ui::ChartAxis::UpperLeft},   // CH1 object temperature
    {3, ui::ChartAxis::UpperLeft},   // CH2 object temperature
    {1, ui::ChartAxis::LowerLeft},   // CH1 output current
    {4, ui::ChartAxis::LowerLeft},   // CH2 output current
    {2, ui::ChartAxis::LowerRight},  // CH1 control variable
    {5, ui::ChartAxis::LowerRight},  // CH2 control variable
}};

// "mm:ss.fff" of a time in ms since the epoch, local time.
QString fastChartTimeLabel(qint64 ms);

class FastChart {
public:
    using DebugMsgFn = std::function<void(const QString&)>;

    FastChart(ui::WindowModel& window, const SampleRecorder& samples, DebugMsgFn DebugMsg,
              QLocale locale = QLocale::system());

    // Sends the start-up state of the series and axes (after the view has subscribed).
    void init();

    // Loads the snapshot (the "Load Data" flag was set).
    void load();

    // Change handlers of the check boxes and scale fields, by element name; `registerChange`
    // is called once per element that has a handler.
    void registerHandlers(const std::function<void(const QString&, std::function<void()>)>& registerChange);

    void seriesCheckedChanged(int series);
    void FastChart_TemperatureScale() { scale(0); }
    void FastChart_CurrentScale() { scale(1); }
    void FastChart_CtrlVScale() { scale(2); }

private:
    struct AxisGroup {
        ui::ChartAxis axis;
        ui::Element* autoScale;
        ui::Element* max;
        ui::Element* min;
    };
    void scale(int group);

    const SampleRecorder& samples_;
    DebugMsgFn debugMsg_;
    QLocale locale_;
    ui::Element& chart_;
    ui::Element& nrOfPoints_;
    std::array<ui::Element*, kSignals> seriesBoxes_{};
    std::array<AxisGroup, 3> axes_{};
    std::vector<const CachePoint*> points_;
};

}  // namespace kelvix::monitor
