#pragma once
// A line chart with two stacked plot areas sharing one time axis, drawn with QCustomPlot.
// It keeps its own compact drawing copy, updated from the chart messages of the window model
// (ChartFeed.h) alone, and hands the plot only the points of the visible window. Points are
// indexed: spaced evenly by point number and labelled with their times.

#include "ui/model/ChartFeed.h"
#include "ui/model/Element.h"

#include <qcustomplot.h>

#include <array>
#include <vector>

class QMenu;

namespace kelvix::ui {

struct ChartSeriesLook {
    ChartAxis axis;
    QColor color;
    int width;
    bool shown;
    QString name;  // in the legend of a saved picture
};

enum class ChartTimeLabels : std::uint8_t {
    TimeOfDay,  // X values are ms since the epoch, labelled hh:mm:ss in local time
    Elapsed,    // X values are ms, labelled mm:ss.fff
};

struct ChartLook {
    QString xTitle;
    std::array<QString, 3> yTitles;  // by ChartAxis
    ChartTimeLabels labels;
    std::vector<ChartSeriesLook> series;
    bool rubberBandZoom;  // a dragged rectangle zooms in, a click places a cursor
};

// A graph drawn on screen as QCustomPlot's fast mode draws it (each segment between whole
// pixels, with its own caps; gaps left open), in one call for all segments where QCustomPlot
// makes one for each: the same pixels, and the calls were most of the cost of a redraw.
class FastLineGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
};

// The look of a chart element by its name (the trend chart's for an unknown name).
const ChartLook& chartLookFor(const QString& elementName);

class ChartView : public QCustomPlot {
    Q_OBJECT
public:
    ChartView(const QString& elementName, QWidget* parent = nullptr);

    // A chart message from the model (ChartReplace ... XWindowStart).
    void apply(Prop prop, const QVariant& value);

    // What is drawn, for tests: the visible key range (point numbers), the points handed to
    // the plot for one series, the drawing copy's size and a tick label.
    QCPRange visibleKeys() const;
    int pointCount() const { return static_cast<int>(x_.size()); }
    QCPGraph* seriesGraph(int series) const { return graphs_[static_cast<std::size_t>(series)]; }
    QString labelAt(double key) const;
    QCPAxis* axis(ChartAxis a) const { return yAxes_[static_cast<std::size_t>(a)]; }
    // Brings the plot up to date with the drawing copy at once (normally deferred to the next
    // turn of the event loop, and skipped while the chart is hidden).
    void refreshNow();
    // Back to the span the logic chose (everything for a chart without one), ending at the
    // newest point: a double click, or "Reset Zoom" ("Show All") in the chart's menu.
    void resetZoom();
    // The chart's menu ("Save as PNG...", resetting the zoom).
    void addMenuActions(QMenu& menu);
    // Saves the chart with the legends of the series shown, at `path` as it is ...
    bool savePng(const QString& path);
    // ... or at what the user typed into the file dialog, with ".png" added where missing.
    bool savePngAs(const QString& typed);
    static QString pngPath(const QString& typed);
    std::size_t drawingCopyBytes() const;

protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void replace(const ChartBatch& batch);
    void append(const ChartBatch& batch);
    void trim(int oldest);
    void setWindow(double start, double size);
    void followNewest();
    void scheduleRefresh();
    void refresh();
    void placeCursor(double key);

    const ChartLook& look_;
    QCPAxisRect* upper_ = nullptr;
    QCPAxisRect* lower_ = nullptr;
    std::array<QCPAxis*, 3> yAxes_{};
    std::array<bool, 3> automatic_{true, true, true};
    std::vector<QCPGraph*> graphs_;
    std::array<QCPItemStraightLine*, 2> cursor_{};
    std::array<QCPLegend*, 2> legends_{};  // upper and lower area

    // Drawing copy: one X value (and label, if the logic gives them) per point, single-precision Y.
    std::vector<double> x_;
    std::vector<QString> labels_;
    std::vector<std::vector<float>> y_;

    double windowSize_ = 0;  // 0: everything
    bool follow_ = false;
    bool refreshPending_ = false;
    bool settingRange_ = false;
};

}  // namespace kelvix::ui
