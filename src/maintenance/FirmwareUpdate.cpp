/*
 * Runs a firmware update through the device's bootloader as a step machine that BootloaderRun
 * advances up to ten times per cycle while updateRequested_ is set. The file is opened, locked and
 * checked whole; then "?BC" commands activate the bootloader and clear its memory, each awaited by
 * polling the status flags. "?BS" frames from the framer carry the record text, and once the
 * device reports the memory verified, a boot command ends the run. Every communication failure or
 * device error bit goes through BootloaderErrorSetState, which clears the request, closes the
 * file, restores the timer interval and leaves the machine at OpenFile. remoteStatus_ and
 * remoteErrorText_ keep the outcome for remote queries.
 */
#include "maintenance/FirmwareUpdate.h"

#include "link/HexCodec.h"
#include "params/AnswerDecoders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace kelvix::maintenance {

namespace {

// The device's error bits in the order they are looked at; the first one set is reported.
struct ErrorBit {
    std::uint32_t bit;
    const char* message;
};
// Scanned in this order, so the first listed set bit wins: flags 0x18 report the CRC error, and
// the unspecified error, listed last, is reported only when none of the others is set.
constexpr ErrorBit kErrorBits[] = {
    {0x10, "CRC error detected in the downloaded file.\nPlease 'Reset TEC' and try again."},
    {0x20,
     "The Firmware Identification String does not match. The downloaded firmware is not intended for this "
     "device.\nPlease 'Reset TEC'."},
    {0x40, "This firmware is not made for this firmware branch.\nPlease 'Reset TEC'."},
    {0x80, "The firmware is too old for this device.\nPlease 'Reset TEC'."},
    {0x100, "AES decryption failure.\nThe code was encrypted with an different key.\nPlease 'Reset TEC'."},
    {0x200,
     "This firmware is too new for the currently installed firmware version.\nPlease check the Software Release "
     "Notes. An intermediate firmware might be needed.\nPlease 'Reset TEC'."},
    {0x400,
     "Unencrypted firmware file detected.\nIt is not possible to install this firmware anymore. Please contact the "
     "manufacturer.\nPlease 'Reset TEC'."},
    {0x800,
     "Feature Firmware Update Limit reached. The downloaded file contains a too old firmware.\nPlease 'Reset TEC'."},
    {0x1000,
     "Feature Firmware Update Limit reached. The downloaded file contains a too new firmware.\nPlease 'Reset TEC'."},
    {0x8, "Unspecified error"},
};

const QString kSuccessText = QStringLiteral(
    "New firmware successfully downloaded and verified.\nThe device is now decrypting and installing the new "
    "firmware.\nIt will automatically reboot after this. The communication is now interrupted.\nThis takes up to "
    "60s.\n\n!!! DO NOT INTERRUPT POWER !!!");

// Command codes of "?BC".
constexpr std::uint32_t kReadStatus = 0;
constexpr std::uint32_t kActivate = 1;
constexpr std::uint32_t kClearMemory = 2;
constexpr std::uint32_t kBoot = 4;

// Each cycle runs up to ten steps, so during the download up to ten frames go out per timer tick.
constexpr int kRoundsPerCycle = 10;
constexpr std::size_t kLengthField = 8;
constexpr std::size_t kHeader = 3 + kLengthField;  // "?BS" and the length
// Frames with less text than this are skipped in downloadStep, unless they carry the rest of a
// long line.
constexpr std::size_t kMinimumRecordText = 4;

// The first entry of `directory` that matches `pattern`, in the order of the listing.
QString firstMatch(const QString& directory, const QString& pattern)
{
    // The listing is unsorted, so when several files match, the one taken depends on the order the
    // directory yields.
    const QStringList files = QDir(directory).entryList({pattern}, QDir::Files, QDir::Unsorted);
    return files.isEmpty() ? QString() : QDir(directory).absoluteFilePath(files.front());
}

}  // namespace

QString statusName(FirmwareUpdateStatus status)
{
    switch (status) {
    case FirmwareUpdateStatus::Idle: return QStringLiteral("Idle");
    case FirmwareUpdateStatus::Running: return QStringLiteral("Running");
    case FirmwareUpdateStatus::Successful: return QStringLiteral("Successful");
    case FirmwareUpdateStatus::Error: return QStringLiteral("Error");
    }
    return {};
}

