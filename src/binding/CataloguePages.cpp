/*
 * Builds the catalogue's fields into the window's tab pages. addCatalogueFields creates one
 * PageBuilder for each catalogue tab page the window holds. That builder places each kPlaces group
 * of the page in one of three columns, then adds the page-filling Display or GPIO group, then the
 * page bottom. PageBuilder keeps each column's next free y in columnY_, starting below group boxes
 * already on the page, and moves it down after each new group. Every element is added by name
 * through addOrFind or groupBox, so one the window already holds is reused rather than duplicated.
 */
#include "binding/CataloguePages.h"

#include "params/CatalogueRow.h"
#include "params/Utf8Text.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace kelvix::params {

using namespace ui;  // this file builds window elements throughout
namespace {

using params::CaptionLayout;
using params::CatalogueRow;
using params::ExtraElement;
using params::ExtraKind;

// ---- where the groups stand ---------------------------------------------------------------------

struct GroupPlace {
    std::string_view tab;
    std::string_view caption;
    // Counts from 0 among groups of the same caption on one tab. rowsOf matches it against the
    // row's groupOccurrence, and findCatalogueGroup against the order of equally captioned boxes.
    int occurrence;             // 1 for the second of two equally captioned groups
    int column;                 // 0, 1, 2; groups of a column are listed top to bottom
    bool atPageBottom = false;  // stands at the bottom of its page, below the column's gap
};

// Groups of a column are stacked in this order. An occurrence 1 entry follows the occurrence 0
// entry of its caption, since findCatalogueGroup picks the n-th equally captioned box in the order
// childrenOf lists them.
constexpr GroupPlace kPlaces[] = {
    {"tabPage_Monitor", "CH1 Temperature Measurement", 0, 0},
    {"tabPage_Monitor", "CH1 Temperature Control", 0, 0},
    {"tabPage_Monitor", "CH1 Output Stage Monitoring", 0, 0},
    {"tabPage_Monitor", "CH1 Fan Controller", 0, 0},
    {"tabPage_Monitor", "CH1 Temperature Controller PID Status", 0, 0},
    {"tabPage_Monitor", "CH1 Temperature Measurement", 1, 0},
    {"tabPage_Monitor", "CH2 Temperature Measurement", 0, 1},
    {"tabPage_Monitor", "CH2 Temperature Control", 0, 1},
    {"tabPage_Monitor", "CH2 Output Stage Monitoring", 0, 1},
    {"tabPage_Monitor", "CH2 Fan Controller", 0, 1},
    {"tabPage_Monitor", "CH2 Temperature Controller PID Status", 0, 1},
    {"tabPage_Monitor", "CH2 Temperature Measurement", 1, 1},
    {"tabPage_Monitor", "Firmware and Hardware Versions", 0, 2},
    {"tabPage_Monitor", "Power Supplies and Temperature", 0, 2},
    {"tabPage_Monitor", "Device Temperature Mode (Standard or Extended)", 0, 2},
    {"tabPage_Monitor", "Output Stage Monitoring", 0, 2},
    {"tabPage_Monitor", "Error Status", 0, 2},

    {"tabPage_Settings", "CH1 Output Stage Control Input Selection", 0, 0},
    {"tabPage_Settings", "CH1 Output Stage Enable", 0, 0},
    {"tabPage_Settings", "CH1 Output Stage 'Static Current/Voltage' Control Values", 0, 0},
    {"tabPage_Settings", "CH1 Output Stage Limits", 0, 0},
    {"tabPage_Settings", "CH2 Output Stage Control Input Selection", 0, 1},
    {"tabPage_Settings", "CH2 Output Stage Enable", 0, 1},
    {"tabPage_Settings", "CH2 Output Stage 'Static Current/Voltage' Control Values", 0, 1},
    {"tabPage_Settings", "CH2 Output Stage Limits", 0, 1},
    {"tabPage_Settings", "General Operating Mode*", 0, 2},
    {"tabPage_Settings", "Device Address", 0, 2},
    {"tabPage_Settings", "UART Interface 1", 0, 2},
    {"tabPage_Settings", "UART Interface 2", 0, 2},
    {"tabPage_Settings", "UART Interface 3", 0, 2},
    {"tabPage_Settings", "Communication Watchdog", 0, 2},

    {"tabPage_Temp_PID", "CH1 Nominal Temperature", 0, 0},
    {"tabPage_Temp_PID", "CH1 Temperature Controller PID Values", 0, 0},
    {"tabPage_Temp_PID", "CH1 Modelization for Thermal Power Control", 0, 0},
    {"tabPage_Temp_PID", "CH1 Peltier Characteristics", 0, 0},
    {"tabPage_Temp_PID", "CH1 Resistor Characteristics", 0, 0},
    {"tabPage_Temp_PID", "CH1 Peltier, Heat Only - Cool Only Boundaries", 0, 0},
    {"tabPage_Temp_PID", "CH2 Nominal Temperature", 0, 1},
    {"tabPage_Temp_PID", "CH2 Temperature Controller PID Values", 0, 1},
    {"tabPage_Temp_PID", "CH2 Modelization for Thermal Power Control", 0, 1},
    {"tabPage_Temp_PID", "CH2 Peltier Characteristics", 0, 1},
    {"tabPage_Temp_PID", "CH2 Resistor Characteristics", 0, 1},
    {"tabPage_Temp_PID", "CH2 Peltier, Heat Only - Cool Only Boundaries", 0, 1},

    {"tabPage_TemperatureObject", "CH1 Object Measurement Settings", 0, 0},
    {"tabPage_TemperatureObject", "CH1 Actual Object Temperature Error Limits", 0, 0},
    {"tabPage_TemperatureObject", "CH1 Object Temperature Stability Indicator Settings", 0, 0},
    {"tabPage_TemperatureObject", "CH1 Object Temperature Measurement Limits", 0, 0, true},
    {"tabPage_TemperatureObject", "CH2 Object Measurement Settings", 0, 1},
    {"tabPage_TemperatureObject", "CH2 Actual Object Temperature Error Limits", 0, 1},
    {"tabPage_TemperatureObject", "CH2 Object Temperature Stability Indicator Settings", 0, 1},
    {"tabPage_TemperatureObject", "CH2 Object Temperature Measurement Limits", 0, 1, true},

    {"tabPage_TemperatureSink", "CH1 Sink Measurement Settings", 0, 0},
    {"tabPage_TemperatureSink", "CH1 Actual Sink Temperature Error Limits", 0, 0},
    {"tabPage_TemperatureSink", "CH1 Sink Temperature General", 0, 0},
    {"tabPage_TemperatureSink", "CH1 Sink Temperature Measurement Limits", 0, 0, true},
    {"tabPage_TemperatureSink", "CH2 Sink Measurement Settings", 0, 1},
    {"tabPage_TemperatureSink", "CH2 Actual Sink Temperature Error Limits", 0, 1},
    {"tabPage_TemperatureSink", "CH2 Sink Temperature General", 0, 1},
    {"tabPage_TemperatureSink", "CH2 Sink Temperature Measurement Limits", 0, 1, true},

    {"tabPage_TempMeas", "CH1 Object Measurement Settings", 0, 0},
    {"tabPage_TempMeas", "CH1 Sink Measurement Settings", 0, 0},
    {"tabPage_TempMeas", "Hardware depending Default Settings", 0, 0},
    {"tabPage_TempMeas", "CH2 Object Measurement Settings", 0, 1},
    {"tabPage_TempMeas", "CH2 Sink Measurement Settings", 0, 1},

    {"tabPage_TempConversion", "CH1 Object Conversion Mode", 0, 0},
    {"tabPage_TempConversion", "CH1 Object NTC Sensor Characteristics", 0, 0},
    {"tabPage_TempConversion", "CH1 Object Voltage to Temperature Conversion", 0, 0},
    {"tabPage_TempConversion", "CH1 Sink NTC Sensor Characteristics", 0, 0},
    {"tabPage_TempConversion", "CH2 Object Conversion Mode", 0, 1},
    {"tabPage_TempConversion", "CH2 Object NTC Sensor Characteristics", 0, 1},
    {"tabPage_TempConversion", "CH2 Object Voltage to Temperature Conversion", 0, 1},
    {"tabPage_TempConversion", "CH2 Sink NTC Sensor Characteristics", 0, 1},

    {"tabPage_AdsSelfCheck", "CH1 Object Measurement ADS Self Check Settings", 0, 0},
    {"tabPage_AdsSelfCheck", "CH1 Object Measurement ADS Self Check Results", 0, 0},
    {"tabPage_AdsSelfCheck", "CH2 Object Measurement ADS Self Check Settings", 0, 1},
    {"tabPage_AdsSelfCheck", "CH2 Object Measurement ADS Self Check Results", 0, 1},

    {"tabPage_GPIODetail", "CH1 Change Target Temperature Buttons", 0, 0},
    {"tabPage_GPIODetail", "CH1 Pump Control", 0, 0},
    {"tabPage_GPIODetail", "CH1 Alternative Target Temperature over GPIOx Pin", 0, 0},
    {"tabPage_GPIODetail", "CH2 Change Target Temperature Buttons", 0, 1},
    {"tabPage_GPIODetail", "CH2 Pump Control", 0, 1},
    {"tabPage_GPIODetail", "CH2 Alternative Target Temperature over GPIOx Pin", 0, 1},

    {"tabPage_FAN", "CH1 Fan Control Enable", 0, 0},
    {"tabPage_FAN", "CH1 Fan Temperature Controller", 0, 0},
    {"tabPage_FAN", "CH1 Fan Speed Controller", 0, 0},
    {"tabPage_FAN", "CH2 Fan Control Enable", 0, 1},
    {"tabPage_FAN", "CH2 Fan Temperature Controller", 0, 1},
    {"tabPage_FAN", "CH2 Fan Speed Controller", 0, 1},
    {"tabPage_FAN", "Fan General Settings", 0, 2},

    {"tabPage_Misc", "CH1 Actual Object Temperature", 0, 0},
    {"tabPage_Misc", "CH1 Output Stage Controller Limit (Error 108)", 0, 0},
    {"tabPage_Misc", "CH2 Actual Object Temperature", 0, 1},
    {"tabPage_Misc", "CH2 Output Stage Controller Limit (Error 108)", 0, 1},
    {"tabPage_Misc", "Parameter System Save to Flash Configuration", 0, 2},
    {"tabPage_Misc", "Error State Auto Reset Delay", 0, 2},
    {"tabPage_Misc", "Device Temperature Mode (Output Stage)", 0, 2},

    {"tabPage_ZO", "Limitations", 0, 1},
    {"tabPage_ZO", "Output Stage", 0, 1},
    {"tabPage_ZO", "Bootloader", 0, 1},
    {"tabPage_ZO", "System Settings", 0, 2},
    {"tabPage_ZO", "Sink Temperature Measurement", 0, 2},
    {"tabPage_ZO", "Hardware Tests", 0, 2},
    {"tabPage_ZO", "Rack Settings", 0, 2},

    {"tabPage_Debug", "CH1 Debug Values", 0, 0},
    {"tabPage_Debug", "CH2 Debug Values", 0, 0},
    {"tabPage_Debug", "System Debug Values", 0, 1},
    {"tabPage_Debug", "Time Base", 0, 1},
    {"tabPage_Debug", "CH3 and CH4 Sink Measurement", 0, 1},
};

// Groups that fill a page on their own, laid out by functions of their own.
constexpr std::string_view kDisplayGroup = "Display Configuration";
// Neither page-filling caption appears in kPlaces; displayGroup and gpioGrid lay them out.
constexpr std::string_view kGpioGroup = "GPIO Configuration (GPIO1 ... GPIO8)";

// Fields of this program's own that stand in catalogue groups after the rows.
struct FixedLabel {
    // name is the value label's element name; caption goes to its caption label and initialText to
    // the value label.
    std::string_view tab, group, name, caption, initialText;
};
// Each is placed by group() after the catalogue rows of the group's first occurrence, as a caption
// plus a value label of kLine height.
constexpr FixedLabel kFixedLabels[] = {
    {"tabPage_Monitor", "CH1 Output Stage Monitoring", "label_MonitorCH1ActualOutputPower", "Actual Output Power [W]",
     "NA"},
    {"tabPage_Monitor", "CH2 Output Stage Monitoring", "label_MonitorCH2ActualOutputPower", "Actual Output Power [W]",
     "NA"},
};

// ---- geometry ------------------------------------------------------------------------------------

constexpr int kColumnX[] = {6, 308, 610};
// Three 296-wide columns at x 6, 308 and 610 leave 6 pixels between neighbours: 6 + 296 = 302, and
// 308 - 302 = 6.
constexpr int kGroupWidth = 296;
constexpr int kTop = 6;
constexpr int kGap = 4;
constexpr int kTitle = 18;      // room for the group's caption
constexpr int kHeader = 16;     // the "Actual" / "New" line
constexpr int kLine = 17;       // one line of labels
constexpr int kInputLine = 22;  // one line with a text box or drop-down
constexpr int kPadding = 4;
constexpr int kTabRow = 26;        // a tab control's tab row above its pages
constexpr int kFootnoteRoom = 26;  // the footnote line at the foot of a page

// Horizontal layout inside a group: x and width of the caption, the value label and the input,
// relative to the group.
struct Columns {
    int captionX, captionW, valueX, valueW, inputX, inputW;
};
// Caption 6..156, value 158..220 and input 222..290 fit a 296-wide group with 6 pixels to spare on
// the right.
constexpr Columns kWithInputs{6, 150, 158, 62, 222, 68};
constexpr Columns kPointRows{82, 100, 182, 50, 234, 56};  // the point's name stands left of its two lines
// There is no input column, so the caption widens to 226 and the value moves to 234, still ending
// at 290.
constexpr Columns kDisplayOnly{6, 226, 234, 56, 0, 0};

// Keeps only ASCII letters and digits, so "CH1 Output Stage Limits" becomes "CH1OutputStageLimits"
// and quotes, slashes and spaces vanish.
QString compact(std::string_view caption)
{
    QString out;
    for (QChar c : fromUtf8View(caption))
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
    return out;
}

// Drops the 8-character "tabPage_" prefix, so "tabPage_Monitor" gives "Monitor"; a name without it
// is returned whole.
QString pageSuffix(std::string_view tab)
{
    QString t = fromUtf8View(tab);
    return t.startsWith(QLatin1String("tabPage_")) ? t.mid(8) : t;
}

// An element of that name is returned as it is, whatever its kind, parent or text; kind, parent
// and text apply only when a new one is added.
Element& addOrFind(WindowModel& w, Kind kind, const QString& name, const QString& parent, const QString& text = {})
{
    if (Element* e = w.find(name))
        return *e;
    return w.add(kind, name, parent, text);
}

// Page height is the tab control's height minus its tab row, so 646 gives 620. A missing page, a
// page whose parent is not found, or a zero height falls back to 620.
int pageHeight(const WindowModel& w, std::string_view tab)
{
    const Element* page = w.find(fromUtf8View(tab));
    const Element* tabs = page ? w.find(page->parent()) : nullptr;
    return tabs && tabs->geometry().h > 0 ? tabs->geometry().h - kTabRow : 620;
}

// ---- one page ----------------------------------------------------------------------------------

class PageBuilder {
public:
    // Seeds every column at kTop, then moves a column's start below any existing group box whose x
    // lies within 2 pixels of it. A box at x 309, y 6, height 100 puts column 1 at 110.
    PageBuilder(WindowModel& w, std::string_view tab) : w_(w), tab_(tab), height_(pageHeight(w, tab))
    {
        std::fill(std::begin(columnY_), std::end(columnY_), kTop);
        for (const Element* e : w.childrenOf(fromUtf8View(tab)))
            if (e->kind() == Kind::GroupBox) {
                // Groups the frame placed already keep their place; new groups go below them.
                const Rect& g = e->geometry();
                for (int c = 0; c < 3; ++c)
                    if (std::abs(g.x - kColumnX[c]) <= 2)
                        columnY_[c] = std::max(columnY_[c], g.y + g.h + kGap);
            }
    }

