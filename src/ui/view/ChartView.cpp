#include "ui/view/ChartView.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace kelvix::ui {

namespace {

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kOrange(255, 128, 0);
const QColor kGreen(0, 128, 0);

constexpr auto kUpperLeft = ChartAxis::UpperLeft;
constexpr auto kLowerLeft = ChartAxis::LowerLeft;
constexpr auto kLowerRight = ChartAxis::LowerRight;

// The (ramp) nominal temperatures: a colour of their own beside their channel's object
// temperature, so the set-point cannot be taken for the measured value.
const QColor kSkyBlue(0, 170, 230);
const QColor kMagenta(220, 0, 220);

const ChartLook& trendLook()
{
    static const ChartLook look{
        QStringLiteral("Time [hh:mm:ss]"),
        {QStringLiteral("Object Temperature [°C]"), QStringLiteral("Current [A]"), QStringLiteral("[%]")},
        ChartTimeLabels::TimeOfDay,
        {{kUpperLeft, kBlue, 2, true, QStringLiteral("Object Temp 1")},
         {kUpperLeft, kRed, 2, true, QStringLiteral("Object Temp 2")},
         {kLowerLeft, kBlue, 1, true, QStringLiteral("Output Current 1")},
         {kLowerLeft, kRed, 1, true, QStringLiteral("Output Current 2")},
         {kLowerRight, kOrange, 1, true, QStringLiteral("Control Variable 1")},
         {kLowerRight, kGreen, 1, true, QStringLiteral("Control Variable 2")},
         {kUpperLeft, kSkyBlue, 1, true, QStringLiteral("Nominal Temp 1")},
         {kUpperLeft, kMagenta, 1, true, QStringLiteral("Nominal Temp 2")}},
        false,
    };
    return look;
}

const ChartLook& fastLook()
{
    static const ChartLook look{
        QStringLiteral("[mm:ss.fff]"),
        {QStringLiteral("Object Temperature [°C]"), QStringLiteral("Current [A]"), QStringLiteral("[%]")},
        ChartTimeLabels::Elapsed,
        {{kUpperLeft, kBlue, 2, true, QStringLiteral("Object Temp 1")},
         {kUpperLeft, kRed, 2, false, QStringLiteral("Object Temp 2")},
         {kLowerLeft, kBlue, 1, true, QStringLiteral("Output Current 1")},
         {kLowerLeft, kRed, 1, false, QStringLiteral("Output Current 2")},
         {kLowerRight, kOrange, 1, false, QStringLiteral("Control Variable 1")},
         {kLowerRight, kGreen, 1, false, QStringLiteral("Control Variable 2")}},
        true,
    };
    return look;
}

// Ticks on whole point numbers, labelled with the points' times.
class PointTicker : public QCPAxisTicker {
public:
    explicit PointTicker(const ChartView& view) : view_(view) {}

protected:
    double getTickStep(const QCPRange& range) override { return std::max(1.0, QCPAxisTicker::getTickStep(range)); }
    QString getTickLabel(double tick, const QLocale&, QChar, int) override { return view_.labelAt(tick); }

private:
    const ChartView& view_;
};

}  // namespace

void FastLineGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    applyDefaultAntialiasingHint(painter);
    QPen pen = painter->pen();
    // Antialiased lines, saved pictures and printing (QCustomPlot draws polylines there), and
    // see-through pens (overlapping segment ends would be blended once here, twice there) stay
    // with QCustomPlot.
    if (painter->antialiasing() || painter->modes() & (QCPPainter::pmVectorized | QCPPainter::pmNoCaching) ||
        pen.style() != Qt::SolidLine || pen.color().alpha() != 255) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    if (qFuzzyCompare(pen.widthF(), 1.0)) {
        pen.setWidth(0);  // one pixel whatever the scale, as QCustomPlot draws a one-pixel pen
        painter->setPen(pen);
    }
    // Every segment between two points that are not gaps, between whole pixels.
    const auto isGap = [](const QPointF& p) { return qIsNaN(p.x()) || qIsNaN(p.y()); };
    QVector<QLine> segments;
    segments.reserve(lines.size());
    for (qsizetype k = 1; k < lines.size(); ++k)
        if (!isGap(lines[k - 1]) && !isGap(lines[k]))
            segments.push_back(QLineF(lines[k - 1], lines[k]).toLine());
    painter->drawLines(segments);
}

const ChartLook& chartLookFor(const QString& elementName)
{
    return elementName == QLatin1String("chart2") ? fastLook() : trendLook();
}

