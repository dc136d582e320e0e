#pragma once
// A toolkit-free window element. The logic reads and changes elements by name; every
// change is announced to the window model's observers together with the new value, so a
// view on another thread can mirror it without ever reading the model.

#include <QString>
#include <QStringList>
#include <QVariant>

#include "ui/model/ChartFeed.h"

#include <cstdint>
#include <optional>

namespace kelvix::ui {

class WindowModel;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The standard named colours the logic uses.
namespace colors {
inline constexpr Rgb Red{255, 0, 0};
inline constexpr Rgb Lime{0, 255, 0};
inline constexpr Rgb Orange{255, 165, 0};
inline constexpr Rgb Black{0, 0, 0};
inline constexpr Rgb White{255, 255, 255};
inline constexpr Rgb Gray{128, 128, 128};
inline constexpr Rgb Yellow{255, 255, 0};
inline constexpr Rgb Control{240, 240, 240};  // the standard control background
inline constexpr Rgb ControlText{0, 0, 0};
inline constexpr Rgb Window{255, 255, 255};        // the standard text box background
inline constexpr Rgb InvalidInput{255, 192, 192};  // light red for input outside the limits
}  // namespace colors

enum class Kind : std::uint8_t {
    Window,
    TabControl,
    TabPage,
    GroupBox,
    Label,
    Panel,  // a coloured square (the connection indicator)
    TextBox,
    ComboBox,
    CheckBox,
    Button,
    LinkLabel,
    ProgressBar,
    ListBox,
    Chart,    // a line chart with two stacked plot areas (see ChartFeed.h)
    Picture,  // a fixed image; its text names the picture ("logo")
};

// Which property a change announcement is about.
enum class Prop : std::uint8_t {
    Text,
    Raw,
    BackColor,
    ForeColor,
    Enabled,
    Visible,
    ReadOnly,
    Checked,
    Items,          // value: QStringList, the whole entry list
    SelectedIndex,  // value: int
    Pages,          // tab control, value: QStringList of page names in order
    Range,          // progress bar, value: QList<int>{min, max}
    Value,          // progress bar, value: int
    Marquee,        // progress bar, value: bool (indeterminate style)
    AppendLine,     // multi-line text box and list box, value: the appended line
    Clear,          // list box emptied
    Redraw,         // the logic asked for an immediate repaint
    ChartReplace,   // chart, value: ChartBatchPtr, replaces every series
    ChartAppend,    // chart, value: ChartBatchPtr, appended after the last point
    ChartTrim,      // chart, value: int, the number of oldest points removed
    SeriesVisible,  // chart, value: QList<int>{series, shown}
    AxisRange,      // chart, value: QVariantList{int axis, bool automatic, double min, double max}
    XWindow,        // chart, value: QVariantList{double size, bool followNewest}: visible X span
    XWindowStart,   // chart, value: double, the first visible X position (a point number if indexed)
    ToolTip,        // value: QString, the hint shown on hovering ("" for none)
};

// Where a change came from: the view ignores the echo of its own input.
enum class Origin : std::uint8_t { Logic, View };

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

class Element {
public:
    Element(WindowModel& model, int id, Kind kind, QString name, QString parent);

    int id() const { return id_; }
    Kind kind() const { return kind_; }
    const QString& name() const { return name_; }
    const QString& parent() const { return parent_; }

    // Layout hints for the view (position within the parent, in pixels).
    const Rect& geometry() const { return geometry_; }
    Element& at(int x, int y, int w, int h);

    // Text: label, text box, button, check box caption, group box caption, tab page text, window title.
    const QString& text() const { return text_; }
    void setText(const QString& text, Origin origin = Origin::Logic);

    // Label: the raw value, the full-precision text behind the shown one.
    const QString& raw() const { return raw_; }
    void setRaw(const QString& raw);

    // Label: accessible name, absent for most labels.
    const std::optional<QString>& accessibleName() const { return accessibleName_; }
    Element& withAccessibleName(QString name);

    // The hint shown when the pointer rests on the element (why an input is coloured, ...).
    const QString& toolTip() const { return toolTip_; }
    void setToolTip(const QString& tip);

    Rgb backColor() const { return back_; }
    void setBackColor(Rgb c);
    Rgb foreColor() const { return fore_; }
    void setForeColor(Rgb c);

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool visible() const { return visible_; }
    void setVisible(bool on);
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on);
    bool multiLine() const { return multiLine_; }
    Element& asMultiLine();
    bool password() const { return password_; }
    Element& asPassword();
    // Label: the text stands centred in the label's box (a layout hint, fixed at creation).
    bool centred() const { return centred_; }
    Element& asCentred();

    // Check box.
    bool checked() const { return checked_; }
    void setChecked(bool on, Origin origin = Origin::Logic);

    // Drop-down list.
    void clearItems();
    void addItem(const QString& text);
    void setItems(const QStringList& items);
    int count() const { return static_cast<int>(items_.size()); }
    QString itemText(int k) const;
    const QStringList& items() const { return items_; }
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int k, Origin origin = Origin::Logic);  // -1 = none; out of range is ignored
    bool selectText(const QString& text);                         // false when no entry has that text
    QString selectedText() const;

    // Tab control: page names in the tab row.
    const QStringList& pages() const { return items_; }
    bool removePage(const QString& page);
    void appendPage(const QString& page);

    // Progress bar.
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    void setRange(int min, int max);
    int value() const { return value_; }
    void setValue(int v);
    bool marquee() const { return marquee_; }
    void setMarquee(bool on);

    // Multi-line text box and list box: appended lines.
    void appendLine(const QString& line);
    const QStringList& lines() const { return lines_; }
    void clearLines();

    void redraw();

    // Chart: data and display changes (ChartFeed.h). The element keeps no data.
    void chartReplace(ChartBatchPtr batch);
    void chartAppend(ChartBatchPtr batch);
    void chartTrim(int oldestPoints);
    void setSeriesVisible(int series, bool shown);
    void setAxisAutomatic(ChartAxis axis);
    void setAxisRange(ChartAxis axis, double min, double max);
    void setXWindow(double size, bool followNewest);
    void setXWindowStart(double start);

private:
    void announce(Prop prop, const QVariant& value, Origin origin = Origin::Logic);

    WindowModel& model_;
    int id_;
    Kind kind_;
    QString name_;
    QString parent_;
    Rect geometry_;
    QString text_;
    QString raw_;
    std::optional<QString> accessibleName_;
    QString toolTip_;
    Rgb back_ = colors::Control;
    Rgb fore_ = colors::ControlText;
    bool enabled_ = true;
    bool visible_ = true;
    bool readOnly_ = false;
    bool multiLine_ = false;
    bool password_ = false;
    bool centred_ = false;
    bool checked_ = false;
    QStringList items_;  // drop-down entries, or the page names of a tab control
    int selected_ = -1;
    int min_ = 0, max_ = 100, value_ = 0;
    bool marquee_ = false;
    QStringList lines_;
};

}  // namespace kelvix::ui
