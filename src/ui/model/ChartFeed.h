#pragma once
// What the logic tells a line chart in the view. The logic owns a chart's data (its history
// buffers, its snapshot); the view keeps its own drawing copy up to date from these messages
// alone and never reads the logic's buffers. A batch is immutable once sent, so it can cross
// from the engine thread to the GUI thread without a copy.

#include <QMetaType>
#include <QString>

#include <memory>
#include <vector>

namespace kelvix::ui {

// Points for every series of one chart. All series share the X values: y[s][k] is series s at
// x[k]; NaN marks a gap (no sample). xLabels, when not empty, holds one label per point (an
// indexed chart evenly spaced by point number, labelled with the points' times).
struct ChartBatch {
    std::vector<double> x;
    std::vector<QString> xLabels;
    std::vector<std::vector<double>> y;
};
using ChartBatchPtr = std::shared_ptr<const ChartBatch>;

// One Y axis of a chart, by area and side: the upper area's left axis, the lower area's left
// and right axes.
enum class ChartAxis : std::uint8_t { UpperLeft, LowerLeft, LowerRight };

}  // namespace kelvix::ui

Q_DECLARE_METATYPE(kelvix::ui::ChartBatchPtr)
