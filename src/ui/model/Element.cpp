/*
 * Implements the toolkit-free element's setters. Most setters store the new value and, only when
 * it differs from the stored one, build a Change with this element, the property, the new value
 * and its origin, then hand it to the owning WindowModel's notify. The builder calls (at,
 * asMultiLine, asPassword, asCentred, withAccessibleName) set layout fields without announcing
 * anything and return the element, so they can be chained when the element is created. Drop-down
 * entries and tab page names share one list, items_. The chart calls and redraw keep no state and
 * announce on every call.
 */
#include "ui/model/Element.h"

#include "ui/model/WindowModel.h"

namespace kelvix::ui {

namespace {
// The debug trace may grow for hours; the oldest lines go once it is this long.
constexpr int kMaxLines = 20000;
}  // namespace

Element::Element(WindowModel& model, int id, Kind kind, QString name, QString parent)
    : model_(model), id_(id), kind_(kind), name_(std::move(name)), parent_(std::move(parent))
{
}

void Element::announce(Prop prop, const QVariant& value, Origin origin)
{
    // Only setText, setChecked and setSelectedIndex pass a caller's origin; every other change
    // goes out as Logic.
    model_.notify(Change{this, prop, value, origin});
}

Element& Element::at(int x, int y, int w, int h)
{
    geometry_ = Rect{x, y, w, h};
    return *this;
}

void Element::setText(const QString& text, Origin origin)
{
    // An unchanged value is not announced, so observers never get a change that alters nothing.
    if (text_ == text)
        return;
    text_ = text;
    announce(Prop::Text, text_, origin);
}

void Element::setRaw(const QString& raw)
{
    if (raw_ == raw)
        return;
    raw_ = raw;
    announce(Prop::Raw, raw_);
}

Element& Element::withAccessibleName(QString name)
{
    accessibleName_ = std::move(name);
    return *this;
}

Element& Element::asCentred()
{
    centred_ = true;
    return *this;
}

void Element::setToolTip(const QString& tip)
{
    if (toolTip_ == tip)
        return;
    toolTip_ = tip;
    announce(Prop::ToolTip, toolTip_);
}

void Element::setBackColor(Rgb c)
{
    if (back_ == c)
        return;
    back_ = c;
    // The colour travels as QList<int>{r, g, b}; InvalidInput, for example, is sent as {255, 192,
    // 192}.
    announce(Prop::BackColor, QVariant::fromValue(QList<int>{c.r, c.g, c.b}));
}

void Element::setForeColor(Rgb c)
{
    if (fore_ == c)
        return;
    fore_ = c;
    announce(Prop::ForeColor, QVariant::fromValue(QList<int>{c.r, c.g, c.b}));
}

void Element::setEnabled(bool on)
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    announce(Prop::Enabled, on);
}

void Element::setVisible(bool on)
{
    if (visible_ == on)
        return;
    visible_ = on;
    announce(Prop::Visible, on);
}

void Element::setReadOnly(bool on)
{
    if (readOnly_ == on)
        return;
    readOnly_ = on;
    announce(Prop::ReadOnly, on);
}

Element& Element::asMultiLine()
{
    multiLine_ = true;
    return *this;
}

Element& Element::asPassword()
{
    password_ = true;
    return *this;
}

void Element::setChecked(bool on, Origin origin)
{
    if (checked_ == on)
        return;
    checked_ = on;
    announce(Prop::Checked, on, origin);
}

void Element::clearItems()
{
    // The early return applies only when the list is already empty and nothing is selected;
    // otherwise the selection is reset along with the entries.
    if (items_.isEmpty() && selected_ == -1)
        return;
    items_.clear();
    selected_ = -1;
    announce(Prop::Items, items_);
}

void Element::addItem(const QString& text)
{
    // The selection is kept, and the whole list is announced on every addition, not just the new
    // entry.
    items_.append(text);
    announce(Prop::Items, items_);
}

