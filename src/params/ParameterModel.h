#pragma once
// The device's side of every catalogue row: what the device holds (the value last read, typed,
// with its state), the limits it reported, and what the user or a file staged for the next
// write (the text as typed, the value it stands for, and whether it may be written and why
// not). The binding walk fills the device side and writes the staged values; every other
// component reads and stages by row here. The window's "Actual" labels and "New" inputs are
// views of this model (binding/WindowMirror), which derive texts and colours from it.
//
// Toolkit-free and below the window model: the simulator and kelvixctl may link it.

#include "params/CatalogueRow.h"
#include "params/LimitStore.h"
#include "params/NumberFormat.h"
#include "params/ParameterAccess.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kelvix::params {

// Whether the value shown for a row is what the device holds now.
enum class ValueState : std::uint8_t {
    NeverRead,  // nothing read since start: the row's initial text stands in
    Read,       // the last read answered: current
    Failed,     // the last read of this row failed: the value, if any, is an older one
    Stale,      // read before, but the link has been down since: the device may hold something else
};

enum class StagedStatus : std::uint8_t {
    None,        // nothing staged
    Valid,       // would be written as staged
    Clamped,     // outside the device's limits: would be written as the nearer limit
    NotANumber,  // not a number: skipped by the write
    NoLimits,    // the device's limits are not known: cannot be checked and is not written
    Refused,     // a display text the device would not take: not written
};

// What the device holds, as last read.
struct DeviceValue {
    ValueState state = ValueState::NeverRead;
    std::int32_t bits = 0;  // numeric and drop-down rows: the device's 32 bits
    QString text;           // as shown: number with the row's decimals, entry text, display text
    QString raw;            // numeric rows: the full-precision text behind `text`
    // Numeric rows: the value in the row's units; nothing when unknown or not a number.
    std::optional<double> number;

    bool known() const { return state != ValueState::NeverRead; }
    bool current() const { return state == ValueState::Read; }
};

// What is staged for the next write.
struct StagedValue {
    StagedStatus status = StagedStatus::None;
    QString text;           // numeric and display-text rows: as typed; drop-down rows: the entry's text
    int entry = 0;          // drop-down rows: the entry index (0 = nothing staged)
    std::int32_t bits = 0;  // Valid or Clamped: the device value as checked (cut towards zero)
    QString reason;         // why the value is not Valid; empty when it is
    QString allowedMin;     // numeric rows with known limits: the allowed range in the row's units
    QString allowedMax;

    bool staged() const { return status != StagedStatus::None; }
    bool writable() const { return status == StagedStatus::Valid || status == StagedStatus::Clamped; }
};

struct Parameter {
    const CatalogueRow* row = nullptr;
    DeviceValue device;
    StagedValue staged;
    QStringList entries;  // drop-down rows: entry texts, entry 0 the empty one
};

class ParameterModel {
public:
    enum class Change : std::uint8_t {
        Device,   // the device value or its state
        Staged,   // the staged value or its status
        Entries,  // a drop-down's entry list
    };
    using Observer = std::function<void(int seq, Change change)>;

    // A model of the catalogue's rows, or of another table of rows numbered 1..n in order (the
    // binders' tests use rows of their own).
    explicit ParameterModel(NumberFormat format = NumberFormat(QLocale::system()),
                            std::span<const CatalogueRow> rows = catalogue());

    std::span<const CatalogueRow> rows() const { return table_; }
    // The row of this model's table whose value label or input has this element name.
    std::optional<int> findRow(std::string_view elementName) const;

    const Parameter& operator[](int seq) const { return rows_.at(index(seq)); }
    const Parameter& at(int seq) const { return rows_.at(index(seq)); }
    const NumberFormat& numberFormat() const { return format_; }

    // The row whose value label or input has this element name; a name of no row is a
    // programming error (std::logic_error), so a misspelt name fails the first test that
    // builds the component asking.
    static int seqOf(std::string_view elementName);
    // The same, or nothing for a name of no row.
    static std::optional<int> findSeq(std::string_view elementName);

    // Observers see every change on the thread that makes it; an unchanged value announces nothing.
    int subscribe(Observer observer);
    void unsubscribe(int token);

    // ---- the device side (filled by the binding walk) ----
    // Numeric rows: the raw 32 bits, shown by the row's stored limits (int or float) and factor.
    // A value the device acknowledged in a write is shown as it was sent: its full-precision
    // text in the general format, a float without the row's factor.
    enum class NumericSource : std::uint8_t { Read, Written };
    void setNumeric(int seq, std::int32_t bits, NumericSource source = NumericSource::Read);
    // Drop-down rows: the device value; an entry the list does not have shows "ERROR!".
    void setEntryValue(int seq, std::int32_t bits);
    // Display-text rows.
    void setText(int seq, const QString& text);
    // A numeric row's value learnt another way than by reading the parameter (the firmware
    // version from the identification): shown with this text, as its full-precision text too.
    void setShown(int seq, const QString& text, std::optional<double> number);
    // The read of this row failed: the last value stays, marked.
    void readFailed(int seq);
    // The link went down: every current value becomes stale. Cheap when nothing is current.
    void markStale();
    bool anyCurrent() const { return currentCount_ > 0; }

    // ---- limits ----
    LimitStore& limitStore() { return limits_; }
    const LimitStore& limitStore() const { return limits_; }
    sParLimits limitsOf(int seq) const;
    // Checks every staged value again when the stored limits changed since the last check.
    void revalidateIfLimitsChanged();

    // ---- staged values ----
    // Numeric and display-text rows: the text as typed (empty = nothing staged). Returns the status.
    StagedStatus stage(int seq, const QString& text);
    // Drop-down rows: the entry index (0 or less = nothing staged; beyond the list: ignored, false).
    bool stageEntry(int seq, int index);
    // Drop-down rows: the entry with exactly this text; false (staged value unchanged) when none has it.
    bool stageEntryText(int seq, const QString& text);
    void clearStaged(int seq);
    // Empties every staged value; returns how many there were.
    int discardStaged();
    // A staged value that would change what the device holds (or whose device value is unknown).
    bool pending(int seq) const;
    int pendingCount() const;

    // ---- drop-down entries ----
    // Replaces a drop-down's entries, entry 0 the empty one (lists known only at connection
    // time); nothing is staged afterwards.
    void setEntries(int seq, const QStringList& entries);

private:
    static std::size_t index(int seq) { return static_cast<std::size_t>(seq - 1); }
    Parameter& mut(int seq) { return rows_.at(index(seq)); }
    void notify(int seq, Change change);
    void setDeviceState(Parameter& p, ValueState state);
    StagedValue checkNumeric(const Parameter& p, const QString& text) const;
    StagedValue checkText(const QString& text) const;

    NumberFormat format_;
    std::span<const CatalogueRow> table_;
    std::vector<Parameter> rows_;  // index = seq - 1
    LimitStore limits_;
    std::uint64_t checkedLimitsVersion_ = 0;
    // Per row, the limits a numeric value was last shown with: the same bits under the same
    // limits show the same texts, so the monitor refresh changes nothing for them.
    struct Shown {
        std::uint64_t limitsVersion = 0;  // the store's version `limits` was looked up in; 0 never
        sParLimits limits{};
        NumericSource source = NumericSource::Read;
        bool valid = false;
    };
    std::vector<Shown> shown_;
    int currentCount_ = 0;
    std::vector<std::pair<int, Observer>> observers_;
    int nextToken_ = 1;
};

}  // namespace kelvix::params
