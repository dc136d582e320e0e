#include "ui/view/WindowLooks.h"

#include "params/CatalogueRow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextDocumentFragment>

#include <algorithm>
#include <array>
#include <cmath>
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

// A label of fixed size (fitted, see fitCaptions) keeps the new size as its fixed size.
void resizeLabel(QLabel* l, int width, int height)
{
    if (l->minimumSize() == l->maximumSize())
        l->setFixedSize(width, height);
    else
        l->resize(width, height);
}

void fitLabel(QLabel* l)
{
    if (l->text().isEmpty() || textFits(l))
        return;
    QWidget* parent = l->parentWidget();
    const QRect g = l->geometry();
    const int width = std::max(g.width(), rightLimit(l) - g.x());
    if (!l->wordWrap() && textRoom(l) <= width) {
        resizeLabel(l, textRoom(l), g.height());
        return;
    }
    if (!qobject_cast<QGroupBox*>(parent)) {
        // Outside the groups (the always-visible controls, page notes) rows cannot grow: the
        // label takes what room there is on its line.
        resizeLabel(l, width, g.height());
        return;
    }
    // Wrapped, the label keeps the gap to its right neighbour outside its own width.
    l->setWordWrap(true);
    const int wrapWidth = width - kGap;
    const int h = l->heightForWidth(wrapWidth);
    resizeLabel(l, wrapWidth, std::max(g.height(), h));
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

// A drop-down too narrow for its entries takes a line of its own below its caption and value.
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
    // The caption and the value keep their line (the value stays under the "Actual" heading);
    // the drop-down takes the new line, as wide as it needs, aligned to the right.
    const int left = row.front()->x();
    const int y = g.y() + g.height();
    const int width = std::min(need, right - left);
    shiftBelow(parent, nullptr, y, 0, parent->width(), g.height());
    c->setGeometry(right - width, y, width, g.height());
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
    return textRoom(
        l, l->textFormat() == Qt::PlainText ? l->text() : QTextDocumentFragment::fromHtml(l->text()).toPlainText());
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

bool checkBoxFits(const QWidget* w)
{
    const auto* c = qobject_cast<const QCheckBox*>(w);
    return !c || c->text().isEmpty() || c->sizeHint().width() <= c->width();
}

namespace {

// What a label takes around its text.
int labelFrame(const QLabel* l)
{
    return l->frameWidth() * 2 + l->margin() * 2 + std::max(0, l->indent());
}

}  // namespace

int textRoom(const QWidget* label, const QString& text)
{
    const auto* l = qobject_cast<const QLabel*>(label);
    if (!l)
        return 0;
    return l->fontMetrics().horizontalAdvance(text) + labelFrame(l) + kGap;
}

namespace {

// The advances of the Latin-1 characters in one font, which the first sight adds up; kept
// for the fonts asked about (the window uses a handful), on the GUI thread.
struct LatinAdvances {
    std::array<qreal, 256> advance{};
    bool digitsAlike = true;  // the ten digits are one width: figures line up in columns
};

const LatinAdvances& latinAdvances(const QFont& font)
{
    static QHash<QFont, LatinAdvances> byFont;
    if (const auto it = byFont.constFind(font); it != byFont.cend())
        return *it;
    LatinAdvances a;
    const QFontMetricsF metrics(font);
    for (char16_t c = 0x20; c <= 0xFF; ++c)
        a.advance[c] = metrics.horizontalAdvance(QChar(c));
    for (char16_t c = u'1'; c <= u'9'; ++c)
        a.digitsAlike = a.digitsAlike && a.advance[c] == a.advance[u'0'];
    return *byFont.insert(font, a);
}

bool fitsAtFirstSight(const LatinAdvances& latin, const QLabel* l, const QString& text)
{
    // The characters' own advances, which the font keeps at hand, where measuring the text
    // lays it out (shapes it) first. Laid out, a text differs from that sum by the kerning of
    // its pairs, a pixel or two; characters that combine or join are measured in full.
    constexpr int kKerning = 2;
    qreal advance = 0;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0xFF)
            return false;
        advance += latin.advance[c.unicode()];
    }
    return int(std::ceil(advance)) + kKerning + labelFrame(l) + kGap <= l->width();
}

}  // namespace

bool fitsAtFirstSight(const QLabel* l, const QString& text)
{
    return fitsAtFirstSight(latinAdvances(l->font()), l, text);
}

bool ValueFit::fits(const QLabel* l, const QString& text)
{
    const QFont font = l->font();
    const LatinAdvances& latin = latinAdvances(font);
    if (fitsAtFirstSight(latin, l, text))
        return true;
    // Where the digits are one width, a text that differs from the one measured last only in
    // its digits lays out as wide: the cycle's new reading of a value that fills its label
    // is not laid out twice (here and when it is painted).
    const int room = [&] {
        if (!latin.digitsAlike)
            return textRoom(l, text);
        QString shape = text;
        for (QChar& c : shape)
            if (c >= u'0' && c <= u'9')
                c = u'0';
        if (!measured_ || shape != measuredShape_ || font != measuredFont_) {
            measured_ = true;
            measuredShape_ = shape;
            measuredFont_ = font;
            measuredRoom_ = textRoom(l, text);
        }
        return measuredRoom_;
    }();
    return room <= l->width();
}

