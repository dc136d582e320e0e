// The walk itself, the bulk read and the limit store of the binding engine. The binders are in
// FieldBinders.cpp, the INI conversion in IniField.cpp.

#include "binding/BindingEngine.h"

#include "params/ErrorTexts.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kelvix::params {
namespace {

// Resolves an element the engine keeps a reference to. A missing one throws std::logic_error with
// its name, so the constructor's member initialiser fails at once instead of binding a reference
// to null.
ui::Element& required(ui::WindowModel& window, const QString& name)
{
    ui::Element* e = window.find(name);
    if (!e)
        throw std::logic_error("binding engine: window element missing: " + name.toStdString());
    return *e;
}

// Whether the row's binder does anything in this mode (table of the binders in FieldBinders.cpp).
bool hasWorkIn(const CatalogueRow& r, WalkMode mode)
{
    const bool hasInput = !r.displayOnly();
    // The result decides which seqs enter rowsByMode_, and a row left out of a mode's list never
    // reaches its binder in that mode. A binder that starts doing work in another mode needs its
    // case changed here as well.
    switch (mode) {
    case WalkMode::Read:
    case WalkMode::IniExport: return true;
    case WalkMode::Write:
    case WalkMode::IniImport: return hasInput;
    case WalkMode::Monitor:
    case WalkMode::Logger: return r.isNumeric() && !hasInput;
    case WalkMode::Validate: return false;  // the model checks staged values when they change
    case WalkMode::Limits: return r.isNumeric();
    case WalkMode::Dump: return !r.isText() && hasInput;
    case WalkMode::None: return false;
    }
    return false;
}

}  // namespace

// Delegates with a freshly built model as owner and no borrowed model, so the private constructor
// binds model_ to *ownModel_.
BindingEngine::BindingEngine(ui::WindowModel& window, ParameterAccess& device, const link::LinkState& link,
                             CommErrorFn CommError, DebugMsgFn DebugMsg, QLocale locale)
    : BindingEngine(window, std::make_unique<ParameterModel>(NumberFormat(std::move(locale))), nullptr, device, link,
                    std::move(CommError), std::move(DebugMsg))
{
}

BindingEngine::BindingEngine(ui::WindowModel& window, ParameterModel& model, ParameterAccess& device,
                             const link::LinkState& link, CommErrorFn CommError, DebugMsgFn DebugMsg)
    : BindingEngine(window, nullptr, &model, device, link, std::move(CommError), std::move(DebugMsg))
{
}

// Members initialise in declaration order, and ownModel_ is declared before model_, so *ownModel_
// already holds the moved-in model when model_ binds to it. The three required elements throw if
// absent, and the pending-count label and discard button may be null. errorNumberSeq_ may stay
// empty, and showErrorDescription then does nothing.
BindingEngine::BindingEngine(ui::WindowModel& window, std::unique_ptr<ParameterModel> own, ParameterModel* model,
                             ParameterAccess& device, const link::LinkState& link, CommErrorFn CommError,
                             DebugMsgFn DebugMsg)
    : window_(window),
      device_(device),
      link_(link),
      commError_(std::move(CommError)),
      debugMsg_(std::move(DebugMsg)),
      ownModel_(std::move(own)),
      model_(model ? *model : *ownModel_),
      format_(model_.numberFormat()),
      mirror_(window, model_),
      status_(required(window, QStringLiteral("label_status"))),
      importExpertSettings_(required(window, QStringLiteral("checkBox_ImportExpertSettings"))),
      errorDescription_(required(window, QStringLiteral("label_ErrorDescription"))),
      pendingCount_(window.find(QStringLiteral("label_NewValuesPending"))),
      discardStaged_(window.find(QStringLiteral("button_DiscardNewValues"))),
      errorNumberSeq_(model_.findRow("label_CurrentErrorNumber")),
      serialNumberSeq_(model_.findRow("labelM_PAR_VER_HW_SERNR"))
{
    // rowsToVisit binary-searches these lists, so each must come out in ascending seq order; that
    // holds as long as model_.rows() yields rows by ascending seq.
    for (WalkMode mode : kAllWalkModes)
        for (const CatalogueRow& row : model_.rows())
            if (hasWorkIn(row, mode))
                rowsByMode_[static_cast<std::size_t>(modeNumber(mode))].push_back(row.seq);
    // The monitor refresh's list, built by its own binders (the monitor walk skips no stretch).
    visit(1, kDeviceAddressSeq, WalkMode::Monitor);
    monitorList_ = bulk_;
    bulk_.clear();
    if (!commError_)
        commError_ = [] {};
    if (!debugMsg_)
        debugMsg_ = [](const QString&) {};
}

// ---- the walk ----------------------------------------------------------------------------------