ChartView::ChartView(const QString& elementName, QWidget* parent)
    : QCustomPlot(parent), look_(chartLookFor(elementName))
{
    plotLayout()->clear();
    upper_ = new QCPAxisRect(this);
    lower_ = new QCPAxisRect(this);
    plotLayout()->addElement(0, 0, upper_);
    plotLayout()->addElement(1, 0, lower_);
    // Both areas keep the same plot width, so their time axes line up.
    auto* margins = new QCPMarginGroup(this);
    upper_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    lower_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);

    yAxes_ = {upper_->axis(QCPAxis::atLeft), lower_->axis(QCPAxis::atLeft), lower_->axis(QCPAxis::atRight)};
    for (std::size_t a = 0; a < yAxes_.size(); ++a)
        yAxes_[a]->setLabel(look_.yTitles[a]);
    yAxes_[2]->setVisible(true);
    yAxes_[2]->setTickLabels(true);
    yAxes_[2]->grid()->setVisible(false);

    auto ticker = QSharedPointer<PointTicker>::create(*this);
    for (QCPAxisRect* rect : {upper_, lower_}) {
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        x->setLabel(look_.xTitle);
        x->setTicker(ticker);
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        rect->setRangeDragAxes(x, nullptr);
        rect->setRangeZoomAxes(x, nullptr);
        connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange& r) {
            // The areas share one time window; a moved window needs the points it now shows.
            upper_->axis(QCPAxis::atBottom)->setRange(r);
            lower_->axis(QCPAxis::atBottom)->setRange(r);
            scheduleRefresh();
        });
    }
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Antialiased wide lines are the bulk of a redraw's cost (many times the rest together);
    // plain lines keep a redraw of thousands of points in the millisecond range.
    setNotAntialiasedElements(QCP::aePlottables);
    setPlottingHint(QCP::phFastPolylines, true);
    // A replot is shown with the window's next repaint, together with the values that changed
    // meanwhile, not in a repaint of its own.
    setPlottingHint(QCP::phImmediateRefresh, false);
    if (look_.rubberBandZoom) {
        setSelectionRectMode(QCP::srmZoom);
    } else {
        // Only a zoom rectangle is ever drawn on the overlay layer. Without one, the layer's
        // own picture buffer would be cleared and blended over the chart in every redraw for
        // nothing: it shares the chart's buffer instead.
        layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    }

    for (const ChartSeriesLook& s : look_.series) {
        QCPAxisRect* rect = s.axis == ChartAxis::UpperLeft ? upper_ : lower_;
        QCPGraph* g = new FastLineGraph(rect->axis(QCPAxis::atBottom), yAxes_[static_cast<std::size_t>(s.axis)]);
        g->setPen(QPen(s.color, s.width));
        g->setVisible(s.shown);
        g->setAdaptiveSampling(true);
        g->setName(s.name);
        graphs_.push_back(g);
    }
    // A legend per area, shown only in a saved picture (on screen the series boxes beside the
    // chart, with their colour swatches, tell the lines apart).
    for (std::size_t k = 0; k < legends_.size(); ++k) {
        QCPAxisRect* rect = k == 0 ? upper_ : lower_;
        auto* legend = new QCPLegend;
        rect->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignRight);
        legend->setLayer(QStringLiteral("legend"));
        legend->setVisible(false);
        legend->setBrush(QColor(255, 255, 255, 210));  // the lines behind it stay faintly visible
        legends_[k] = legend;
    }
    y_.resize(graphs_.size());

    if (look_.rubberBandZoom) {
        for (std::size_t k = 0; k < cursor_.size(); ++k) {
            QCPAxisRect* rect = k == 0 ? upper_ : lower_;
            auto* line = new QCPItemStraightLine(this);
            line->setClipAxisRect(rect);
            for (QCPItemPosition* p : {line->point1, line->point2})
                p->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
            line->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
            line->setVisible(false);
            cursor_[k] = line;
        }
    }
}

QCPRange ChartView::visibleKeys() const
{
    return upper_->axis(QCPAxis::atBottom)->range();
}

