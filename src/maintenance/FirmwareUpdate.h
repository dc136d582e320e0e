#pragma once
// The firmware update: a step machine that the main cycle advances (BootloaderRun, up to ten
// steps per cycle). It activates the device's bootloader, has it clear its update memory,
// streams the firmware file's lines ten to a "?BS" frame, waits for the device to verify
// them and sends the boot command. The file is never interpreted: what the device finds
// wrong comes back as error bits in its flag word.
//
//            Update pressed (updateRequested_)
//                 |
//                 v
//   +-------> [OpenFile] --file cannot be opened, or a line cannot be sent--> error (stays)
//   |             | file opened and checked, line feeds counted (progress maximum, marquee, Running)
//   |             v
//   |       [Activate]          "?BC" 1 ------------------------- failed --> error, OpenFile
//   |             v
//   |       [WaitActive]        "?BC" 0 until bit 0, then "?BC" 2 (Long timeout) -- failed/error bits --> OpenFile
//   |             v
//   |       [WaitCleared]       "?BC" 0 until bit 1 (timer 1 ms, continuous) -- failed/error bits --> OpenFile
//   |             v
//   |       [Download]          one "?BS" frame per step, until the file ends -- failed/error bits --> OpenFile
//   |             v             (text shorter than 4 characters: nothing sent)
//   |       [WaitVerified]      "?BC" 0 until bit 2, then "?BC" 4 -- failed/error bits --> OpenFile
//   |             | boot answered: "Rebooting...", Successful
//   +-------------+
//
// Every error clears the update request, so the procedure ends in OpenFile; a new "Update"
// starts again by opening the file. However the update ends, the main cycle goes back to the
// interval it had when the update started (the download runs it at 1 ms); only when the link
// has dropped is the interval left to the link's failure handling. The remote command set (started later by a remote
// client) reads the outcome through remoteStatus(), remoteErrorText() and progressPercent(),
// and starts an update with startRemote(), which switches the message boxes off for good.

#include "maintenance/FirmwareSource.h"

#include "link/Link.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelvix::maintenance {

// The outcome of the last update as the remote command set reports it.
enum class FirmwareUpdateStatus : std::uint8_t { Idle, Running, Successful, Error };

// The member name the remote command set reports ("Idle", "Running", "Successful", "Error").
QString statusName(FirmwareUpdateStatus status);

// Bits of the device's bootloader flag word.
namespace bootflags {
inline constexpr std::uint32_t Active = 0x1;
inline constexpr std::uint32_t MemoryCleared = 0x2;
inline constexpr std::uint32_t Verified = 0x4;
}  // namespace bootflags

// The message that the flag word's error bits select, or nothing when it carries no error.
std::optional<QString> bootloaderErrorMessage(std::uint32_t flags);

struct FirmwareUpdateSettings {
    QString programDirectory;    // the program's start-up directory
    QString developerDirectory;  // searched last for "*Y.hex"; empty: not searched
};

class FirmwareUpdate {
public:
    enum class Step : std::uint8_t { OpenFile, Activate, WaitActive, WaitCleared, Download, WaitVerified };

    // `updateRequested` is the update's action flag (set by "Update" and the remote start).
    FirmwareUpdate(ui::WindowModel& window, link::Link& link, ui::PeriodicTimer& timer_com, bool& updateRequested,
                   FirmwareUpdateSettings settings);

    // Start-up: fills in a default firmware path.
    void BootloaderPresetHexFile();
    // "Browse".
    void LoadHexFile();
    // Once per main cycle while the service or the bootloader link is up.
    void BootloaderRun();
    void BootloaderExec();

    // --- the remote command set ---
    // Writes the path, switches the message boxes off (for the rest of the run) and requests
    // the update; the next main cycle starts it. The status reads Running at 0 % from here on,
    // so a client never takes the outcome of an earlier update for this one.
    void startRemote(const QString& path);
    FirmwareUpdateStatus remoteStatus() const { return remoteStatus_; }
    // The full text of the last error (as its message box shows it); kept when a new update starts.
    const QString& remoteErrorText() const { return remoteErrorText_; }
    // Download progress: value x 100 / maximum of the progress bar.
    int progressPercent() const;

    Step step() const { return step_; }
    bool showsMessageBoxes() const { return showMessageBoxes_; }

private:
    // The flag word, or nothing after a failed query or a garbled answer (the error state is
    // entered and the link torn down). All 32 bits are flags: none of them marks a failure.
    std::optional<std::uint32_t> BootloaderControl(std::uint32_t CMD);
    bool BootloaderCheckAndOutputErrors(std::uint32_t flags);
    void BootloaderErrorGeneral(const QString& text);
    void BootloaderErrorSetState();
    void FindHexFileInNonDefaultLocation();
    bool presetFrom(const QString& directory, const QString& pattern);
    void setPath(const QString& path);
    // Sends "?BC" with `code`; on failure reports `comError` and ends the procedure.
    bool command(std::uint32_t code, const char* comError);
    // Polls the status: true when `bit` is set; a failed poll (reported as `comError`) or error
    // bits end the procedure.
    bool pollFor(std::uint32_t bit, const char* comError);
    void openStep();
    void downloadStep();
    void succeed();
    void showError(const QString& text);
    void restoreInterval();

    ui::WindowModel& window_;
    link::Link& link_;
    ui::PeriodicTimer& timer_com_;
    bool& updateRequested_;
    FirmwareUpdateSettings settings_;

    ui::Element& path_;
    ui::Element& update_;
    ui::Element& progress_;
    ui::Element& label_;

    bool showMessageBoxes_ = true;
    FirmwareUpdateStatus remoteStatus_ = FirmwareUpdateStatus::Idle;
    QString remoteErrorText_;
    QString dialogInitialDirectory_;
    Step step_ = Step::OpenFile;
    int normalInterval_ = -1;  // the cycle's interval when the update started (-1: none yet)
    FirmwareSource source_;
    FirmwareFramer framer_{source_};
    std::string transmit_;  // one "?BS" payload: command, length field, record text
};

}  // namespace kelvix::maintenance
