#pragma once
// One bound field of the parameter catalogue. The whole catalogue is a constant
// table of these rows in walk order; the binding walk, INI files, settings dumps,
// the monitor logger, the remote name tables and the generated tab pages all read it.
//
// Besides the rows, this header gives the catalogue's companion data: the tab pages
// that hold rows (texts, nesting, footnotes), notes inside groups, the labels, check box
// and buttons that stand beside rows without being rows themselves, the GPIO function
// lists and the current-source lists that are filled once the measurement chip is known.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvix::params {

enum class FieldKind : std::uint8_t {
    Numeric,   // value label + text box (or display-only value label)
    DropDown,  // value label + drop-down list
    Text,      // display text: value label + text box, read with "?VB" / written with "VB"
};

// How the row's caption is laid out in its group.
enum class CaptionLayout : std::uint8_t {
    Inline,     // caption label left of the value label (display rows: under the line heading `subHeading`)
    ActualNew,  // drop-down in two lines: "Actual" over the label, "New" over the list; the group text names it
    Point,      // NTC characteristic: `subHeading` is the point ("Lower Point", ...) left of its two lines
    GridCell,   // GPIO grid: `subHeading` is the grid row ("GPIO1" ...), `caption` the column heading
};

// Where a drop-down's entries come from.
enum class EntrySource : std::uint8_t {
    Fixed,              // `entries` of the row
    CurrentSource,      // filled at connection time: currentSourceEntries() of the measurement chip
    CurrentSource2Out,  // filled at connection time: currentSource2OutEntries() of the measurement chip
};

// One drop-down entry after the empty entry 0: the text shown and the device value it stands for.
struct DropDownEntry {
    std::string_view text;
    std::int32_t deviceValue;
};

struct CatalogueRow {
    int seq = 0;                    // position in the walk, 1..378
    std::string_view tab{};         // tab page element name, e.g. "tabPage_Monitor"
    std::string_view group{};       // group box caption as shown
    std::string_view caption{};     // caption label text as shown (unit included); empty for ActualNew rows
    std::string_view valueLabel{};  // element name of the value label ("Actual"); also the INI key
    std::string_view input{};       // element name of the text box / drop-down; empty for display-only rows
    std::uint32_t identifier = 0;   // parameter identifier (32-bit; 16-bit ids for display texts)
    std::uint8_t instance = 0;      // channel / GPIO pin / display line / sink measurement
    FieldKind kind = FieldKind::Numeric;
    double factor = 0;       // numeric: shown = value * factor, or -factor / value when negative; else 0
    int decimals = 0;        // numeric rows: decimals shown; -1 = general format
    int dropDownOffset = 0;  // drop-down rows: device value of entry 1 (entry k stands for offset + k - 1)
    std::span<const DropDownEntry> entries{};  // drop-down rows with fixed entries: entries after the empty entry 0
    std::string_view loggerColumn{};  // display-only numeric rows: accessible name (logger column); may be empty
    std::string_view initialText{};   // "NA" for display-only values (with four exceptions), "?" for the rest
    std::string_view subHeading{};    // see CaptionLayout; display rows: "Line n: Display Format Argument String"
    CaptionLayout layout = CaptionLayout::Inline;
    std::uint8_t groupOccurrence = 0;  // 1 for the second of two equally captioned groups on one tab, else 0
    EntrySource entrySource = EntrySource::Fixed;

    bool displayOnly() const { return input.empty(); }
    bool isNumeric() const { return kind == FieldKind::Numeric; }
    bool isDropDown() const { return kind == FieldKind::DropDown; }
    bool isText() const { return kind == FieldKind::Text; }
    bool hasRuntimeEntries() const { return entrySource != EntrySource::Fixed; }
    // Drop-down index k (k >= 1) <-> device value.
    std::int32_t deviceValueOfIndex(int k) const { return dropDownOffset + k - 1; }
    std::int64_t indexOfDeviceValue(std::int32_t value) const { return std::int64_t{value} - dropDownOffset + 1; }
};

// Stretches of the walk on which the walk's rules depend.
inline constexpr int kCatalogueSize = 378;
inline constexpr int kCalibrationFirstSeq = 182;  // temperature-measurement calibration block
inline constexpr int kCalibrationLastSeq = 207;
inline constexpr int kFactoryFirstSeq = 350;  // factory block (never imported)
inline constexpr int kFactoryLastSeq = 365;
inline constexpr int kDeviceAddressSeq = 366;     // walked after the factory block, placed on "Operation"
inline constexpr int kDisplayTextFirstSeq = 367;  // the twelve display texts
inline constexpr int kDisplayTextLastSeq = 378;
inline constexpr int kDisplayOnlyNumericCount = 106;
inline constexpr int kNumericAndDropDownCount = 366;
inline constexpr int kNumericCount = 278;
inline constexpr int kDisplayTextCount = 12;