    void group(const GroupPlace& place);
    void displayGroup();
    void gpioGrid();
    void pageBottom();

private:
    Element& groupBox(std::string_view caption, int occurrence, int column, int width);
    std::vector<const CatalogueRow*> rowsOf(std::string_view caption, int occurrence) const;
    void valueLabel(const CatalogueRow& r, const QString& parent, Rect g);
    void input(const CatalogueRow& r, const QString& parent, Rect g);
    void captionLabel(const QString& name, const QString& parent, std::string_view text, Rect g);
    void note(Element& group, int& y, int width);

    WindowModel& w_;
    std::string_view tab_;
    int height_;
    // Next free y per column, relative to the page.
    int columnY_[3];
};

// Searches the three row areas in turn for rows of this tab with the caption and occurrence. Each
// hit is looked up again by seq through rowBySeq, and the result keeps area order.
std::vector<const CatalogueRow*> PageBuilder::rowsOf(std::string_view caption, int occurrence) const
{
    std::vector<const CatalogueRow*> out;
    for (auto area :
         {params::detail::monitorAreaRows(), params::detail::temperatureAreaRows(), params::detail::optionsAreaRows()})
        for (const CatalogueRow& r : area)
            if (r.tab == tab_ && r.group == caption && r.groupOccurrence == occurrence)
                out.push_back(params::rowBySeq(r.seq));
    return out;
}

Element& PageBuilder::groupBox(std::string_view caption, int occurrence, int column, int width)
{
    // A group box already in the page is returned with its geometry as found.
    if (Element* existing = findCatalogueGroup(w_, tab_, caption, occurrence))
        return *existing;
    // Example: tab "tabPage_Misc" with caption "Error State Auto Reset Delay" gives
    // "groupBox_Misc_ErrorStateAutoResetDelay"; occurrence 1 appends "_2".
    QString name = QStringLiteral("groupBox_%1_%2").arg(pageSuffix(tab_), compact(caption));
    if (occurrence > 0)
        name += QStringLiteral("_%1").arg(occurrence + 1);
    Element& g = w_.add(Kind::GroupBox, name, fromUtf8View(tab_), fromUtf8View(caption));
    // Height 0 marks the box as new for group(), which sizes it once the rows are laid out.
    g.at(kColumnX[column], columnY_[column], width, 0);  // height once the rows are in
    return g;
}

void PageBuilder::captionLabel(const QString& name, const QString& parent, std::string_view text, Rect g)
{
    addOrFind(w_, Kind::Label, name, parent, fromUtf8View(text)).at(g.x, g.y, g.w, g.h);
}

void PageBuilder::valueLabel(const CatalogueRow& r, const QString& parent, Rect g)
{
    Element& l = addOrFind(w_, Kind::Label, fromUtf8View(r.valueLabel), parent, fromUtf8View(r.initialText));
    l.at(g.x, g.y, g.w, g.h);
    if (!r.loggerColumn.empty())
        l.withAccessibleName(fromUtf8View(r.loggerColumn));
}

void PageBuilder::input(const CatalogueRow& r, const QString& parent, Rect g)
{
    // A row without an input name gets no input element, whatever geometry was passed.
    if (r.input.empty())
        return;
    if (r.isDropDown()) {
        Element& c = addOrFind(w_, Kind::ComboBox, fromUtf8View(r.input), parent);
        const auto entries = params::entriesFor(r, params::MeasurementChip::Unknown);
        if (!r.hasRuntimeEntries()) {  // run-time lists stay empty until the measurement chip is known
            // The list starts with an empty item, so index 0 is blank and the entries follow from
            // index 1.
            QStringList items{QString()};
            for (const params::DropDownEntry& e : entries)
                items << fromUtf8View(e.text);
            c.setItems(items);
        }
        // Nothing is selected after layout, even in a combo box the window already held.
        c.setSelectedIndex(-1);
        c.at(g.x, g.y, g.w, g.h);
    } else {
        addOrFind(w_, Kind::TextBox, fromUtf8View(r.input), parent).at(g.x, g.y, g.w, g.h);
    }
}

void PageBuilder::note(Element& group, int& y, int width)
{
    for (const params::GroupNote& n : params::groupNotes()) {
        // Notes match by tab and the group's visible caption, so every group of that caption on
        // the tab gets them.
        if (n.tab != tab_ || fromUtf8View(n.group) != group.text())
            continue;
        // The 45 compares the note's byte length: a 60-byte note gets two lines (34 pixels) and a
        // multi-line label, while a 30-byte one gets a single 17-pixel line.
        const int h = n.text.size() > 45 ? 2 * kLine : kLine;
        captionLabel(group.name() + QStringLiteral("_Note"), group.name(), n.text, {6, y, width - 12, h});
        if (h > kLine)
            w_[group.name() + QStringLiteral("_Note")].asMultiLine();  // may wrap
        y += h;
    }
}

void PageBuilder::group(const GroupPlace& place)
{
    const auto rows = rowsOf(place.caption, place.occurrence);
    Element& g = groupBox(place.caption, place.occurrence, place.column, kGroupWidth);
    const QString gn = g.name();
    // A nonzero height means the box existed before this call. Its geometry is then left as found
    // and columnY_ does not move.
    const bool reused = g.geometry().h > 0;

    std::vector<const ExtraElement*> above, beside;
    // Extra elements attach only to the first occurrence. One whose besideRow names a value label
    // of these rows goes in that row's input column; the rest stand above the rows as
    // caption-value pairs.
    for (const ExtraElement& e : params::extraElements()) {
        if (e.tab != tab_ || e.group != place.caption || place.occurrence != 0)
            continue;
        const bool besideARow =
            std::any_of(rows.begin(), rows.end(), [&](const CatalogueRow* r) { return r->valueLabel == e.besideRow; });
        (besideARow ? beside : above).push_back(&e);
    }
    const bool anyInput =
        std::any_of(rows.begin(), rows.end(), [](const CatalogueRow* r) { return !r->displayOnly(); });
    const bool point =
        std::any_of(rows.begin(), rows.end(), [](const CatalogueRow* r) { return r->layout == CaptionLayout::Point; });
    const bool actualNewOnly = !rows.empty() && std::all_of(rows.begin(), rows.end(), [](const CatalogueRow* r) {
        return r->layout == CaptionLayout::ActualNew;
    });
    // A group with any Point row takes kPointRows. Otherwise any input or beside element takes
    // kWithInputs, and display-only values with nothing beside them take kDisplayOnly.
    const Columns col = point ? kPointRows : (anyInput || !beside.empty()) ? kWithInputs : kDisplayOnly;

    int y = kTitle;
    // The Actual/New header is left out when there is no input, or when every row already carries
    // its own Actual and New captions.
    if (anyInput && !actualNewOnly) {
        captionLabel(gn + QStringLiteral("_Actual"), gn, "Actual", {col.valueX, y, col.valueW, kHeader});
        captionLabel(gn + QStringLiteral("_New"), gn, "New", {col.inputX, y, col.inputW, kHeader});
        y += kHeader;
    }
    for (const ExtraElement* e : above) {
        captionLabel(fromUtf8View(e->name) + QStringLiteral("_Caption"), gn, e->caption,
                     {col.captionX, y, col.captionW, kLine});
        addOrFind(w_, Kind::Label, fromUtf8View(e->name), gn, fromUtf8View(e->initialText))
            .at(col.valueX, y, col.valueW, kLine);
        y += kLine;
    }

    std::string_view currentPoint;
    int pointIndex = 0;
    for (const CatalogueRow* r : rows) {
        // An ActualNew row spans two lines, a 17-pixel value line and a 22-pixel input line, each
        // with its own caption and full-width columns from x 54.
        if (r->layout == CaptionLayout::ActualNew) {
            captionLabel(fromUtf8View(r->valueLabel) + QStringLiteral("_CaptionActual"), gn, "Actual",
                         {6, y, 46, kLine});
            valueLabel(*r, gn, {54, y, 236, kLine});
            y += kLine;
            captionLabel(fromUtf8View(r->valueLabel) + QStringLiteral("_CaptionNew"), gn, "New",
                         {6, y, 46, kInputLine});
            input(*r, gn, {54, y, 236, kInputLine});
            y += kInputLine;
            continue;
        }
        // A Point row opens a new sub-heading label at the group's left edge whenever its
        // subHeading differs from the previous point row's; these labels are numbered 1, 2, and on
        // within the group.
        if (r->layout == CaptionLayout::Point && r->subHeading != currentPoint) {
            currentPoint = r->subHeading;
            captionLabel(QStringLiteral("%1_Point%2").arg(gn).arg(++pointIndex), gn, r->subHeading, {6, y, 76, kLine});
        }
        // Display-only rows take 17 pixels and rows with an input take 22, so two of each grow the
        // group by 78 pixels.
        const int h = r->displayOnly() ? kLine : kInputLine;
        captionLabel(captionLabelName(r->valueLabel), gn, r->caption, {col.captionX, y, col.captionW, h});
        valueLabel(*r, gn, {col.valueX, y, col.valueW, h});
        input(*r, gn, {col.inputX, y, col.inputW, h});
        // Each beside element of this row takes the input column at the row's height. A Button
        // shows its caption; any other kind becomes a label with its initial text.
        for (const ExtraElement* e : beside) {
            if (e->besideRow != r->valueLabel)
                continue;
            const Kind kind = e->kind == ExtraKind::Button ? Kind::Button : Kind::Label;
            addOrFind(w_, kind, fromUtf8View(e->name), gn,
                      fromUtf8View(e->kind == ExtraKind::Button ? e->caption : e->initialText))
                .at(col.inputX, y, col.inputW, h);
        }
        y += h;
    }
    for (const FixedLabel& f : kFixedLabels) {
        if (f.tab != tab_ || f.group != place.caption || place.occurrence != 0)
            continue;
        captionLabel(fromUtf8View(f.name) + QStringLiteral("_Caption"), gn, f.caption,
                     {col.captionX, y, col.captionW, kLine});
        addOrFind(w_, Kind::Label, fromUtf8View(f.name), gn, fromUtf8View(f.initialText))
            .at(col.valueX, y, col.valueW, kLine);
        y += kLine;
    }
    // Only Error Status gets the inner box holding label_ErrorDescription, which the binding
    // engine requires. The 146 pixels cover the 140-pixel box plus 2 above and 4 below.
    if (tab_ == "tabPage_Monitor" && place.caption == "Error Status") {
        Element& inner = addOrFind(w_, Kind::GroupBox, QStringLiteral("groupBox_ErrorDescription"), gn,
                                   QStringLiteral("Error Description"));
        inner.at(6, y + 2, kGroupWidth - 12, 140);
        Element& d = addOrFind(w_, Kind::Label, QStringLiteral("label_ErrorDescription"), inner.name());
        d.at(8, 18, 268, 115);
        y += 146;
    }
    note(g, y, kGroupWidth);
    if (place.caption == "Hardware depending Default Settings") {
        g.setEnabled(false);  // until a device is connected
        y += kInputLine + 4;  // room for the button of the measurement defaults
    }

    if (!reused) {
        const Rect r = g.geometry();
        const int height = y + kPadding;
        // A bottom group keeps clear of the footnote line at the foot of the page.
        const int top = place.atPageBottom ? std::max(r.y, height_ - kFootnoteRoom - height) : r.y;
        g.at(r.x, top, r.w, height);
        columnY_[place.column] = top + height + kGap;
    }
}

// "Display Configuration": the whole page; per display line a heading, the three texts with
// their copy buttons, and the line's alternative mode.
void PageBuilder::displayGroup()
{
    // The group is 900 wide in column 0, and its x and y are set directly at the end, so columnY_
    // plays no part.
    Element& g = groupBox(kDisplayGroup, 0, 0, 900);
    const QString gn = g.name();
    constexpr Columns c{6, 130, 140, 330, 504, 380};
    // Copy buttons stand between the value (ending at 470) and the input (from 504); every line
    // advances 24 pixels.
    constexpr int kCopyX = 476, kRow = 24;
    int y = kTitle;
    captionLabel(gn + QStringLiteral("_Actual"), gn, "Actual", {c.valueX, y, c.valueW, kHeader});
    captionLabel(gn + QStringLiteral("_New"), gn, "New", {c.inputX, y, c.inputW, kHeader});
    y += kHeader + 4;

    const auto rows = rowsOf(kDisplayGroup, 0);
    // Text rows use the wide value and input columns and get a copy button; other rows shrink both
    // to 200 pixels.
    auto line = [&](const CatalogueRow& r) {
        const bool text = r.isText();
        captionLabel(captionLabelName(r.valueLabel), gn, r.caption, {c.captionX, y, c.captionW, kInputLine});
        valueLabel(r, gn, {c.valueX, y, text ? c.valueW : 200, kInputLine});
        if (text)
            addOrFind(w_, Kind::Button, copyButtonName(r.valueLabel), gn, QStringLiteral("→"))
                .at(kCopyX, y, 24, kInputLine);
        input(r, gn, {c.inputX, y, text ? c.inputW : 200, kInputLine});
        y += kRow;
    };
    // Rows without a sub-heading come first, in row order, ahead of all display lines.
    for (const CatalogueRow* r : rows)
        if (r->subHeading.empty())
            line(*r);
    // Sub-headings are collected in first-seen order, so display lines appear in the order of
    // their first row.
    std::vector<std::string_view> headings;
    for (const CatalogueRow* r : rows)
        if (!r->subHeading.empty() && std::find(headings.begin(), headings.end(), r->subHeading) == headings.end())
            headings.push_back(r->subHeading);
    for (std::size_t n = 0; n < headings.size(); ++n) {
        y += 4;
        captionLabel(QStringLiteral("%1_Line%2").arg(gn).arg(n + 1), gn, headings[n], {6, y, 400, kLine});
        y += kLine;
        // Within a line, text rows come before the others, each set in row order.
        for (bool texts : {true, false})
            for (const CatalogueRow* r : rows)
                if (r->subHeading == headings[n] && r->isText() == texts)
                    line(*r);
    }
    // The last line holds the help link (lower left, added by the window layout) and the footnote.
    g.at(6, kTop, 900, std::max(572, y + 4 + kInputLine + kPadding));
}

// "GPIO Configuration (GPIO1 ... GPIO8)": a grid of pins by columns, each configurable column
// with "Actual" and "New"; the last line reads the input states.
void PageBuilder::gpioGrid()
{
    Element& g = groupBox(kGpioGroup, 0, 0, 888);
    const QString gn = g.name();
    struct GridColumn {
        int actualX, actualW, newX, newW;  // newW 0: a single column
    };
    // There is one entry per heading in kGpioGridColumns, so that list must not exceed these six.
    // A column with newW 0 has only an Actual position.
    constexpr GridColumn kCols[] = {
        {6, 50, 0, 0}, {60, 120, 184, 140}, {328, 30, 0, 0}, {362, 70, 436, 90}, {530, 70, 604, 90}, {698, 84, 786, 96},
    };
    int y = kTitle;
    for (std::size_t i = 0; i < params::kGpioGridColumns.size(); ++i) {
        const GridColumn& gc = kCols[i];
        // A heading spans both parts of a two-part column: the second column runs from 60 to 184 +
        // 140 = 324, so its heading is 264 wide.
        const int width = gc.newW ? gc.newX + gc.newW - gc.actualX : gc.actualW;
        captionLabel(QStringLiteral("%1_Heading%2").arg(gn).arg(i + 1), gn, params::kGpioGridColumns[i],
                     {gc.actualX, y, width, kHeader});
        if (gc.newW) {
            captionLabel(QStringLiteral("%1_Actual%2").arg(gn).arg(i + 1), gn, "Actual",
                         {gc.actualX, y + kHeader, gc.actualW, kHeader});
            captionLabel(QStringLiteral("%1_New%2").arg(gn).arg(i + 1), gn, "New",
                         {gc.newX, y + kHeader, gc.newW, kHeader});
        }
    }
    // Headings and the Actual/New captions take two header lines plus 4 pixels.
    y += 2 * kHeader + 4;

    const auto rows = rowsOf(kGpioGroup, 0);
    // Eight pin lines of 24 pixels each; a cell goes on the line whose pin name equals the row's
    // subHeading.
    for (int pin = 1; pin <= 8; ++pin) {
        const QString pinName = QStringLiteral("GPIO%1").arg(pin);
        captionLabel(QStringLiteral("%1_Pin%2").arg(gn).arg(pin), gn, pinName.toStdString(),
                     {kCols[0].actualX, y, kCols[0].actualW, kInputLine});
        for (const CatalogueRow* r : rows) {
            if (r->layout != CaptionLayout::GridCell || fromUtf8View(r->subHeading) != pinName)
                continue;
            // The column follows from the row's caption. Every GridCell caption must appear among
            // kGpioGridColumns, since its position indexes kCols.
            const auto it = std::find(params::kGpioGridColumns.begin(), params::kGpioGridColumns.end(), r->caption);
            const GridColumn& gc = kCols[it - params::kGpioGridColumns.begin()];
            valueLabel(*r, gn, {gc.actualX, y, gc.actualW, kInputLine});
            input(*r, gn, {gc.newX, y, gc.newW, kInputLine});
        }
        // A pin's extra elements share the pin's line in the third column.
        for (const ExtraElement& e : params::extraElements())
            if (e.tab == tab_ && e.group == kGpioGroup && fromUtf8View(e.subHeading) == pinName)
                addOrFind(w_, Kind::Label, fromUtf8View(e.name), gn, fromUtf8View(e.initialText))
                    .at(kCols[2].actualX, y, kCols[2].actualW, kInputLine);
        y += kInputLine + 2;
    }
    y += 6;
    // Rows outside the grid follow the pins as 17-pixel caption-value lines.
    for (const CatalogueRow* r : rows) {
        if (r->layout == CaptionLayout::GridCell)
            continue;
        captionLabel(captionLabelName(r->valueLabel), gn, r->caption, {6, y, 120, kLine});
        valueLabel(*r, gn, {130, y, 60, kLine});
        y += kLine;
    }
    y -= kLine;  // the note stands on the line of "Read Input States", right of its value
    for (const params::GroupNote& n : params::groupNotes())
        if (n.tab == tab_ && n.group == kGpioGroup)
            captionLabel(gn + QStringLiteral("_Note"), gn, n.text, {196, y, 200, kLine});
    y += kLine;
    g.at(6, kTop, 888, y + kPadding);
}

// The footnote and the elements that stand below the groups.
void PageBuilder::pageBottom()
{
    const params::TabPageInfo* info = params::findTabPage(tab_);
    // This is 24 pixels above the page's foot; the footnote sits there, and any group-less check
    // box sits 26 above it.
    int bottom = height_ - 24;
    for (const ExtraElement& e : params::extraElements()) {
        // Only check boxes with no group are placed here. Each one's checked state is set to its
        // initial value, even on a reused box.
        if (e.tab != tab_ || !e.group.empty() || e.kind != ExtraKind::CheckBox)
            continue;
        Element& box = addOrFind(w_, Kind::CheckBox, fromUtf8View(e.name), fromUtf8View(tab_), fromUtf8View(e.caption));
        box.setChecked(e.initiallyChecked);
        box.at(6, bottom - 26, 890, 20);
    }
    if (info && !info->footnote.empty()) {
        const QString name = QStringLiteral("label_Footnote_%1").arg(pageSuffix(tab_));
        // On the Display page the footnote goes inside the display group, 8 pixels from its right
        // edge and 26 from its bottom, so displayGroup must have run first.
        if (const Element* display =
                tab_ == "tabPage_Display" ? findCatalogueGroup(w_, tab_, kDisplayGroup) : nullptr) {
            // Inside the page-filling group, at its lower right.
            const Rect& g = display->geometry();
            captionLabel(name, display->name(), info->footnote, {g.w - 8 - 150, g.h - 26, 150, kInputLine});
            return;
        }
        const bool left = tab_ == "tabPage_ZO";
        // Elsewhere the footnote stands at the foot of the right column, or of the left one on
        // tabPage_ZO.
        captionLabel(name, fromUtf8View(tab_), info->footnote, {left ? 6 : 610, bottom, 290, kLine});
    }
}

}  // namespace