QString ChartView::labelAt(double key) const
{
    const double k = std::round(key);
    if (!(k >= 0 && k < double(x_.size())))
        return {};
    const auto i = static_cast<std::size_t>(k);
    if (!labels_.empty())
        return i < labels_.size() ? labels_[i] : QString();
    const auto ms = static_cast<qint64>(x_[i]);
    if (look_.labels == ChartTimeLabels::TimeOfDay)
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

std::size_t ChartView::drawingCopyBytes() const
{
    std::size_t bytes = x_.capacity() * sizeof(double) + labels_.capacity() * sizeof(QString);
    for (const auto& v : y_)
        bytes += v.capacity() * sizeof(float);
    return bytes;
}

void ChartView::apply(Prop prop, const QVariant& value)
{
    switch (prop) {
    case Prop::ChartReplace:
        if (const auto batch = value.value<ChartBatchPtr>())
            replace(*batch);
        break;
    case Prop::ChartAppend:
        if (const auto batch = value.value<ChartBatchPtr>())
            append(*batch);
        break;
    case Prop::ChartTrim: trim(value.toInt()); break;
    case Prop::SeriesVisible: {
        const auto v = value.value<QList<int>>();
        if (v.size() == 2 && v[0] >= 0 && v[0] < static_cast<int>(graphs_.size())) {
            graphs_[static_cast<std::size_t>(v[0])]->setVisible(v[1] != 0);
            scheduleRefresh();
        }
        break;
    }
    case Prop::AxisRange: {
        const QVariantList v = value.toList();
        const int a = v.value(0).toInt();
        if (v.size() != 4 || a < 0 || a >= static_cast<int>(yAxes_.size()))
            break;
        automatic_[static_cast<std::size_t>(a)] = v[1].toBool();
        if (!v[1].toBool())
            yAxes_[static_cast<std::size_t>(a)]->setRange(v[2].toDouble(), v[3].toDouble());
        scheduleRefresh();
        break;
    }
    case Prop::XWindow: {
        const QVariantList v = value.toList();
        if (v.size() != 2)
            break;
        const bool wasFollowing = follow_;
        windowSize_ = std::max(0.0, v[0].toDouble());
        follow_ = v[1].toBool();
        if (follow_)
            resetZoom();  // the chosen span, ending at the newest point
        else if (!wasFollowing)
            setWindow(visibleKeys().lower, windowSize_);
        // Following switched off: the window stays as the user sees it.
        break;
    }
    case Prop::XWindowStart: setWindow(value.toDouble(), windowSize_); break;
    default: break;
    }
}

void ChartView::replace(const ChartBatch& batch)
{
    x_ = batch.x;
    labels_ = batch.xLabels;
    for (std::size_t s = 0; s < y_.size(); ++s) {
        y_[s].clear();
        if (s < batch.y.size())
            y_[s].assign(batch.y[s].begin(), batch.y[s].end());
        y_[s].resize(x_.size(), std::numeric_limits<float>::quiet_NaN());
    }
    if (windowSize_ <= 0)
        setWindow(0, double(x_.size()));
    followNewest();
    scheduleRefresh();
}

void ChartView::append(const ChartBatch& batch)
{
    x_.insert(x_.end(), batch.x.begin(), batch.x.end());
    labels_.insert(labels_.end(), batch.xLabels.begin(), batch.xLabels.end());
    for (std::size_t s = 0; s < y_.size(); ++s) {
        if (s < batch.y.size())
            y_[s].insert(y_[s].end(), batch.y[s].begin(), batch.y[s].end());
        y_[s].resize(x_.size(), std::numeric_limits<float>::quiet_NaN());
    }
    if (windowSize_ <= 0)
        setWindow(0, double(x_.size()));
    followNewest();
    scheduleRefresh();
}

void ChartView::trim(int oldest)
{
    const auto n = static_cast<std::ptrdiff_t>(std::clamp<std::size_t>(std::size_t(std::max(0, oldest)), 0, x_.size()));
    x_.erase(x_.begin(), x_.begin() + n);
    labels_.erase(labels_.begin(), labels_.begin() + std::min<std::ptrdiff_t>(n, std::ssize(labels_)));
    for (auto& v : y_)
        v.erase(v.begin(), v.begin() + n);
    // Point numbers start again at the oldest kept point: a window that does not follow the
    // newest point moves with its data.
    if (follow_) {
        followNewest();
    } else {
        const QCPRange keys = visibleKeys();
        setWindow(keys.lower - double(n), keys.size());
    }
    scheduleRefresh();
}

void ChartView::setWindow(double start, double size)
{
    if (size <= 0)
        size = visibleKeys().size();
    upper_->axis(QCPAxis::atBottom)->setRange(start, start + size);
}

void ChartView::followNewest()
{
    // The newest point is always in view: the window keeps the span the user zoomed to and
    // ends at the newest point, or starts at the oldest while the points do not fill it.
    if (!follow_ || windowSize_ <= 0)
        return;
    const double span = visibleKeys().size() > 0 ? visibleKeys().size() : windowSize_;
    setWindow(std::max(0.0, double(x_.size()) - span), span);
}

void ChartView::resetZoom()
{
    // The span chosen by the logic (everything for a chart without one), ending at the newest
    // point, or starting at the oldest while the points do not fill it.
    const double count = double(x_.size());
    if (windowSize_ <= 0) {
        setWindow(0, std::max(1.0, count));
        return;
    }
    setWindow(std::max(0.0, count - windowSize_), windowSize_);
}

void ChartView::scheduleRefresh()
{
    // A hidden chart is brought up to date when it is shown; a visible one once per turn of
    // the event loop, however many messages arrived.
    if (refreshPending_ || !isVisible())
        return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void ChartView::refreshNow()
{
    refresh();
}

void ChartView::refresh()
{
    refreshPending_ = false;
    // Only the points in the window (and one on either side, so lines reach the edges).
    const QCPRange keys = visibleKeys();
    const auto count = static_cast<std::ptrdiff_t>(x_.size());
    const auto first = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(std::floor(keys.lower)) - 1, 0, count);
    const auto last = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(std::ceil(keys.upper)) + 2, first, count);
    QVector<QCPGraphData> points(last - first);
    for (std::size_t s = 0; s < graphs_.size(); ++s) {
        const std::vector<float>& ys = y_[s];
        for (std::ptrdiff_t k = first; k < last; ++k)
            points[k - first] = QCPGraphData(double(k), double(ys[static_cast<std::size_t>(k)]));
        graphs_[s]->data()->set(points, true);
    }
    for (std::size_t a = 0; a < yAxes_.size(); ++a) {
        if (!automatic_[a])
            continue;
        QCPAxis* axis = yAxes_[a];
        bool found = false;
        QCPRange span;
        for (QCPGraph* g : graphs_) {
            if (g->valueAxis() != axis || !g->visible())
                continue;
            bool ok = false;
            const QCPRange r = g->getValueRange(ok, QCP::sdBoth, keys);
            if (!ok)
                continue;
            span = found ? QCPRange(std::min(span.lower, r.lower), std::max(span.upper, r.upper)) : r;
            found = true;
        }
        if (!found)
            continue;
        // A little room above and below; a flat line gets a band around it.
        const double pad = span.size() > 0 ? span.size() * 0.05 : std::max(1.0, std::abs(span.lower) * 0.05);
        axis->setRange(span.lower - pad, span.upper + pad);
    }
    replot(QCustomPlot::rpQueuedReplot);
}

