/*
 * Carries out configuration-file work for the buttons and for remote commands. A button asks the
 * window model for a path and shows a failed FileResult in a message box, while importIni,
 * exportIni and createDumpFile take a path and only report the outcome. INI import and export lend
 * a local file store to the binding engine for one PAR_Config walk, and the dump lends it a sink
 * that appends one line per value to zoparData_. A walk already running refuses both. Dump lines
 * and their CRC use the firmware version and build shown on the Monitor tab, and
 * Send_zopar_FileString sends one line back for the device's verdict.
 */
#include "maintenance/ConfigFiles.h"

#include "link/Link.h"
#include "params/AnswerDecoders.h"
#include "params/FileSave.h"
#include "params/IniFileStore.h"
#include "params/Payloads.h"

#include <cmath>

namespace kelvix::maintenance {
namespace {

// A chosen path shorter than this, such as an empty one or a single character, is treated like a
// cancelled dialog.
constexpr qsizetype kMinPathLength = 2;

const QString kIniFilter = QStringLiteral("config file (*.ini)|*.ini");
const QString kIniName = QStringLiteral("Configuration file");
const QString kSendCaption = QStringLiteral("Send zopar String");

ui::FileDialogRequest fileRequest(bool save, const QString& name, const QString& filter, const QString& defaultName,
                                  const QString& defaultExtension = {})
{
    ui::FileDialogRequest r;
    r.save = save;
    r.dialogName = name;
    r.filter = filter;
    r.defaultName = defaultName;
    r.defaultExtension = defaultExtension;
    return r;
}

}  // namespace

ConfigFiles::ConfigFiles(ui::WindowModel& window, params::BindingEngine& binding, link::Link& link)
    : window_(window),
      binding_(binding),
      link_(link),
      version_(params::ParameterModel::seqOf("label_uc_Version")),
      build_(params::ParameterModel::seqOf("label_uc_BuildNumber")),
      sendBox_(window["textBox_Send_zopar_FileString"])
{
}

// ---- INI -----------------------------------------------------------------------------------

void ConfigFiles::ImportIniConfig()
{
    const auto path = window_.fileDialog(fileRequest(false, "openFileDialog_Ini", kIniFilter, kIniName));
    if (!path || path->size() < kMinPathLength)
        return;
    const FileResult result = importIni(*path);
    if (!result.ok)
        window_.messageBox(result.error, QStringLiteral("Import Config"), ui::Buttons::OK, ui::Icon::Error);
}

void ConfigFiles::ExportIniConfig()
{
    const auto path = window_.fileDialog(fileRequest(true, "saveFileDialog_Ini", kIniFilter, kIniName, "ini"));
    if (!path || path->size() < kMinPathLength)
        return;
    const FileResult result = exportIni(*path);
    if (!result.ok)
        window_.messageBox(result.error, QStringLiteral("Export Config"), ui::Buttons::OK, ui::Icon::Error);
}

FileResult ConfigFiles::importIni(const QString& path)
{
    return runIniWalk(path, params::WalkMode::IniImport);
}

FileResult ConfigFiles::exportIni(const QString& path)
{
    return runIniWalk(path, params::WalkMode::IniExport);
}

// Both directions share one walk: the mode decides whether the store is opened for export or
// import and whether it is saved afterwards. ini_path_ is set before the file is opened, so it
// names the last attempted file even when opening fails.
FileResult ConfigFiles::runIniWalk(const QString& path, params::WalkMode mode)
{
    const bool exporting = mode == params::WalkMode::IniExport;
    // While a walk runs, the engine is not lent the store, and the caller gets a busy text
    // instead.
    if (binding_.walking())
        return FileResult::failed(QStringLiteral("The configuration is busy; try again."));
    ini_path_ = path;
    params::IniFileStore store;
    if (!store.open(path, exporting ? params::IniFileStore::Purpose::Export : params::IniFileStore::Purpose::Import))
        return FileResult::failed(store.error());
    // The store lives on this stack frame, so the engine holds it for this one walk only and is
    // given null right after, before the store is destroyed.
    binding_.setIniStore(&store);
    binding_.PAR_Config(mode);
    binding_.setIniStore(nullptr);
    if (!exporting)
        return FileResult::done();
    if (!store.save())
        return FileResult::failed(store.error());
    // The file has been written, yet keys the store refused still count as a failure; their names,
    // one per line, form the error text.
    if (!store.refused().isEmpty())
        return FileResult::failed(QStringLiteral("The file was saved without these keys:\n") +
                                  store.refused().join(QLatin1Char('\n')));
    return FileResult::done();
}

// ---- settings dumps ------------------------------------------------------------------------

void ConfigFiles::CreateFile_zopar()
{
    const auto path = window_.fileDialog(
        fileRequest(true, "saveFileDialog_zopar", "config file (*.zopar)|*.zopar", "Settings Dump File", "zopar"));
    if (!path)
        return;
    const FileResult result = createDumpFile(*path);
    if (!result.ok)
        window_.messageBox(result.error, QStringLiteral("Create zopar File"), ui::Buttons::OK, ui::Icon::Error);
}

FileResult ConfigFiles::createDumpFile(const QString& path)
{
    if (binding_.walking())
        return FileResult::failed(QStringLiteral("The configuration is busy; try again."));
    // Cleared first, so a second dump holds only its own lines.
    zoparData_.clear();
    binding_.setZoparSink(
        [this](std::uint32_t id, std::uint8_t inst, std::uint32_t value) { CreateFile_zopar_AddPar(id, inst, value); });
    // A walk in mode None runs before the dump walk, and the sink is removed afterwards so later
    // walks append nothing.
    binding_.PAR_Config(params::WalkMode::None);
    binding_.PAR_Config(params::WalkMode::Dump);
    binding_.setZoparSink({});

    // The text is stored as Latin-1 bytes; saveFile reports a failure as a non-empty text, which
    // is shown after the path.
    if (const QString error = params::saveFile(path, zoparData_.toLatin1()); !error.isEmpty())
        return FileResult::failed(QStringLiteral("The file cannot be written: %1 (%2)").arg(path, error));
    return FileResult::done();
}

void ConfigFiles::CreateFile_zopar_AddPar(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value)
{
    // Each line ends with CR LF, and the firmware figures are read afresh for every line.
    zoparData_ +=
        QString::fromStdString(params::dumpLine(ParID, Inst, Value, shownFirmware())) + QStringLiteral("\r\n");
}

std::uint32_t ConfigFiles::CalcDownloadSettingsCRC(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value)
{
    return params::CalcDownloadSettingsCRC(ParID, Inst, Value, shownFirmware());
}

params::DumpFirmware ConfigFiles::shownFirmware()
{
    params::DumpFirmware firmware;
    const QLocale& locale = binding_.numberFormat().locale();
    bool ok = true;
    const auto version = binding_.numberFormat().parseDouble(binding_.model()[version_].device.text);
    // A version text of 3.1 gives 310 hundredths. An unparsable text gives -1, which, like a
    // negative value or one beyond the 32-bit range, leaves the version unassigned and marks the
    // conversion as failed.
    const double hundredths = version ? std::nearbyint(*version * 100.0) : -1.0;  // halves to even
    if (hundredths >= 0.0 && hundredths <= 4294967295.0)
        firmware.version = static_cast<std::uint32_t>(hundredths);
    else
        ok = false;
    bool buildOk = false;
    const uint build = locale.toUInt(binding_.model()[build_].device.text.trimmed(), &buildOk);
    if (buildOk)
        firmware.build = build;
    else
        ok = false;
    // One message box covers either failure, and the firmware is returned all the same, so the
    // line or CRC is still made.
    if (!ok)
        window_.messageBox(QStringLiteral("Firmware or Build Version conversion error."),
                           QStringLiteral("Create zopar File"), ui::Buttons::OK, ui::Icon::Error);
    return firmware;
}

bool ConfigFiles::Send_zopar_FileString()
{
    const QString text = sendBox_.text();
    // A text longer than the dump-line limit is refused before anything is sent; this is not a
    // link failure, so it returns false.
    if (text.size() > static_cast<qsizetype>(params::kMaxSentDumpLine)) {
        window_.messageBox(QStringLiteral("String is too long!"), kSendCaption, ui::Buttons::OK, ui::Icon::Information);
        return false;
    }
    const QByteArray line = text.toLatin1();
    const link::Answer reply = link_.Control_Query(
        params::payload::SD(std::string_view(line.constData(), static_cast<std::size_t>(line.size()))));
    // Only a failed query returns true; every verdict shown, good or bad, returns false.
    if (!reply) {
        link_.CommError();
        return true;
    }
    const params::answer::DumpLineVerdict verdict = params::answer::dumpLineVerdict(*reply);
    if (verdict == params::answer::DumpLineVerdict::Accepted) {
        window_.messageBox(QStringLiteral("String accepted"), kSendCaption, ui::Buttons::OK, ui::Icon::Information);
    } else if (verdict == params::answer::DumpLineVerdict::CrcWrong) {
        window_.messageBox(QStringLiteral("CRC wrong: Possible causes:\n- The *.zopar File has been modified\n- The "
                                          "firmware version is not exactly the same as it was while the *.zopar file "
                                          "has been created\n- The *.zopar File was created for an other device."),
                           kSendCaption, ui::Buttons::OK, ui::Icon::Error);
    } else {
        window_.messageBox(QStringLiteral("Unknown feedback from microcontroller"), kSendCaption, ui::Buttons::OK,
                           ui::Icon::Error);
    }
    return false;
}

}  // namespace kelvix::maintenance