std::optional<QString> bootloaderErrorMessage(std::uint32_t flags)
{
    // Bits outside the table, such as 0x1, 0x2 or 0x4, and a word of 0 give no message, which
    // counts as no error.
    for (const ErrorBit& e : kErrorBits) {
        if (flags & e.bit)
            return QString::fromLatin1(e.message);
    }
    return std::nullopt;
}

FirmwareUpdate::FirmwareUpdate(ui::WindowModel& window, link::Link& link, ui::PeriodicTimer& timer_com,
                               bool& updateRequested, FirmwareUpdateSettings settings)
    : window_(window),
      link_(link),
      timer_com_(timer_com),
      updateRequested_(updateRequested),
      settings_(std::move(settings)),
      path_(window["textBox_BootloaderPath"]),
      update_(window["button_UpdateDevice"]),
      progress_(window["progressBar_Bootloader"]),
      label_(window["label_BootloaderStatus"])
{
    transmit_.reserve(kHeader + kMaxRecordText);
}

// --- the file path -----------------------------------------------------------------------

void FirmwareUpdate::setPath(const QString& path)
{
    path_.setText(path);
    update_.setEnabled(true);
}

bool FirmwareUpdate::presetFrom(const QString& directory, const QString& pattern)
{
    dialogInitialDirectory_ = directory;
    const QString file = firstMatch(directory, pattern);
    if (file.isEmpty())
        return false;
    setPath(file);
    return true;
}

