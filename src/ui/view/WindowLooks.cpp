#include "ui/view/WindowLooks.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QTextDocumentFragment>

#include <algorithm>
#include <vector>

// Resources of a static library are registered explicitly.
static void initViewResources()
{
    Q_INIT_RESOURCE(kelvix_view);
}

namespace kelvix::ui {

namespace {

constexpr int kGap = 6;        // between a text's end and the next control
constexpr int kInnerEdge = 6;  // a group box's inner margin at the right
constexpr int kPadding = 4;    // below the last row of a group box
constexpr int kMinGap = 4;     // between controls pushed down and what they clear

void ensureResources()
{
    static const bool done = (initViewResources(), true);
    static_cast<void>(done);
}

bool overlapsVertically(const QRect& a, const QRect& b)
{
    return a.top() < b.bottom() && b.top() < a.bottom();
}

// Moves every child of `container` whose top lies at or below `fromY` and that overlaps
// [x0, x1) horizontally down by `delta`.
void shiftBelow(QWidget* container, const QWidget* except, int fromY, int x0, int x1, int delta)
{
    for (QObject* o : container->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c == except || c->isWindow())
            continue;
        const QRect g = c->geometry();
        if (g.y() >= fromY && g.x() < x1 && g.x() + g.width() > x0)
            c->move(g.x(), g.y() + delta);
    }
}

// Moves the children of `parent` that stand below `oldBottom` down just as far as needed to
// clear `grown` (and each other once moved); what already has room stays in place.
void pushDown(QWidget* parent, QWidget* grown, int oldBottom)
{
    std::vector<QWidget*> below;
    for (QObject* o : parent->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && c != grown && !c->isWindow() && c->y() >= oldBottom)
            below.push_back(c);
    std::sort(below.begin(), below.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    std::vector<QRect> moved{grown->geometry()};
    for (QWidget* c : below) {
        QRect g = c->geometry();
        int need = 0;
        for (const QRect& r : moved)
            if (r.x() < g.x() + g.width() && g.x() < r.x() + r.width())
                need = std::max(need, r.y() + r.height() + kMinGap - g.y());
        if (need > 0) {
            g.translate(0, need);
            c->move(g.topLeft());
            moved.push_back(g);
        }
    }
}

// Grows a group box until it holds its children again; a group box holding it grows in turn.
void fitContainer(QWidget* box)
{
    if (!qobject_cast<QGroupBox*>(box))
        return;  // pages scroll instead
    int bottom = 0;
    for (QObject* o : box->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow())
            bottom = std::max(bottom, c->y() + c->height());
    const int excess = bottom + kPadding - box->height();
    if (excess <= 0)
        return;
    const int oldBottom = box->y() + box->height();
    box->resize(box->width(), box->height() + excess);
    if (QWidget* parent = box->parentWidget()) {
        pushDown(parent, box, oldBottom);
        fitContainer(parent);
    }
}

// Makes room for `delta` more pixels of height below the row that ends at `rowBottom`.
void insertHeight(QWidget* parent, const QWidget* except, int rowBottom, int delta)
{
    if (delta <= 0)
        return;
    shiftBelow(parent, except, rowBottom, 0, parent->width(), delta);
    fitContainer(parent);
}

// The right edge a widget may grow to: the nearest sibling to its right on the same row, or
// the parent's inner edge.
int rightLimit(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    const QRect g = w->geometry();
    int limit = parent->width() - (qobject_cast<const QGroupBox*>(parent) ? kInnerEdge : 0);
    for (QObject* o : parent->children()) {
        auto* s = qobject_cast<QWidget*>(o);
        if (!s || s == w || s->isWindow())
            continue;
        const QRect sg = s->geometry();
        if (sg.x() > g.x() && overlapsVertically(sg, g))
            limit = std::min(limit, sg.x() - kGap);
    }
    return limit;
}

void fitLabel(QLabel* l)
{
    if (l->text().isEmpty() || textFits(l))
        return;
    QWidget* parent = l->parentWidget();
    const QRect g = l->geometry();
    const int width = std::max(g.width(), rightLimit(l) - g.x());
    if (!l->wordWrap() && textRoom(l) <= width) {
        l->resize(textRoom(l), g.height());
        return;
    }
    if (!qobject_cast<QGroupBox*>(parent)) {
        // Outside the groups (the always-visible controls, page notes) rows cannot grow: the
        // label takes what room there is on its line.
        l->resize(width, g.height());
        return;
    }
    // Wrapped, the label keeps the gap to its right neighbour outside its own width.
    l->setWordWrap(true);
    const int wrapWidth = width - kGap;
    const int h = l->heightForWidth(wrapWidth);
    l->resize(wrapWidth, std::max(g.height(), h));
    insertHeight(parent, l, g.y() + g.height(), h - g.height());
}

// The width a drop-down needs to show its longest entry.
int comboRoom(const QComboBox* c)
{
    int text = 0;
    for (int k = 0; k < c->count(); ++k)
        text = std::max(text, c->fontMetrics().horizontalAdvance(c->itemText(k)));
    return text + c->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;  // arrow, frame and margins
}

// A drop-down too narrow for its entries takes a line of its own below its caption, sharing
// it with the value label to its left (the "Actual" and "New" columns keep their order).
void fitCombo(QComboBox* c)
{
    c->view()->setMinimumWidth(comboRoom(c));
    const int need = comboRoom(c);
    if (c->count() == 0 || need <= c->width())
        return;
    QWidget* parent = c->parentWidget();
    const QRect g = c->geometry();
    const int right = parent->width() - (qobject_cast<QGroupBox*>(parent) ? kInnerEdge : 0);
    // The row's labels left of the drop-down: the caption (leftmost) and the value label.
    std::vector<QLabel*> row;
    for (QObject* o : parent->children())
        if (auto* l = qobject_cast<QLabel*>(o); l && l->geometry().x() < g.x() && overlapsVertically(l->geometry(), g))
            row.push_back(l);
    std::sort(row.begin(), row.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    const int leftBound = row.empty() ? kInnerEdge : row.back()->x() + row.back()->width() + kGap;
    if (right - need >= leftBound) {
        c->setGeometry(right - need, g.y(), need, g.height());  // free room to the left
        return;
    }
    if (row.size() < 2 || parent->width() > 300) {  // only the rows of a standard column group are split
        c->setGeometry(std::max(kInnerEdge, right - need), g.y(), std::min(need, right - kInnerEdge), g.height());
        return;
    }
    QLabel* caption = row.front();
    QLabel* value = row.back();
    const int left = caption->x();
    caption->resize(right - left, caption->height());
    const int y = g.y() + g.height();
    const int half = (right - left - kGap) / 2;
    shiftBelow(parent, nullptr, y, 0, parent->width(), g.height());
    value->setGeometry(left + 12, y, half - 12, g.height());
    c->setGeometry(right - std::max(half, std::min(need, right - left)), y,
                   std::max(half, std::min(need, right - left)), g.height());
    value->resize(std::max(0, c->x() - kGap - value->x()), g.height());
    fitContainer(parent);  // the group grows by the new line
}

}  // namespace

QIcon programIcon()
{
    ensureResources();
    QIcon icon(QStringLiteral(":/kelvix/kelvix.png"));
    return icon;
}

QPixmap picture(const QString& name, QSize size)
{
    ensureResources();
    QPixmap pm(QStringLiteral(":/kelvix/%1.png").arg(name));
    if (pm.isNull())
        return pm;
    return pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

int textRoom(const QWidget* w)
{
    const auto* l = qobject_cast<const QLabel*>(w);
    if (!l)
        return w->sizeHint().width();
    const int frame = l->frameWidth() * 2 + l->margin() * 2 + std::max(0, l->indent());
    const QString text =
        l->textFormat() == Qt::PlainText ? l->text() : QTextDocumentFragment::fromHtml(l->text()).toPlainText();
    return l->fontMetrics().horizontalAdvance(text) + frame + kGap;
}

bool textFits(const QWidget* w)
{
    const auto* l = qobject_cast<const QLabel*>(w);
    if (!l || l->text().isEmpty())
        return true;
    if (l->wordWrap())
        return l->heightForWidth(l->width()) <= l->height();
    return textRoom(l) <= l->width();
}

bool titleFits(const QWidget* w)
{
    const auto* g = qobject_cast<const QGroupBox*>(w);
    return !g || g->fontMetrics().horizontalAdvance(g->title()) + 2 * kGap + 8 <= g->width();
}

namespace {

// A group caption longer than its frame is set in a narrower face (and if need be a smaller
// size); the controls inside keep the window's font.
void fitTitle(QGroupBox* g)
{
    if (titleFits(g))
        return;
    const QFont inner = g->font();
    for (QObject* o : g->children())
        if (auto* c = qobject_cast<QWidget*>(o))
            c->setFont(inner);
    QFont narrow = inner;
    for (int stretch : {QFont::SemiCondensed, QFont::Condensed}) {
        narrow.setStretch(stretch);
        g->setFont(narrow);
        if (titleFits(g))
            return;
    }
    while (!titleFits(g) && narrow.pointSizeF() > 6.0) {
        narrow.setPointSizeF(narrow.pointSizeF() - 0.5);
        g->setFont(narrow);
    }
}

}  // namespace

void fitCaptions(QWidget* root)
{
    for (QGroupBox* g : root->findChildren<QGroupBox*>())
        fitTitle(g);
    // Top to bottom, so a row that grows moves rows not yet looked at.
    const auto byPosition = [](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(a->window(), QPoint(0, 0));
        const QPoint pb = b->mapTo(b->window(), QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    };
    auto combos = root->findChildren<QComboBox*>();
    std::sort(combos.begin(), combos.end(), byPosition);
    for (QComboBox* c : combos)
        fitCombo(c);
    auto labels = root->findChildren<QLabel*>();
    std::sort(labels.begin(), labels.end(), byPosition);
    for (QLabel* l : labels)
        fitLabel(l);
}

}  // namespace kelvix::ui
