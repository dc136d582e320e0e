/*
 * Puts the RemoteEngine interface onto the window model, the action flags, the link and the
 * binding engine's parameter model, or onto an optional component from RemoteComponents. The
 * constructor resolves each field named by the set and get target tables into a parameter-model
 * row once; rowOf later turns a name into that row or throws RemoteFailure. Missing fields and
 * components reach the remote side as RemoteFailure exceptions with a one-line description, while
 * a failed link write drops the link through CommError instead. raiseFlag only sets a flag and
 * returns.
 */
#include "remote/KelvixRemoteEngine.h"

#include "params/AnswerDecoders.h"
#include "params/DecodedAnswer.h"
#include "params/Payloads.h"
#include "remote/RemoteNames.h"

namespace kelvix::remote {

namespace {

// Latin-1 maps each byte to one code point, so a non-ASCII byte is not decoded as UTF-8.
QString qs(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Marked noreturn so callers need no return statement after it.
[[noreturn]] void notAvailable(const char* what)
{
    throw RemoteFailure(QStringLiteral("%1 is not available in this build").arg(QLatin1String(what)));
}

}  // namespace

// resetButton_ and importExpertSettings_ come from operator[] and are kept as references. The
// progress bar and the defaults drop-down come from find and may be null, and only those two are
// tested before use.
KelvixRemoteEngine::KelvixRemoteEngine(ui::WindowModel& window, maintenance::ActionFlags& flags, link::LinkState& state,
                                       link::Link& link, params::BindingEngine& binding, RemoteComponents components)
    : window_(window),
      flags_(flags),
      state_(state),
      link_(link),
      binding_(binding),
      components_(components),
      resetButton_(window["button_Reset"]),
      importExpertSettings_(window["checkBox_ImportExpertSettings"]),
      bootloaderProgress_(window.find(QStringLiteral("progressBar_Bootloader"))),
      hardwareDefaults_(window.find(QStringLiteral("comboBox_ExpertTempLoadDefault")))
{
    const auto bind = [&](std::string_view field) {
        // Target entries with an empty field are skipped, and names the model does not know are
        // left out too, so rowOf throws for them. If a name appears in both tables, emplace keeps
        // its first row.
        if (field.empty())
            return;
        if (const std::optional<int> seq = params::ParameterModel::findSeq(field))
            rows_.emplace(qs(field), *seq);
    };
    for (const SetTarget& t : setParameterTargets())
        bind(t.field);
    for (const GetTarget& t : getParameterTargets())
        bind(t.field);
}

int KelvixRemoteEngine::rowOf(const QString& name) const
{
    const auto it = rows_.find(name);
    if (it == rows_.end())
        throw RemoteFailure(QStringLiteral("the field %1 is not available in this build").arg(name));
    return it->second;
}

void KelvixRemoteEngine::raiseFlag(RemoteFlag flag)
{
    // Each RemoteFlag sets exactly one action flag, and nothing here clears a flag.
    switch (flag) {
    case RemoteFlag::ReadConfig: flags_.button_ReadConfig_Clicked = true; break;
    case RemoteFlag::WriteConfig: flags_.button_WriteConfig_Clicked = true; break;
    case RemoteFlag::Reset: flags_.button_Reset = true; break;
    case RemoteFlag::AdsSelfTest1: flags_.button_AdsSelfTest1_Start = true; break;
    case RemoteFlag::AdsSelfTest2: flags_.button_AdsSelfTest2_Start = true; break;
    case RemoteFlag::SinkFilterReset: flags_.button_SinkFilterReset_Start = true; break;
    }
}

namespace {

void throwIfFailed(const maintenance::FileResult& result)
{
    if (!result.ok)
        throw RemoteFailure(QString(result.error).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

}  // namespace

void KelvixRemoteEngine::importIniConfig(const QString& absolutePath)
{
    // notAvailable throws, so importIni is reached only when the component exists.
    if (!components_.configFiles)
        notAvailable("the INI import");
    throwIfFailed(components_.configFiles->importIni(absolutePath));
}

void KelvixRemoteEngine::exportIniConfig(const QString& absolutePath)
{
    if (!components_.configFiles)
        notAvailable("the INI export");
    throwIfFailed(components_.configFiles->exportIni(absolutePath));
}

RemoteEngine::Staged KelvixRemoteEngine::stageText(const QString& field, const QString& text)
{
    // As if typed: the value is staged whatever the answer, and the answer is the model's check.
    switch (binding_.model().stage(rowOf(field), text)) {
    case params::StagedStatus::None:
    case params::StagedStatus::Valid: return Staged::Accepted;
    case params::StagedStatus::NoLimits: return Staged::LimitsUnknown;
    case params::StagedStatus::Clamped:
    case params::StagedStatus::NotANumber:
    case params::StagedStatus::Refused: return Staged::OutOfRange;
    }
    // This line is reached only if stage returns a value outside the listed cases.
    return Staged::OutOfRange;
}

bool KelvixRemoteEngine::selectEntry(const QString& field, const QString& text)
{
    params::ParameterModel& model = binding_.model();
    const int seq = rowOf(field);
    static_cast<void>(model.stageEntryText(seq, text));  // no entry with that text: the staged entry stays
    const params::Parameter& p = model[seq];
    // Success is judged afterwards: it holds only when a staged entry exists and its text equals
    // the request. A selection that failed and left an older entry therefore reports false.
    return p.staged.entry >= 0 && p.entries.value(p.staged.entry) == text;
}

QString KelvixRemoteEngine::rawValue(const QString& field)
{
    // The unique identifier is read from the stored copy the special functions keep.
    if (field == QLatin1String("label_UniqueId") && components_.specialFunctions)
        return components_.specialFunctions->uniqueId();
    if (const auto it = rows_.find(field); it != rows_.end()) {
        // Numeric rows answer with the full-precision value, the others with the text shown.
        const params::Parameter& p = binding_.model()[it->second];
        // Non-numeric rows return an empty string here.
        return p.row->isNumeric() ? p.device.raw : QString();
    }
    if (field == QLatin1String("label_DriverStatus") && components_.deviceStatus)
        return components_.deviceStatus->shownState();
    if (field == QLatin1String("label_ComBranchId") && components_.branchId)
        return components_.branchId();
    // Unknown names and absent components return an empty string rather than throwing, unlike
    // rowOf.
    return QString();
}

bool KelvixRemoteEngine::loadHardwareDefaults(const QString& entry)
{
    if (!components_.measurementDefaults || !hardwareDefaults_)
        notAvailable("loading the hardware-dependent default settings");
    // As for the user: select the entry (the one selected before stays when none matches),
    // then run the copy of "Load Settings".
    static_cast<void>(hardwareDefaults_->selectText(entry));
    // When no entry matches, the earlier selection stays, so the copy below still runs on that
    // selection and the method returns false.
    const bool selected = hardwareDefaults_->selectedText() == entry;
    components_.measurementDefaults->ExpTempLoadDefault_CopySettings();
    return selected;
}

void KelvixRemoteEngine::setImportExpertOnlySameSerial(bool checked)
{
    importExpertSettings_.setChecked(checked);
}

bool KelvixRemoteEngine::resetButtonEnabled()
{
    return resetButton_.enabled();
}

void KelvixRemoteEngine::writeRecordMode(std::int32_t mode)
{
    // A failed write tears the link down; the reply's placeholder then reports it.
    if (link_.Service_Set(0, params::payload::VS(kRecordModeId, 1, mode)) != link::SetResult::Acknowledged)
        link_.CommError();
}

std::vector<SamplePoint> KelvixRemoteEngine::newestSamples(int maxPoints)
{
    if (!components_.samples)
        notAvailable("the sample cache");
    std::vector<const monitor::CachePoint*> points;
    // The call fills points and returns a count; the loop reads only the first n pointers.
    // std::max keeps a negative count from reaching reserve.
    const int n = components_.samples->DSO_GetNewestData(points, maxPoints);
    std::vector<SamplePoint> out;
    out.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int k = 0; k < n; ++k) {
        SamplePoint p{};
        // Every value slot of the point is copied by index, so SamplePoint's size sets how many
        // values each point carries.
        for (std::size_t s = 0; s < p.size(); ++s)
            p[s] = points[static_cast<std::size_t>(k)]->value[s];
        out.push_back(p);
    }
    return out;
}

std::optional<ParameterMeta> KelvixRemoteEngine::readParameterMeta(std::uint16_t id, std::uint8_t instance)
{
    // The metadata read goes in a control frame, as the generic parameter tool's reads do.
    const link::Answer reply = link_.Control_Query(params::payload::VM(id, instance));
    return params::decodedOrCommError(link_, reply, params::answer::parameterMeta);
}

void KelvixRemoteEngine::bootloaderStart(const QString& hexPath)
{
    if (!components_.firmware)
        notAvailable("the firmware update");
    components_.firmware->startRemote(hexPath);
}

FirmwareUpdateStatus KelvixRemoteEngine::bootloaderStatus()
{
    FirmwareUpdateStatus status;
    // A missing firmware component gives a default status instead of throwing, unlike
    // bootloaderStart.
    if (!components_.firmware)
        return status;
    using Outcome = maintenance::FirmwareUpdateStatus;
    switch (components_.firmware->remoteStatus()) {
    case Outcome::Idle: status.state = FirmwareUpdateState::Idle; break;
    case Outcome::Running: status.state = FirmwareUpdateState::Running; break;
    case Outcome::Successful: status.state = FirmwareUpdateState::Successful; break;
    case Outcome::Error: status.state = FirmwareUpdateState::Error; break;
    }
    // Without the progress bar, progress and progressMaximum keep their default values.
    if (bootloaderProgress_) {
        status.progress = bootloaderProgress_->value();
        status.progressMaximum = bootloaderProgress_->maximum();
    }
    // The error text is read whatever the state is.
    status.errorText = components_.firmware->remoteErrorText();
    return status;
}

}  // namespace kelvix::remote