bool BindingEngine::bind(const CatalogueRow& row, WalkMode mode)
{
    switch (row.kind) {
    case FieldKind::Numeric: return bindNumeric(mode, row);
    case FieldKind::DropDown: return bindDropDown(mode, row);
    case FieldKind::Text: return bindDisplayText(mode, row);
    }
    return false;
}

// lower_bound finds the first listed seq not below firstSeq, and upper_bound finds the first one
// above lastSeq. With seqs {3, 7, 12, 20}, the range 5..12 gives {7, 12}, and firstSeq > lastSeq
// gives an empty span. The span points into rowsByMode_, which only the constructor fills.
std::span<const int> BindingEngine::rowsToVisit(int firstSeq, int lastSeq, WalkMode mode) const
{
    const std::vector<int>& seqs = rowsByMode_[static_cast<std::size_t>(modeNumber(mode))];
    const auto first = std::lower_bound(seqs.begin(), seqs.end(), firstSeq);
    const auto last = std::upper_bound(first, seqs.end(), lastSeq);
    return {first, last};
}

// Rows are visited in ascending seq. The first binder that returns true stops the loop, so later
// rows of the range are skipped and the caller aborts the walk.
bool BindingEngine::visit(int firstSeq, int lastSeq, WalkMode mode)
{
    for (int seq : rowsToVisit(firstSeq, lastSeq, mode))
        if (bind(*model_[seq].row, mode))
            return true;
    return false;
}

void BindingEngine::PAR_Config(WalkMode mode)
{
    // Guards against re-entry from an event loop running inside a walk: the second request is
    // dropped and the running walk is left untouched.
    if (walking_) {
        debugMsg_(QStringLiteral("PAR_Config(%1) refused: another walk is running").arg(modeNumber(mode)));
        return;
    }
    walking_ = true;
    // Cleanup for an aborted walk: it clears walking_ and the partial bulk list and reports
    // refused limits. It leaves the walk's status text in place and skips the hooks.
    const auto aborted = [this] {
        walking_ = false;
        bulk_.clear();
        finishLimitReport();
    };

    writeNotes_.clear();
    const QString statusBefore = status_.text();
    if (mode == WalkMode::Read)
        status_.setText(QStringLiteral("Reading Parameter"));
    else if (mode == WalkMode::Write)
        status_.setText(QStringLiteral("Writing Parameter"));
    status_.redraw();
    // Captured after the Read/Write text is set, so the end of the walk can tell whether anything
    // replaced it meanwhile; in other modes it equals statusBefore.
    const QString statusOfWalk = status_.text();

    bulk_.clear();
    if (mode == WalkMode::Validate) {
        // Run every cycle: while the link is down nothing shown is what the device holds now.
        if (!link_.serviceComOk)
            model_.markStale();
        model_.revalidateIfLimitsChanged();
        showPendingCount();
    }
    if (mode == WalkMode::Monitor) {
        // The rows would only build the list kept for this mode: read that one instead.
        if (!monitorList_.readValues(device_, model_))
            commError_();
    } else {
        // Five stretches run in a fixed order, and a binder's true in any of them aborts the walk;
        // the bulk read below runs only when none aborted.
        if (visit(1, kCalibrationFirstSeq - 1, mode))
            return aborted();

        // Calibration rows are skipped only for an INI import with the expert-settings box checked
        // whose stored serial number differs from the device's.
        const bool skipCalibration =
            mode == WalkMode::IniImport && importExpertSettings_.checked() && !IsSerialNumberEqual();
        if (!skipCalibration && visit(kCalibrationFirstSeq, kCalibrationLastSeq, mode))
            return aborted();
        if (visit(kCalibrationLastSeq + 1, kFactoryFirstSeq - 1, mode))
            return aborted();

        const bool skipFactory = mode == WalkMode::IniImport;  // factory settings are never imported
        if (!skipFactory && visit(kFactoryFirstSeq, kFactoryLastSeq, mode))
            return aborted();
        if (visit(kDeviceAddressSeq, kDeviceAddressSeq, mode))
            return aborted();

        BulkParMultipleValues();
    }
    bulk_.clear();

    // Display texts come last, after the bulk read, in every mode.
    for (int seq : rowsToVisit(kDisplayTextFirstSeq, kDisplayTextLastSeq, mode))
        bind(*model_[seq].row, mode);  // display texts never end the walk

    if (mode == WalkMode::Monitor)
        showErrorDescription();

    // The text from before the walk comes back only if the walk's own text is still shown: a
    // text put there meanwhile (the link was lost) tells the truth and stays.
    if (status_.text() == statusOfWalk) {
        status_.setText(writeNotes_.isEmpty() ? statusBefore : writeSummary());
        status_.redraw();
    }

    // walking_ is cleared first, so a limit refused from here on is reported at once by
    // PAR_LimitStoreSaveNewLimit. The hooks run only after a walk that was not aborted, in the
    // listed order, and an empty hook is skipped.
    walking_ = false;
    finishLimitReport();
    for (const auto* hook :
         {&hooks_.showGpioInputStates, &hooks_.sendRequestedAdsSelfTests, &hooks_.sendRequestedSinkFilterReset})
        if (*hook)
            (*hook)();
}