// The whole catalogue in walk order (index = seq - 1).
std::span<const CatalogueRow> catalogue();

// The row with this sequence number, or nullptr outside 1..378.
const CatalogueRow* rowBySeq(int seq);

// The row whose value label or input element has this name, or nullptr (also for an empty name).
const CatalogueRow* findRowByElement(std::string_view elementName);

// Column name under which the monitor logger takes a display-only value: the accessible name
// when the row has one, else "_" followed by the value label's name.
std::string loggerColumnName(const CatalogueRow& row);

// ---- GPIO grid -------------------------------------------------------------------------------

// Column headings of the grid "GPIO Configuration (GPIO1 ... GPIO8)", left to right.
inline constexpr std::array<std::string_view, 6> kGpioGridColumns = {
    "Pin", "Function", "IN", "Channel", "Level Assignment", "Hardware Configuration"};

// Entries of the "Function" drop-down of GPIO pin 1..8 (device values 0..21, offset 0). Value 5 is
// "Fan PWM" on GPIO3 and GPIO4 and "----" on the other pins. Empty for a pin outside 1..8.
std::span<const DropDownEntry> gpioFunctionEntries(int pin);

// ---- Current-source lists filled once the measurement chip is known --------------------------

// The object measurement chip, as worked out at connection time from device type and hardware
// version. Both ADS1247 variants share one list.
enum class MeasurementChip : std::uint8_t { Unknown, Ads1247, Ads1220 };

// "Current Source*" (Seq 184, 193): entries after the empty entry 0, device values from 0.
// Empty for an unknown chip: the lists then stay empty.
std::span<const DropDownEntry> currentSourceEntries(MeasurementChip chip);
// "Current Source 2 Out*" (Seq 185, 194), same rules.
std::span<const DropDownEntry> currentSource2OutEntries(MeasurementChip chip);
// The list a row with run-time entries gets for this chip; a row with fixed entries gets its own.
std::span<const DropDownEntry> entriesFor(const CatalogueRow& row, MeasurementChip chip);

// ---- Tab pages, notes and the elements beside the rows --------------------------------------

struct TabPageInfo {
    std::string_view name;      // element name, e.g. "tabPage_TempMeas"
    std::string_view text;      // tab text as shown
    std::string_view parent;    // element name of the page holding its tab control; empty for top level
    std::string_view footnote;  // e.g. "*Reset required"; empty when the page has none
    bool shownAfterLogin;       // removed at start-up and shown again after the access code
};

// The pages that hold catalogue rows, with their parent pages, in tab order.
std::span<const TabPageInfo> catalogueTabPages();
const TabPageInfo* findTabPage(std::string_view name);

// A fixed note text inside a group.
struct GroupNote {
    std::string_view tab;
    std::string_view group;
    std::string_view text;
};
std::span<const GroupNote> groupNotes();

// Groups of the "Debug" tab that stay hidden until the access code has been entered.
inline constexpr std::array<std::string_view, 3> kGroupsHiddenUntilLogin = {"CH1 Debug Values", "CH2 Debug Values",
                                                                            "System Debug Values"};

enum class ExtraKind : std::uint8_t { Label, CheckBox, Button };

// Elements that stand among the rows but are no rows: filled or used by other components.
struct ExtraElement {
    std::string_view tab;
    std::string_view group;
    std::string_view name;  // element name
    ExtraKind kind;
    std::string_view caption;      // label: caption left of it (grid: column heading); check box/button: its text
    std::string_view subHeading;   // GPIO grid: the grid row
    std::string_view initialText;  // label: text at start
    std::string_view besideRow;    // value label of the row it belongs to, if any
    bool initiallyChecked;         // check box only
};
std::span<const ExtraElement> extraElements();
const ExtraElement* findExtraElement(std::string_view name);

namespace detail {
// The rows of each tab area, in the order they are listed per tab; catalogue() merges them.
std::span<const CatalogueRow> monitorAreaRows();      // "Monitor", "Operation", "Temperature Control"
std::span<const CatalogueRow> temperatureAreaRows();  // "Object/Sink Temperature", measurement tabs
std::span<const CatalogueRow> optionsAreaRows();      // "Display", "GPIO", "Fan", "Misc", "ZO", "Debug"
}  // namespace detail

}  // namespace kelvix::params