void FirmwareUpdate::BootloaderPresetHexFile()
{
    const QString programDir = settings_.programDirectory;
    if (programDir.isEmpty())
        return;
    QDir parent(programDir);
    // First choice is a folder named Additionals in the program directory's parent. Without that
    // folder, or without a hex file in it, the other locations are tried.
    if (parent.cdUp()) {
        const QStringList additionals =
            parent.entryList({QStringLiteral("Additionals")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        if (!additionals.isEmpty() && presetFrom(parent.absoluteFilePath(additionals.front()), "*.hex"))
            return;
    }
    FindHexFileInNonDefaultLocation();
}

void FirmwareUpdate::FindHexFileInNonDefaultLocation()
{
    // Any .hex file in the program directory comes before a file ending in Y.hex in the developer
    // directory, which is looked at only if it exists as a directory.
    if (presetFrom(settings_.programDirectory, "*.hex"))
        return;
    const QString developer = settings_.developerDirectory;
    if (!developer.isEmpty() && QFileInfo(developer).isDir())
        presetFrom(developer, "*Y.hex");
}

void FirmwareUpdate::LoadHexFile()
{
    ui::FileDialogRequest request;
    request.dialogName = QStringLiteral("openFileDialog_hex");
    request.filter = QStringLiteral("hex file (*.hex)|*.hex");
    request.defaultName = QStringLiteral("Firmware");
    request.initialDirectory = dialogInitialDirectory_;
    const std::optional<QString> chosen = window_.fileDialog(request);
    if (!chosen)
        return;
    setPath(*chosen);
    dialogInitialDirectory_.clear();  // the dialog reopens where the user left it
}

// --- the step machine --------------------------------------------------------------------

void FirmwareUpdate::startRemote(const QString& path)
{
    // A remote start only sets the path and the request: the file is opened by the OpenFile step
    // on a later cycle, and errors are kept in remoteErrorText_ rather than shown.
    path_.setText(path);
    showMessageBoxes_ = false;
    if (!updateRequested_) {
        // An update that runs already keeps its progress; a new one reads Running at 0 %
        // until it has ended, also while the link is down and no step has run yet.
        progress_.setValue(0);
        remoteStatus_ = FirmwareUpdateStatus::Running;
    }
    updateRequested_ = true;
}

int FirmwareUpdate::progressPercent() const
{
    const int maximum = progress_.maximum();
    if (maximum <= 0)
        return 0;
    // Widened to 64 bits so the product with 100 cannot overflow. For example, 37 of 120 lines
    // gives 3700 / 120 = 30 %.
    return static_cast<int>(static_cast<std::int64_t>(progress_.value()) * 100 / maximum);
}

void FirmwareUpdate::BootloaderRun()
{
    // updateRequested_ is checked each round, so a success or an error in one round stops the rest
    // of the cycle.
    for (int round = 0; round < kRoundsPerCycle; ++round) {
        if (updateRequested_)
            BootloaderExec();
    }
    if (!updateRequested_)
        label_.setText(QStringLiteral("Idle"));
}

void FirmwareUpdate::BootloaderExec()
{
    switch (step_) {
    case Step::OpenFile: openStep(); break;
    case Step::Activate:
        label_.setText(QStringLiteral("Activate bootloader..."));
        step_ = command(kActivate, "Com error during activation.") ? Step::WaitActive : Step::OpenFile;
        break;
    case Step::WaitActive:
        if (pollFor(bootflags::Active, "Com error during waiting for activation.")) {
            label_.setText(QStringLiteral("Clearing update memory..."));
            // Only the clear-memory command is sent with the long timeout; the normal one is set
            // back right after, whatever the outcome.
            link_.CommSetTimeout(link::STimeout::Long);
            step_ = command(kClearMemory, "Com error during clear memory.") ? Step::WaitCleared : Step::OpenFile;
            link_.CommSetTimeout(link::STimeout::Normal);
        }
        break;
    case Step::WaitCleared:
        if (pollFor(bootflags::MemoryCleared, "Com error during clear memory.")) {
            timer_com_.setInterval(1);
            label_.setText(QStringLiteral("Downloading hex file..."));
            progress_.setMarquee(false);
            step_ = Step::Download;
        }
        break;
    case Step::Download: downloadStep(); break;
    case Step::WaitVerified:
        if (pollFor(bootflags::Verified, "Com error during checking the update memory.") &&
            command(kBoot, "Com error during send boot command"))
            succeed();
        break;
    }
}

bool FirmwareUpdate::command(std::uint32_t code, const char* comError)
{
    if (BootloaderControl(code))
        return true;
    step_ = Step::OpenFile;
    BootloaderErrorGeneral(QString::fromLatin1(comError));
    return false;
}

bool FirmwareUpdate::pollFor(std::uint32_t bit, const char* comError)
{
    // Error bits are looked at before the awaited bit; either failure ends the procedure.
    const std::optional<std::uint32_t> flags = BootloaderControl(kReadStatus);
    // BootloaderControl has already set the error state and run CommError; this call adds the
    // step's own text.
    if (!flags) {
        step_ = Step::OpenFile;
        BootloaderErrorGeneral(QString::fromLatin1(comError));
        return false;
    }
    if (BootloaderCheckAndOutputErrors(*flags)) {
        step_ = Step::OpenFile;
        return false;
    }
    // False means either still waiting or failed. Callers tell the two apart only through step_,
    // which a failure has set to OpenFile, and updateRequested_, which a failure has cleared.
    return (*flags & bit) != 0;
}

void FirmwareUpdate::openStep()
{
    // Saved before the download changes the interval, so success or failure can put it back
    // afterwards.
    normalInterval_ = timer_com_.interval();
    if (!source_.fopen(path_.text())) {
        QString text = QStringLiteral("Cannot open the chosen file.");
        const std::optional<link::FileRefusal>& refusal = source_.refusal();
        // A missing file gets only the general text; any other refusal adds its own reason.
        if (refusal && refusal->kind != link::FileRefusal::Kind::Missing)
            text += QLatin1Char('\n') + refusal->text;
        BootloaderErrorGeneral(text);
        return;
    }
    // The whole file is checked before the device hears of the update.
    const FirmwareFileCheck check = source_.check();
    if (!check.ok()) {
        BootloaderErrorGeneral(check.problem());
        return;
    }
    // The check counted line feeds as it read, so the progress range needs no second pass. The
    // source is then rewound, and the framer's carried piece and continuation flag are cleared for
    // this run.
    const std::uint32_t lines = check.lineFeeds();
    source_.fseek(0);
    framer_.reset();
    // The bar counts lines; a file with more than INT_MAX line feeds cannot exist below the 4 GB we read.
    progress_.setRange(0, static_cast<int>(std::min<std::uint32_t>(lines, INT_MAX)));
    progress_.setValue(0);
    progress_.setMarquee(true);
    remoteStatus_ = FirmwareUpdateStatus::Running;
    step_ = Step::Activate;
}

void FirmwareUpdate::downloadStep()
{
    // With neither carried text nor unread bytes left, the file is closed and the machine moves on
    // to polling for the verified bit.
    if (framer_.finished()) {
        source_.fclose();
        label_.setText(QStringLiteral("Verify downloaded application..."));
        progress_.setMarquee(true);
        step_ = Step::WaitVerified;
        return;
    }
    const FirmwareFramer::Frame frame = framer_.next();
    // Progress counts lines ended in this frame, so a line split over several frames counts once,
    // in the frame where it ends.
    if (frame.completedLines > 0)
        progress_.setValue(progress_.value() + frame.completedLines);
    // Too little text for a record (a trailing empty line) is not sent; the rest of a long
    // line that began in an earlier frame always is.
    if (frame.text.size() < kMinimumRecordText && !(frame.continuesLine && !frame.text.empty()))
        return;
    // Only frames that pass the size rule reach this point: an empty frame from a trailing empty
    // line never does, while a continuation "AB" does.
    transmit_.assign("?BS");
    link::AddUlHex(transmit_, static_cast<std::uint32_t>(frame.text.size()));
    transmit_ += frame.text;
    const link::Answer answer = link_.BL_Query(transmit_);
    // A reply that cannot be read as a value is handled like no reply, but the message says which
    // of the two happened.
    const std::optional<std::int32_t> flags = answer ? params::answer::value(*answer) : std::nullopt;
    if (!flags) {
        link_.CommError();
        BootloaderErrorGeneral(answer
                                   ? QStringLiteral("Unreadable answer of the device during downloading the hex file.")
                                   : QStringLiteral("Communication Timeout during downloading the hex file."));
        step_ = Step::OpenFile;
        return;
    }
    // Even an accepted frame is checked for error bits; if one is set, the run stops and the next
    // request starts at OpenFile.
    if (BootloaderCheckAndOutputErrors(static_cast<std::uint32_t>(*flags)))
        step_ = Step::OpenFile;
}

void FirmwareUpdate::succeed()
{
    restoreInterval();
    updateRequested_ = false;
    progress_.setValue(progress_.maximum());
    progress_.setMarquee(false);
    if (showMessageBoxes_)
        window_.messageBox(kSuccessText, QStringLiteral("Bootloader"), ui::Buttons::OK, ui::Icon::Information);
    label_.setText(QStringLiteral("Rebooting..."));
    remoteStatus_ = FirmwareUpdateStatus::Successful;
    // The machine rests at OpenFile, so a new request reads and checks the file from the start.
    step_ = Step::OpenFile;
}

// A normalInterval_ below 0 means no interval was saved, and then the interval is left alone.
void FirmwareUpdate::restoreInterval()
{
    // With the link down, its failure handling has set the interval of the reconnection.
    if (normalInterval_ >= 0 && link_.state().linkOpen)
        timer_com_.setInterval(normalInterval_);
}

std::optional<std::uint32_t> FirmwareUpdate::BootloaderControl(std::uint32_t CMD)
{
    std::string payload = "?BC";
    link::AddUlHex(payload, CMD);
    const link::Answer answer = link_.BL_Query(payload);
    const std::optional<std::int32_t> flags = answer ? params::answer::value(*answer) : std::nullopt;
    if (!flags) {
        BootloaderErrorSetState();
        link_.CommError();
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*flags);
}

bool FirmwareUpdate::BootloaderCheckAndOutputErrors(std::uint32_t word)
{
    const std::optional<QString> message = bootloaderErrorMessage(word);
    if (!message)
        return false;
    // The text ends with the whole flag word in upper-case hex, for example "Flags: 0x18".
    remoteErrorText_ = QStringLiteral("Firmware Update Error:\n") + *message + QStringLiteral("\nFlags: 0x") +
                       QString::number(word, 16).toUpper();
    showError(remoteErrorText_);
    BootloaderErrorSetState();
    return true;
}

void FirmwareUpdate::BootloaderErrorGeneral(const QString& text)
{
    BootloaderErrorSetState();
    remoteErrorText_ = QStringLiteral("Firmware Update Error\n") + text;
    showError(remoteErrorText_);
}

void FirmwareUpdate::showError(const QString& text)
{
    if (showMessageBoxes_)
        window_.messageBox(text, QStringLiteral("Bootloader Error"), ui::Buttons::OK, ui::Icon::Error);
}

void FirmwareUpdate::BootloaderErrorSetState()
{
    restoreInterval();
    updateRequested_ = false;
    progress_.setValue(0);
    progress_.setMarquee(false);
    remoteStatus_ = FirmwareUpdateStatus::Error;
    // Closed so that the next OpenFile step reopens and relocks the file.
    if (source_.isOpen())
        source_.fclose();
}

}  // namespace kelvix::maintenance
