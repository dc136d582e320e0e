#pragma once
// The binding walk: one pass over every bound field of the catalogue, in walk order, applying
// one operation (the WalkMode) to each. Three binders do the per-field work: PAR_TextB
// (numeric value, text box or display-only), PAR_Combo (drop-down) and PAR_String (display
// text). Each binder gets the catalogue row and the window elements bound to it, looked up
// once when the engine is built.
//
// A walk that a binder aborts (failed write in WalkMode::Write, lost link in WalkMode::Limits)
// ends at once: no bulk read, the status line is not put back and the end-of-walk hooks do
// not run.

#include "link/LinkState.h"
#include "params/BindingServices.h"
#include "params/BulkList.h"
#include "params/CatalogueRow.h"
#include "params/DisplayString.h"
#include "params/LimitStore.h"
#include "params/NumberFormat.h"
#include "params/ParameterAccess.h"
#include "params/WalkMode.h"
#include "ui/model/WindowModel.h"

#include <QLocale>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace kelvix::params {

// One catalogue row and the window elements bound to it.
struct BoundField {
    const CatalogueRow* row;
    ui::Element* label;
    ui::Element* input;  // text box or drop-down; nullptr for display-only values
};

class BindingEngine {
public:
    using CommErrorFn = std::function<void()>;
    using DebugMsgFn = std::function<void(const QString&)>;

    // The window must already hold the catalogue's fields (params::addCatalogueFields) and the
    // status line; a missing element is a programming error (std::logic_error).
    BindingEngine(ui::WindowModel& window, ParameterAccess& device, const link::LinkState& link, CommErrorFn CommError,
                  DebugMsgFn DebugMsg, QLocale locale = QLocale::system());

    // Services of the modes that hand data to other components.
    void setIniStore(IniStore* store) { ini_ = store; }
    void setZoparSink(ZoparLineSink sink) { zopar_ = std::move(sink); }
    void setMonitorValueSink(MonitorValueSink sink) { monitorValues_ = std::move(sink); }
    void setWalkEndHooks(WalkEndHooks hooks) { hooks_ = std::move(hooks); }

    // The walk. A walk requested while another one runs (from inside a dialog's event loop)
    // is refused with a trace line.
    void PAR_Config(WalkMode mode);
    bool walking() const { return walking_; }

    // Binders of a numeric row (text box or display-only), a drop-down row and a display-text
    // row; true ends the walk.
    bool PAR_TextB(WalkMode mode, const BoundField& field);
    bool PAR_Combo(WalkMode mode, const BoundField& field);
    bool PAR_String(WalkMode mode, const BoundField& field);

    // Reads the bulk list; a failed request runs CommError and ends the bulk read.
    void BulkParMultipleValues();

    // Limit store.
    void PAR_LimitStoreInitialize();
    void PAR_LimitStoreSaveNewLimit(std::uint32_t ParID, std::uint8_t Inst, const sParLimits& Limit);
    sParLimits PAR_LimitStoreGetLimit(std::uint32_t ParID, std::uint8_t Inst) const;
    void PAR_ReadLimitAndStore(std::uint32_t ParID, std::int32_t Inst);
    const LimitStore& limitStore() const { return limits_; }

    // INI: one key of one field (mode 5 imports into the input, mode 6 exports the label), and
    // whether the serial number in the INI store equals the connected device's.
    void IniFile(WalkMode Mode, const QString& Group, const QString& KeyName, const QString& Default,
                 ui::Element* ValRead, ui::Element* ValSave);
    bool IsSerialNumberEqual() const;

    // The bound field of a catalogue row (seq 1..378).
    const BoundField& boundField(int seq) const { return fields_.at(static_cast<std::size_t>(seq - 1)); }

    const NumberFormat& numberFormat() const { return format_; }
    const BulkList& bulkList() const { return bulk_; }

    static constexpr std::size_t kMaxDisplayTextLength = params::kMaxDisplayTextLength;

private:
    bool bind(const BoundField& f, WalkMode mode);
    // The rows from firstSeq to lastSeq whose binder has work in this mode, in walk order.
    std::span<const int> rowsToVisit(int firstSeq, int lastSeq, WalkMode mode) const;
    bool visit(int firstSeq, int lastSeq, WalkMode mode);
    void showErrorDescription();
    void finishLimitReport();

    // The stored limits of a row.
    sParLimits storedLimits(const CatalogueRow& row) const;

    // Step lists of the numeric binder (rows with a text box).
    bool writeNumeric(const BoundField& f);
    void colourNumeric(const BoundField& f);
    void dumpNumeric(const BoundField& f);
    // Step lists of the display-text binder.
    void readText(const BoundField& f);
    void writeText(const BoundField& f);
    void colourText(ui::Element& textBox);

    ui::WindowModel& window_;
    ParameterAccess& device_;
    const link::LinkState& link_;
    CommErrorFn commError_;
    DebugMsgFn debugMsg_;
    NumberFormat format_;

    IniStore* ini_ = nullptr;
    ZoparLineSink zopar_;
    MonitorValueSink monitorValues_;
    WalkEndHooks hooks_;

    std::vector<BoundField> fields_;  // index = seq - 1
    // Per mode, the sequence numbers of the rows whose binder does something in that mode; the
    // walk skips the others, which changes nothing (mode 8, for one, visits 184 of 378 rows).
    // Indexed by the mode's number (number 3 stays empty).
    std::array<std::vector<int>, modeNumber(WalkMode::Dump) + 1> rowsByMode_;
    ui::Element& status_;
    ui::Element& importExpertSettings_;
    ui::Element& errorNumber_;
    ui::Element& errorDescription_;
    ui::Element& serialNumber_;
    // The error number text last looked up and its description, so that the refresh of an unchanged
    // error number does not parse and build the description again.
    std::optional<QString> describedErrorNumber_;
    QString errorDescriptionText_;

    LimitStore limits_;
    BulkList bulk_;
    // Mode 4's rows only append the bulk records of the display-only values, the same records
    // every cycle: the list those binders build is made once and read by every monitor refresh.
    BulkList monitorList_;
    bool walking_ = false;
    std::set<std::uint64_t> refusedLimits_;  // new pairs the full limit store could not take during this walk
};

}  // namespace kelvix::params