void Element::setItems(const QStringList& items)
{
    items_ = items;
    // Unlike most setters, this announces even when the list is unchanged, and it always drops the
    // selection.
    selected_ = -1;
    announce(Prop::Items, items_);
}

QString Element::itemText(int k) const
{
    return (k >= 0 && k < items_.size()) ? items_[k] : QString();
}

void Element::setSelectedIndex(int k, Origin origin)
{
    // Valid values run from -1 to count() - 1; with three entries, 3 is ignored and -1 clears the
    // selection.
    if (k < -1 || k >= items_.size() || k == selected_)
        return;
    selected_ = k;
    announce(Prop::SelectedIndex, k, origin);
}

bool Element::selectText(const QString& text)
{
    const int k = static_cast<int>(items_.indexOf(text));
    if (k < 0)
        return false;
    // indexOf returns the first match, so duplicate entries always select the earliest one; the
    // change is announced as Logic.
    setSelectedIndex(k);
    return true;
}

QString Element::selectedText() const
{
    return itemText(selected_);
}

bool Element::removePage(const QString& page)
{
    // Only the first page with this name is removed.
    if (!items_.removeOne(page))
        return false;
    announce(Prop::Pages, items_);
    return true;
}

void Element::appendPage(const QString& page)
{
    // Removing the page first moves an existing page to the end instead of listing it twice.
    items_.removeOne(page);
    items_.append(page);
    announce(Prop::Pages, items_);
}

void Element::setRange(int min, int max)
{
    if (min_ == min && max_ == max)
        return;
    min_ = min;
    max_ = max;
    announce(Prop::Range, QVariant::fromValue(QList<int>{min, max}));
}

void Element::setValue(int v)
{
    if (value_ == v)
        return;
    value_ = v;
    announce(Prop::Value, v);
}

void Element::setMarquee(bool on)
{
    if (marquee_ == on)
        return;
    marquee_ = on;
    announce(Prop::Marquee, on);
}

void Element::appendLine(const QString& line)
{
    // At 20000 lines the oldest 2000 go before the append, leaving 18001; the announcement still
    // carries only the new line.
    if (lines_.size() >= kMaxLines)
        lines_.remove(0, kMaxLines / 10);
    lines_.append(line);
    announce(Prop::AppendLine, line);
}

void Element::clearLines()
{
    lines_.clear();
    // The clear is announced even when there are no lines.
    announce(Prop::Clear, {});
}

void Element::redraw()
{
    announce(Prop::Redraw, {});
}

void Element::chartReplace(ChartBatchPtr batch)
{
    announce(Prop::ChartReplace, QVariant::fromValue(std::move(batch)));
}

void Element::chartAppend(ChartBatchPtr batch)
{
    announce(Prop::ChartAppend, QVariant::fromValue(std::move(batch)));
}

void Element::chartTrim(int oldestPoints)
{
    announce(Prop::ChartTrim, oldestPoints);
}

void Element::setSeriesVisible(int series, bool shown)
{
    // The visibility flag is sent as 1 or 0 inside the integer list.
    announce(Prop::SeriesVisible, QVariant::fromValue(QList<int>{series, shown ? 1 : 0}));
}

void Element::setAxisAutomatic(ChartAxis axis)
{
    // This sends the same four-entry layout as setAxisRange, with the automatic flag true and 0.0
    // for both bounds.
    announce(Prop::AxisRange, QVariantList{static_cast<int>(axis), true, 0.0, 0.0});
}

void Element::setAxisRange(ChartAxis axis, double min, double max)
{
    announce(Prop::AxisRange, QVariantList{static_cast<int>(axis), false, min, max});
}

void Element::setXWindow(double size, bool followNewest)
{
    announce(Prop::XWindow, QVariantList{size, followNewest});
}

void Element::setXWindowStart(double start)
{
    announce(Prop::XWindowStart, start);
}

}  // namespace kelvix::ui