void ChartView::showEvent(QShowEvent* event)
{
    QCustomPlot::showEvent(event);
    refresh();
}

bool ChartView::savePng(const QString& path)
{
    // The picture has the legends of the series shown; the screen stays as it was.
    for (std::size_t k = 0; k < legends_.size(); ++k) {
        legends_[k]->clearItems();
        for (QCPGraph* g : graphs_)
            if (g->visible() && (g->valueAxis()->axisRect() == upper_) == (k == 0))
                g->addToLegend(legends_[k]);
        legends_[k]->setVisible(legends_[k]->itemCount() > 0);
    }
    refresh();
    const bool saved = QCustomPlot::savePng(path);
    for (QCPLegend* legend : legends_)
        legend->setVisible(false);
    replot(QCustomPlot::rpQueuedReplot);
    return saved;
}

QString ChartView::pngPath(const QString& typed)
{
    // A name typed without the extension (or with another one) gets ".png".
    if (QFileInfo(typed).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
        return typed;
    return typed + QStringLiteral(".png");
}

bool ChartView::savePngAs(const QString& typed)
{
    return savePng(pngPath(typed));
}

void ChartView::addMenuActions(QMenu& menu)
{
    menu.addAction(tr("Save as PNG..."), this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save Chart"), objectName() + QStringLiteral(".png"),
                                                          tr("PNG image (*.png)"));
        if (!path.isEmpty())
            savePngAs(path);
    });
    if (look_.rubberBandZoom)
        menu.addAction(tr("Show All"), this, [this] { resetZoom(); });
    else
        menu.addAction(tr("Reset Zoom"), this, [this] { resetZoom(); });
}

void ChartView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    addMenuActions(menu);
    menu.exec(event->globalPos());
}

void ChartView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        resetZoom();
    QCustomPlot::mouseDoubleClickEvent(event);
}

void ChartView::mousePressEvent(QMouseEvent* event)
{
    if (look_.rubberBandZoom && event->button() == Qt::LeftButton) {
        if (upper_->rect().contains(event->pos()) || lower_->rect().contains(event->pos()))
            placeCursor(upper_->axis(QCPAxis::atBottom)->pixelToCoord(event->pos().x()));
    }
    QCustomPlot::mousePressEvent(event);
}

void ChartView::placeCursor(double key)
{
    const double k = std::round(key);
    for (QCPItemStraightLine* line : cursor_) {
        line->point1->setCoords(k, 0);
        line->point2->setCoords(k, 1);
        line->setVisible(true);
    }
    setToolTip(labelAt(k));
    replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace kelvix::ui