QString captionLabelName(std::string_view valueLabel)
{
    // "label_X" gives "label_X_Caption"; group() and the grids name every row caption this way.
    return fromUtf8View(valueLabel) + QStringLiteral("_Caption");
}

QString copyButtonName(std::string_view valueLabel)
{
    // A leading "label" is dropped, so "label_X" gives "button_Copy_X"; a name without that prefix
    // gets "button_Copy" put in front unchanged.
    QString name = fromUtf8View(valueLabel);
    if (name.startsWith(QLatin1String("label")))
        name = name.mid(5);
    return QStringLiteral("button_Copy") + name;
}

Element* findCatalogueGroup(const WindowModel& window, std::string_view tab, std::string_view caption, int occurrence)
{
    // Returns the occurrence-th group box of the tab with exactly this caption, counting in
    // childrenOf order; it returns nullptr when there are fewer.
    int seen = 0;
    for (const Element* e : window.childrenOf(fromUtf8View(tab)))
        if (e->kind() == Kind::GroupBox && e->text() == fromUtf8View(caption) && seen++ == occurrence)
            return window.find(e->name());
    return nullptr;
}

void addCatalogueFields(WindowModel& window)
{
    // Pages run in the order catalogueTabPages lists them. Per page the kPlaces groups come first,
    // then the page-filling group, and pageBottom last so the Display footnote can use the display
    // group's final size.
    for (const params::TabPageInfo& page : params::catalogueTabPages()) {
        if (!window.find(fromUtf8View(page.name)))
            continue;  // a page the frame does not have
        PageBuilder builder(window, page.name);
        for (const GroupPlace& place : kPlaces)
            if (place.tab == page.name)
                builder.group(place);
        if (page.name == "tabPage_Display")
            builder.displayGroup();
        if (page.name == "tabPage_GPIOGeneral")
            builder.gpioGrid();
        builder.pageBottom();
    }
}

}  // namespace kelvix::params
