#pragma once
// Configuration files and settings dumps: INI export and import (through the binding walk's
// INI modes), the creation of a settings-dump file (the walk's dump mode) and the sending of
// one dump line to the device. The buttons go through the file dialogs of the window model;
// the remote protocol calls the path entry points, which show nothing and report the outcome.

#include "binding/BindingEngine.h"
#include "params/SettingsDump.h"
#include "ui/model/WindowModel.h"

#include <QString>

namespace kelvix::link {
class Link;
}

namespace kelvix::maintenance {

// The outcome of a file operation: done, or the text that says why not.
struct [[nodiscard]] FileResult {
    bool ok = true;
    QString error;

    static FileResult done() { return {}; }
    static FileResult failed(QString text) { return {false, std::move(text)}; }
};

class ConfigFiles {
public:
    ConfigFiles(ui::WindowModel& window, params::BindingEngine& binding, link::Link& link);

    // Buttons: a file dialog, then the operation; a failure is shown in a message box.
    void ImportIniConfig();
    void ExportIniConfig();
    void CreateFile_zopar();

    // Without a dialog (remote commands): the walk on that file, and what came of it.
    FileResult importIni(const QString& path);
    FileResult exportIni(const QString& path);
    FileResult createDumpFile(const QString& path);

    // One dump line appended to zoparData; the walk's dump mode calls it per entered value.
    void CreateFile_zopar_AddPar(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value);
    // The line's CRC for the firmware that the Monitor tab shows; a version or build number
    // that cannot be converted is reported and counts as 0.
    std::uint32_t CalcDownloadSettingsCRC(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value);
    const QString& zoparData() const { return zoparData_; }

    // "?SD" with the text of the send box; true when the request failed (CommError has run).
    bool Send_zopar_FileString();

    // The path the current or last import or export works on.
    const QString& ini_path() const { return ini_path_; }

private:
    FileResult runIniWalk(const QString& path, params::WalkMode mode);
    // Version (hundredths) and build number from the Monitor tab; a text that cannot be
    // converted is reported and counts as 0.
    params::DumpFirmware shownFirmware();

    ui::WindowModel& window_;
    params::BindingEngine& binding_;
    link::Link& link_;
    // The firmware version and build number rows, as shown.
    const int version_;
    const int build_;
    ui::Element& sendBox_;
    QString ini_path_;
    QString zoparData_;
};

}  // namespace kelvix::maintenance