namespace {

// Sets `w` in a narrower face, and if need be a smaller size, until `fits` holds.
template <class Fits>
void narrowUntil(QWidget* w, Fits fits)
{
    QFont narrow = w->font();
    for (int stretch : {QFont::SemiCondensed, QFont::Condensed}) {
        narrow.setStretch(stretch);
        w->setFont(narrow);
        if (fits())
            return;
    }
    while (!fits() && narrow.pointSizeF() > 6.0) {
        narrow.setPointSizeF(narrow.pointSizeF() - 0.5);
        w->setFont(narrow);
    }
}

// A group caption longer than its frame is set in a narrower face (and if need be a smaller
// size); the controls inside keep the window's font.
void fitTitle(QGroupBox* g)
{
    if (titleFits(g))
        return;
    // Every property of the font is the children's own, or those it leaves open would follow
    // the group's narrower face.
    QFont inner = g->font();
    inner.setResolveMask(QFont::AllPropertiesResolved);
    for (QObject* o : g->children())
        if (auto* c = qobject_cast<QWidget*>(o))
            c->setFont(inner);
    narrowUntil(g, [g] { return titleFits(g); });
}

// A check box whose text (a series legend beside a chart) is cut takes free room to its right,
// and where there is not enough, a narrower face.
void fitCheckBox(QCheckBox* c)
{
    if (checkBoxFits(c) || !c->parentWidget())
        return;
    const int width = std::max(c->width(), rightLimit(c) - c->x());
    if (c->sizeHint().width() <= width) {
        c->resize(c->sizeHint().width(), c->height());
        return;
    }
    c->resize(width, c->height());
    narrowUntil(c, [c] { return checkBoxFits(c); });
}

}  // namespace

void fitValueLabel(QLabel* l, const QStringList& texts)
{
    if (!l || !l->parentWidget() || l->wordWrap())
        return;
    const auto need = [&] {
        int room = 0;
        for (const QString& t : texts)
            room = std::max(room, textRoom(l, t));
        return room;
    };
    if (need() <= l->width())
        return;
    const int width = std::max(l->width(), rightLimit(l) - l->x());
    if (need() <= width) {
        resizeLabel(l, need(), l->height());
        return;
    }
    resizeLabel(l, width, l->height());
    narrowUntil(l, [&] { return need() <= l->width(); });
}

void fitButtonText(QPushButton* b)
{
    // The button's own font is kept the first time it is narrowed, so that a text that fits
    // again (the caption back after a pending request) is shown in it.
    const QVariant own = b->property("kelvixOwnFont");
    if (own.isValid())
        b->setFont(own.value<QFont>());
    if (b->sizeHint().width() <= b->width())
        return;
    if (!own.isValid())
        b->setProperty("kelvixOwnFont", b->font());
    narrowUntil(b, [b] { return b->sizeHint().width() <= b->width(); });
}

void fitValueToEntries(QComboBox* c)
{
    const params::CatalogueRow* row = params::findRowByElement(c->objectName().toStdString());
    if (!row || !row->isDropDown() || !c->parentWidget())
        return;
    auto* value = c->parentWidget()->findChild<QLabel*>(
        QString::fromUtf8(row->valueLabel.data(), static_cast<qsizetype>(row->valueLabel.size())),
        Qt::FindDirectChildrenOnly);
    // Its entries now, and those of every measurement chip for a list filled at connection.
    QStringList texts;
    for (int k = 0; k < c->count(); ++k)
        texts << c->itemText(k);
    for (const auto chip :
         {params::MeasurementChip::Unknown, params::MeasurementChip::Ads1247, params::MeasurementChip::Ads1220})
        for (const params::DropDownEntry& e : params::entriesFor(*row, chip))
            texts << QString::fromUtf8(e.text.data(), static_cast<qsizetype>(e.text.size()));
    fitValueLabel(value, texts);
}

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
    // A drop-down row's value shows the entry the device reports: it holds the longest one.
    for (QComboBox* c : combos)
        fitValueToEntries(c);
    for (QCheckBox* c : root->findChildren<QCheckBox*>())
        if (qobject_cast<QGroupBox*>(c->parentWidget()))
            fitCheckBox(c);
    auto labels = root->findChildren<QLabel*>();
    std::sort(labels.begin(), labels.end(), byPosition);
    for (QLabel* l : labels)
        fitLabel(l);
    // Fitted, the labels in the groups keep their size: a new text then changes nothing the
    // group would have to lay out again (a label that may change size announces every new
    // text to its parent, an event each time).
    for (QLabel* l : labels)
        if (qobject_cast<QGroupBox*>(l->parentWidget()))
            l->setFixedSize(l->size());
}

}  // namespace kelvix::ui
