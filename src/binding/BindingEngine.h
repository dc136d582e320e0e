#pragma once
// The binding walk: one pass over every row of the catalogue, in walk order, applying one
// operation (the WalkMode) to each. Three binders do the per-row work: bindNumeric (numeric
// value, with an input or display-only), bindDropDown and bindDisplayText. They read and write
// the parameter model (params/ParameterModel.h) by row: device values and their state go in,
// staged values come out. The window shows the model through the engine's WindowMirror; no
// binder reads an element's text or colour.
//
// A walk that a binder aborts (failed write in WalkMode::Write, lost link in WalkMode::Limits)
// ends at once: no bulk read, the status line is not put back and the end-of-walk hooks do
// not run.

#include "binding/BulkList.h"
#include "binding/WindowMirror.h"
#include "link/LinkState.h"
#include "params/BindingServices.h"
#include "params/CatalogueRow.h"
#include "params/DisplayString.h"
#include "params/LimitStore.h"
#include "params/NumberFormat.h"
#include "params/ParameterAccess.h"
#include "params/ParameterModel.h"
#include "params/WalkMode.h"
#include "ui/model/WindowModel.h"

#include <QLocale>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace kelvix::params {

class BindingEngine {
public:
    using CommErrorFn = std::function<void()>;
    using DebugMsgFn = std::function<void(const QString&)>;

    // The window must already hold the catalogue's fields (params::addCatalogueFields) and the
    // status line; a missing element is a programming error (std::logic_error). The walk fills
    // and writes `model`, and the engine shows it in the window.
    BindingEngine(ui::WindowModel& window, ParameterModel& model, ParameterAccess& device, const link::LinkState& link,
                  CommErrorFn CommError, DebugMsgFn DebugMsg);
    // The same over a parameter model of its own, in the given number format.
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
    bool bindNumeric(WalkMode mode, const CatalogueRow& row);
    bool bindDropDown(WalkMode mode, const CatalogueRow& row);
    bool bindDisplayText(WalkMode mode, const CatalogueRow& row);

    // Reads the bulk list; a failed request runs CommError and ends the bulk read.
    void BulkParMultipleValues();

    // Limit store.
    void PAR_LimitStoreInitialize();
    void PAR_LimitStoreSaveNewLimit(std::uint32_t ParID, std::uint8_t Inst, const sParLimits& Limit);
    sParLimits PAR_LimitStoreGetLimit(std::uint32_t ParID, std::uint8_t Inst) const;
    void PAR_ReadLimitAndStore(std::uint32_t ParID, std::int32_t Inst);
    const LimitStore& limitStore() const { return model_.limitStore(); }

    // INI: one row's key (mode 5 stages the file's value, mode 6 exports the device value), and
    // whether the serial number in the INI store equals the connected device's.
    void IniFile(WalkMode Mode, const CatalogueRow& row);
    bool IsSerialNumberEqual() const;

    // The parameter model the walk fills and writes from, and the window elements that show a row.
    ParameterModel& model() { return model_; }
    const ParameterModel& model() const { return model_; }
    const BoundField& boundField(int seq) const { return mirror_.field(seq); }

    const NumberFormat& numberFormat() const { return format_; }
    const BulkList& bulkList() const { return bulk_; }

    static constexpr std::size_t kMaxDisplayTextLength = params::kMaxDisplayTextLength;

private:
    BindingEngine(ui::WindowModel& window, std::unique_ptr<ParameterModel> own, ParameterModel* model,
                  ParameterAccess& device, const link::LinkState& link, CommErrorFn CommError, DebugMsgFn DebugMsg);
    bool bind(const CatalogueRow& row, WalkMode mode);
    // The rows from firstSeq to lastSeq whose binder has work in this mode, in walk order.
    std::span<const int> rowsToVisit(int firstSeq, int lastSeq, WalkMode mode) const;
    bool visit(int firstSeq, int lastSeq, WalkMode mode);
    void showErrorDescription();
    // The number of staged values that would change the device, beside "Write Config".
    void showPendingCount();
    // What the last write walk clamped or skipped, for the status line.
    QString writeSummary() const;
    void finishLimitReport();

    // The stored limits of a row.
    sParLimits storedLimits(const CatalogueRow& row) const;

    // Step lists of the numeric binder (rows with an input).
    bool writeNumeric(const CatalogueRow& row);
    void dumpNumeric(const CatalogueRow& row);
    // Step lists of the display-text binder.
    void readText(const CatalogueRow& row);
    void writeText(const CatalogueRow& row);

    ui::WindowModel& window_;
    ParameterAccess& device_;
    const link::LinkState& link_;
    CommErrorFn commError_;
    DebugMsgFn debugMsg_;
    std::unique_ptr<ParameterModel> ownModel_;  // only when built without a model
    ParameterModel& model_;
    NumberFormat format_;

    IniStore* ini_ = nullptr;
    ZoparLineSink zopar_;
    MonitorValueSink monitorValues_;
    WalkEndHooks hooks_;

    WindowMirror mirror_;
    // Per mode, the sequence numbers of the rows whose binder does something in that mode; the
    // walk skips the others, which changes nothing (mode 8, for one, visits 184 of 378 rows).
    // Indexed by the mode's number (number 3 stays empty).
    std::array<std::vector<int>, modeNumber(WalkMode::Dump) + 1> rowsByMode_;
    ui::Element& status_;
    ui::Element& importExpertSettings_;
    ui::Element& errorDescription_;
    ui::Element* pendingCount_;  // absent in windows without the bottom controls
    ui::Element* discardStaged_;
    const std::optional<int> errorNumberSeq_;  // rows the walk reads itself (absent from a test table)
    const std::optional<int> serialNumberSeq_;
    // The error number text last looked up and its description, so that the refresh of an unchanged
    // error number does not parse and build the description again.
    std::optional<QString> describedErrorNumber_;
    QString errorDescriptionText_;

    BulkList bulk_;
    // Mode 4's rows only append the bulk records of the display-only values, the same records
    // every cycle: the list those binders build is made once and read by every monitor refresh.
    BulkList monitorList_;
    bool walking_ = false;
    // Values the current write walk wrote as a limit instead of as typed, or skipped.
    QStringList writeNotes_;
    std::set<std::uint64_t> refusedLimits_;  // new pairs the full limit store could not take during this walk
};

}  // namespace kelvix::params
