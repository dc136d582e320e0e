/*
 * Wires the Fast Chart tab's series check boxes, axis scale fields and point-count combo box to
 * the chart element. The constructor looks up every element once and keeps pointers to them. init
 * pushes the current visibility of every series and the scale of every axis group, and
 * registerHandlers hooks those same two routines to each element's change. load copies the newest
 * points from the sample recorder into a reused vector and replaces the chart's data with one
 * batch.
 */
#include "monitor/FastChart.h"

#include <QDateTime>

#include <exception>
#include <memory>

namespace kelvix::monitor {

namespace {

// Indexed in chart series order, so box s switches kFastSeries[s].
constexpr const char* kSeriesBoxes[kSignals] = {
    "checkBox_FastChart_ObjTemp1", "checkBox_FastChart_ObjTemp2", "checkBox_FastChart_Current1",
    "checkBox_FastChart_Current2", "checkBox_FastChart_CtrlV1",   "checkBox_FastChart_CtrlV2",
};

struct AxisNames {
    const char* autoScale;
    const char* max;
    const char* min;
};
// One entry per axis group, in the order temperature, current, control variable. Group g holds
// series 2g and 2g+1, which share one axis.
constexpr AxisNames kAxisNames[3] = {
    {"checkBox_FastChart_ObjT_AutoScale", "textBox_FastChart_ObjT_Max", "textBox_FastChart_ObjT_Min"},
    {"checkBox_FastChart_Current_AutoScale", "textBox_FastChart_Current_Max", "textBox_FastChart_Current_Min"},
    {"checkBox_FastChart_CtrlV_AutoScale", "textBox_FastChart_CtrlV_Max", "textBox_FastChart_CtrlV_Min"},
};

}  // namespace

QString fastChartTimeLabel(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("mm:ss.zzz"));
}

FastChart::FastChart(ui::WindowModel& window, const SampleRecorder& samples, DebugMsgFn DebugMsg, QLocale locale)
    : samples_(samples),
      debugMsg_(std::move(DebugMsg)),
      locale_(std::move(locale)),
      chart_(window["chart2"]),
      nrOfPoints_(window["comboBox_FastChartNrOfPoints"])
{
    for (int s = 0; s < kSignals; ++s)
        seriesBoxes_[static_cast<std::size_t>(s)] = &window[kSeriesBoxes[s]];
    // Each group takes its axis from series 2g, the CH1 member of its pair. For example, group 1
    // takes kFastSeries[2].axis, LowerLeft.
    for (std::size_t g = 0; g < axes_.size(); ++g)
        axes_[g] = AxisGroup{kFastSeries[2 * g].axis, &window[kAxisNames[g].autoScale], &window[kAxisNames[g].max],
                             &window[kAxisNames[g].min]};
}

void FastChart::init()
{
    for (int s = 0; s < kSignals; ++s)
        seriesCheckedChanged(s);
    for (int g = 0; g < 3; ++g)
        scale(g);
}

void FastChart::registerHandlers(const std::function<void(const QString&, std::function<void()>)>& registerChange)
{
    for (int s = 0; s < kSignals; ++s)
        registerChange(QString::fromLatin1(kSeriesBoxes[s]), [this, s] { seriesCheckedChanged(s); });
    for (int g = 0; g < 3; ++g) {
        const AxisNames& n = kAxisNames[g];
        // Any of the three fields can change the range, so each one reruns the same rescale of its
        // group.
        for (const char* name : {n.autoScale, n.max, n.min})
            registerChange(QString::fromLatin1(name), [this, g] { scale(g); });
    }
}

void FastChart::seriesCheckedChanged(int series)
{
    chart_.setSeriesVisible(series, seriesBoxes_[static_cast<std::size_t>(series)]->checked());
}

void FastChart::scale(int group)
{
    AxisGroup& a = axes_[static_cast<std::size_t>(group)];
    // A ticked auto-scale box overrides whatever limits are typed in.
    if (a.autoScale->checked()) {
        chart_.setAxisAutomatic(a.axis);
        return;
    }
    bool maxOk = false, minOk = false;
    const double max = locale_.toDouble(a.max->text(), &maxOk);
    const double min = locale_.toDouble(a.min->text(), &minOk);
    // A fixed range needs both texts to parse in the locale and min to be strictly below max. For
    // example, min 30 with max 20, or an empty field, falls through to auto scale.
    if (maxOk && minOk && min < max) {
        chart_.setAxisRange(a.axis, min, max);
        return;
    }
    chart_.setAxisAutomatic(a.axis);
    // Ticks the box so the check box matches the automatic axis the chart now has.
    a.autoScale->setChecked(true);
}

void FastChart::load()
{
    try {
        bool ok = false;
        // The combo box text is the number of points wanted; a text that is not an integer is
        // reported like an exception and nothing is sent.
        const int n = nrOfPoints_.selectedText().toInt(&ok);
        if (!ok) {
            if (debugMsg_)
                debugMsg_(QStringLiteral("Exception in Fast Chart"));
            return;
        }
        // A count of 0 leaves the chart showing what it had.
        if (samples_.DSO_GetNewestData(points_, n) == 0)
            return;
        auto batch = std::make_shared<ui::ChartBatch>();
        batch->x.reserve(points_.size());
        batch->xLabels.reserve(points_.size());
        // One y vector per signal, each reserved to the point count.
        batch->y.assign(kSignals, {});
        for (auto& series : batch->y)
            series.reserve(points_.size());
        for (std::size_t k = 0; k < points_.size(); ++k) {
            const CachePoint& p = *points_[k];
            // X is the point's position in the snapshot, not its time, so points are evenly
            // spaced; the time goes into the label of the same index instead.
            batch->x.push_back(static_cast<double>(k));
            batch->xLabels.push_back(fastChartTimeLabel(p.timeMs));
            for (std::size_t s = 0; s < kFastSeries.size(); ++s)
                batch->y[s].push_back(static_cast<double>(p.value[static_cast<std::size_t>(kFastSeries[s].signal)]));
        }
        chart_.chartReplace(std::move(batch));
    } catch (const std::exception&) {
        if (debugMsg_)
            debugMsg_(QStringLiteral("Exception in Fast Chart"));
    }
}

}  // namespace kelvix::monitor