QString BindingEngine::writeSummary() const
{
    // With notes {a, b, c, d} this gives "a; b; 2 more"; with one or two notes only those are
    // joined.
    constexpr int kNamed = 2;  // the status line holds about two of them
    QStringList shown = writeNotes_.mid(0, kNamed);
    if (writeNotes_.size() > kNamed)
        shown << QStringLiteral("%1 more").arg(writeNotes_.size() - kNamed);
    return shown.join(QStringLiteral("; "));
}

void BindingEngine::showPendingCount()
{
    // With n = 1 the label reads "1 new value to write", with n = 3 "3 new values to write", and
    // with 0 it is blanked. The discard button is enabled only for n > 0, and an absent element is
    // skipped.
    const int n = model_.pendingCount();
    if (pendingCount_)
        pendingCount_->setText(n == 0 ? QString()
                                      : QStringLiteral("%1 new value%2 to write").arg(n).arg(n == 1 ? "" : "s"));
    if (discardStaged_)
        discardStaged_->setEnabled(n > 0);
}

void BindingEngine::showErrorDescription()
{
    if (!errorNumberSeq_)
        return;
    const QString& number = model_[*errorNumberSeq_].device.text;
    // describedErrorNumber_ starts empty, so the first refresh always builds the description;
    // later refreshes rebuild it only when the error-number row's device text changed.
    if (number != describedErrorNumber_) {
        errorDescriptionText_ = params::ErrorDescriptionOf(number, format_.locale());
        describedErrorNumber_ = number;
    }
    errorDescription_.setText(errorDescriptionText_);
}

void BindingEngine::BulkParMultipleValues()
{
    if (!bulk_.readValues(device_, model_))
        commError_();
}

// ---- limit store -------------------------------------------------------------------------------

void BindingEngine::PAR_LimitStoreInitialize()
{
    model_.limitStore().Initialize();
}

void BindingEngine::PAR_LimitStoreSaveNewLimit(std::uint32_t ParID, std::uint8_t Inst, const sParLimits& Limit)
{
    if (model_.limitStore().SaveNewLimit(ParID, Inst, Limit) != LimitStore::SaveResult::Refused)
        return;
    // The key packs ParID above the 8-bit instance, so ParID 0x1234 with instance 5 gives
    // 0x123405. A pair already in the set returns here, so each refused pair gets one trace line
    // and counts once in the report.
    if (!refusedLimits_.insert((std::uint64_t{ParID} << 8) | Inst).second)
        return;
    debugMsg_(QStringLiteral("Limit store full: limits of parameter 0x%1 instance %2 not stored")
                  .arg(ParID, 8, 16, QLatin1Char('0'))
                  .arg(Inst));
    if (!walking_)
        finishLimitReport();
}

sParLimits BindingEngine::PAR_LimitStoreGetLimit(std::uint32_t ParID, std::uint8_t Inst) const
{
    return model_.limitStore().GetLimit(ParID, Inst);
}

sParLimits BindingEngine::storedLimits(const CatalogueRow& row) const
{
    return model_.limitStore().GetLimit(row.identifier, row.instance);
}

void BindingEngine::PAR_ReadLimitAndStore(std::uint32_t ParID, std::int32_t Inst)
{
    // A failed read is stored too, as "no limits known" (type 255).
    const sParLimits lim = device_.PAR_GetLimit(ParID, static_cast<std::uint32_t>(Inst)).value_or(sParLimits{});
    PAR_LimitStoreSaveNewLimit(ParID, static_cast<std::uint8_t>(Inst), lim);
}

// One message per walk (or per save outside a walk) when the full store refused new pairs.
void BindingEngine::finishLimitReport()
{
    if (refusedLimits_.empty())
        return;
    // The count is taken and the set cleared before the box is shown, so the message covers only
    // this batch and the next walk starts with an empty set.
    const auto refused = refusedLimits_.size();
    refusedLimits_.clear();
    window_.messageBox(QStringLiteral("Read Configuration Error\n\nThe limit store is full (%1 parameters): the limits "
                                      "of %2 more parameter(s) were not stored, so they cannot be written.")
                           .arg(LimitStore::kCapacity)
                           .arg(refused),
                       QStringLiteral("Error"), ui::Buttons::OK, ui::Icon::Error);
}

}  // namespace kelvix::params
