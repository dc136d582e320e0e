// The firmware update end to end: the program's step machine against the simulated
// controller over TCP, from "Browse" and "Update" to the device's verdict, the reboot and the
// device coming back with its new firmware version.

#include "KelvixRig.h"
#include "support/FifoWithRescue.h"
#include "support/IntelHex.h"

#include "BootControl.h"
#include "ParameterIds.h"

#include <QFileInfo>

#include <fstream>

namespace kelvix::test {
namespace {

using maintenance::FirmwareUpdateStatus;
using namespace std::chrono_literals;

// Stands in for the window's dialogs: every message box and file dialog request is kept in order
// for the tests to inspect. Message boxes are answered with OK, and file dialogs with whatever
// `chosen` holds, which stays empty until a test sets it.
class RecordingDialogs final : public ui::DialogHost {
public:
    ui::DialogResult messageBox(const ui::MessageBoxRequest& request) override
    {
        boxes.push_back(request);
        return ui::DialogResult::OK;
    }
    std::optional<QString> fileDialog(const ui::FileDialogRequest& request) override
    {
        fileRequests.push_back(request);
        return chosen;
    }
    std::vector<ui::MessageBoxRequest> boxes;
    std::vector<ui::FileDialogRequest> fileRequests;
    std::optional<QString> chosen;
};

// Each test gets a fresh rig, dialog recorder and temporary files. SetUp finishes only once the
// program is connected to the simulated controller over TCP.
class FirmwareUpdate : public ::testing::Test {
protected:
    // The dialog host is set and the label subscription made before the rig starts, so no box and
    // no status text from the start-up is missed.
    void SetUp() override
    {
        rig.window.setDialogHost(&dialogs);
        // Every text change of the bootloader status label is recorded, repeats included; the
        // happy-path test collapses the repeats itself.
        rig.window.subscribe([this](const ui::Change& c) {
            if (c.prop == ui::Prop::Text && c.element->name() == QLatin1String("label_BootloaderStatus")) {
                steps.push_back(c.value.toString());
                if (c.value.toString() == QLatin1String("Rebooting..."))
                    intervalAtReboot = rig.kelvix->mainCycle().timer_com().interval();
            }
        });
        // The reset silence and the bootloader clear time make the reboot and the clearing step
        // last long enough to be seen across several cycles.
        rig.device.setResetSilence(300ms);
        rig.device.withBootloader([](sim::Bootloader& b) { b.setClearTime(100ms); });
        rig.start({"/IP", "@tcp", "/NoUSBDelay"});
        // An ASSERT in SetUp ends the test here, so no test body runs without a connection.
        ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
    }

    maintenance::FirmwareUpdate& fw() { return rig.kelvix->firmwareUpdate(); }
    // The Bootloader flag is what `update()` and the tests treat as "an update is in progress".
    bool updateRunning() const { return rig.kelvix->flags().button_Bootloader; }

    // "Browse" to the file, then "Update"; runs cycles until the procedure has ended.
    bool update(const std::string& path, std::chrono::milliseconds giveUp = 120s)
    {
        // The path is handed to the file dialog that "Browse" opens; "Update" then starts from
        // that chosen file.
        dialogs.chosen = QString::fromStdString(path);
        rig.kelvix->mainCycle().click("button_LoadHex");
        rig.kelvix->mainCycle().click("button_UpdateDevice");
        // If the flag is not set right after the click, the procedure never started and the caller
        // gets false without any cycles being run.
        if (!updateRunning())
            return false;
        // Returns false if the flag is still set after `giveUp`, which defaults to 120 seconds.
        return rig.cycleUntil([&] { return !updateRunning(); }, giveUp);
    }

    // Sends a text command to the simulated device's bootloader and returns its reply; the tests
    // expect "ok".
    std::string boot(const std::string& command) { return sim::executeBootCommand(rig.device, command); }
    sim::Bootloader::Report report()
    {
        sim::Bootloader::Report r;
        // The report is copied out inside `withBootloader`, so callers get a snapshot rather than
        // a live view.
        rig.device.withBootloader([&](sim::Bootloader& b) { r = b.report(); });
        return r;
    }
    std::vector<std::string> framesSeen()
    {
        std::vector<std::string> frames;
        // `rfind` from position 0 is a prefix test, so only the download frames beginning "?BS"
        // are kept.
        for (const std::string& r : rig.seen())
            if (r.rfind("?BS", 0) == 0)
                frames.push_back(r);
        return frames;
    }
    std::string lastBoxText() const
    {
        // An empty string stands for "no box was shown", which lets the callers compare it
        // directly.
        return dialogs.boxes.empty() ? std::string() : dialogs.boxes.back().text.toStdString();
    }
    std::string errorText() { return fw().remoteErrorText().toStdString(); }
    // "Reset TEC" after a refused update: the device keeps its error bits until it restarts.
    void resetTec() { rig.device.powerUp(sim::Clock::now()); }

    KelvixRig rig;
    RecordingDialogs dialogs;
    TempFiles files;
    QStringList steps;
    // Stays -1 unless the label reached "Rebooting..." during the test.
    int intervalAtReboot = -1;  // the cycle's interval when the label turned to "Rebooting..."
};

TEST_F(FirmwareUpdate, AMultiThousandLineFileEndsWithRebootingAndTheDeviceReturnsWithTheNewVersion)
{
    // 4000 data records plus the end record make the 4001 lines that the progress bar's maximum
    // and the frame count below rely on.
    const std::string path = files.write("Firmware.hex", intelHexFile(4000, "\r\n"));
    // Before a file has been chosen, Update cannot be pressed.
    EXPECT_FALSE(rig.window["button_UpdateDevice"].enabled());
    const int intervalBefore = rig.kelvix->mainCycle().timer_com().interval();
    ASSERT_TRUE(update(path));

    EXPECT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Successful);
    EXPECT_EQ(fw().progressPercent(), 100);
    EXPECT_EQ(rig.window["progressBar_Bootloader"].maximum(), 4001);
    EXPECT_FALSE(rig.window["progressBar_Bootloader"].marquee());
    const QStringList expectedSteps{"Activate bootloader...",
                                    "Clearing update memory...",
                                    "Downloading hex file...",
                                    "Verify downloaded application...",
                                    "Rebooting...",
                                    "Idle"};
    // The status label is set on many cycles, so consecutive duplicates are removed before the
    // sequence is compared.
    QStringList distinct;
    for (const QString& s : steps)
        if (distinct.isEmpty() || distinct.back() != s)
            distinct.push_back(s);
    // Texts shown before activation, such as an earlier "Idle", are cut off by starting the
    // comparison at "Activate bootloader...".
    EXPECT_EQ(distinct.mid(distinct.indexOf("Activate bootloader...")), expectedSteps);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Bootloader");
    EXPECT_EQ(dialogs.boxes[0].icon, ui::Icon::Information);
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith("New firmware successfully downloaded and verified.\n"));
    EXPECT_TRUE(dialogs.boxes[0].text.endsWith("\n\n!!! DO NOT INTERRUPT POWER !!!"));

    const std::vector<std::string> frames = framesSeen();
    // Ten lines to a frame gives ceil(4001 / 10) = 401 frames, the last frame holding one line.
    EXPECT_EQ(frames.size(), 401u);  // 4001 lines, ten to a frame
    for (const std::string& f : frames)
        EXPECT_LE(f.size(), 3u + 8 + maintenance::kMaxRecordText);
    EXPECT_EQ(frames.front().substr(0, 11), "?BS000001AE");  // ten records of 43 characters
    EXPECT_EQ(report().boots, 1);                            // the device took the boot command
    EXPECT_EQ(intervalAtReboot, intervalBefore);             // the 1 ms of the download ended with it

    // The device restarts with the new firmware and the program reconnects to it.
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected() && rig.window["label_uc_Version"].text() == "5.02"; }))
        << rig.status().toStdString() << " " << rig.window["label_uc_Version"].text().toStdString();
    // The device's version 502 is what the window shows as "5.02".
    EXPECT_EQ(rig.device.identity().version, 502);
    // One boot from power-up and one from the reboot after the update.
    EXPECT_EQ(rig.device.bootCount(), 2);
    EXPECT_EQ(rig.window["label_BootloaderStatus"].text(), "Idle");
}

TEST_F(FirmwareUpdate, EachErrorBitOfTheDeviceYieldsItsMessageAndEndsTheUpdate)
{
    struct Case {
        const char* command;
        // Going by the cases, the flag word is the error bit plus low bits that depend on the step
        // named in the command. Errors at "activate" or "clear" add 0x1, while "download" or no
        // step adds 0x3, so 0x80 at download gives 0x83.
        std::uint32_t flags;  // the whole flag word the device answers
        QString message;
    };
    // The last case sets 0x100, 0x10 and 0x8 together and expects the CRC text, so when several
    // error bits are set the CRC message is the one shown.
    const Case cases[] = {
        {"boot-error 0x10", 0x13, "CRC error detected in the downloaded file.\nPlease 'Reset TEC' and try again."},
        {"boot-error 0x20 activate", 0x21,
         "The Firmware Identification String does not match. The downloaded firmware is not intended for this "
         "device.\nPlease 'Reset TEC'."},
        {"boot-error 0x40 clear", 0x41, "This firmware is not made for this firmware branch.\nPlease 'Reset TEC'."},
        {"boot-error 0x80 download", 0x83, "The firmware is too old for this device.\nPlease 'Reset TEC'."},
        {"boot-error 0x100", 0x103,
         "AES decryption failure.\nThe code was encrypted with an different key.\nPlease 'Reset TEC'."},
        {"boot-error 0x200", 0x203,
         "This firmware is too new for the currently installed firmware version.\nPlease check the Software Release "
         "Notes. An intermediate firmware might be needed.\nPlease 'Reset TEC'."},
        {"boot-error 0x400", 0x403,
         "Unencrypted firmware file detected.\nIt is not possible to install this firmware anymore. Please contact "
         "the manufacturer.\nPlease 'Reset TEC'."},
        {"boot-error 0x800", 0x803,
         "Feature Firmware Update Limit reached. The downloaded file contains a too old firmware.\nPlease 'Reset "
         "TEC'."},
        {"boot-error 0x1000", 0x1003,
         "Feature Firmware Update Limit reached. The downloaded file contains a too new firmware.\nPlease 'Reset "
         "TEC'."},
        {"boot-error 0x8", 0xB, "Unspecified error"},
        {"boot-error 0x118 download", 0x11B,
         "CRC error detected in the downloaded file.\nPlease 'Reset TEC' and try again."},
    };
    // One file serves every case; only the device's error bit changes.
    const std::string path = files.write("f.hex", intelHexFile(30));
    const int intervalBefore = rig.kelvix->mainCycle().timer_com().interval();
    for (const Case& c : cases) {
        // Restarting the device clears the previous case's error bits before the next bit is set.
        resetTec();
        ASSERT_EQ(boot(c.command), "ok") << c.command;
        dialogs.boxes.clear();
        ASSERT_TRUE(update(path)) << c.command;
        // The flags are appended in upper-case hex without leading zeros, e.g. 0x11B gives "Flags:
        // 0x11B".
        const QString expected =
            "Firmware Update Error:\n" + c.message + "\nFlags: 0x" + QString::number(c.flags, 16).toUpper();
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.command;
        EXPECT_EQ(dialogs.boxes[0].text.toStdString(), expected.toStdString()) << c.command;
        EXPECT_EQ(dialogs.boxes[0].caption, "Bootloader Error");
        EXPECT_EQ(dialogs.boxes[0].icon, ui::Icon::Error);
        EXPECT_EQ(errorText(), expected.toStdString());
        EXPECT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Error);
        // After an error the procedure falls back to OpenFile, so a retry reads the file again.
        EXPECT_EQ(fw().step(), maintenance::FirmwareUpdate::Step::OpenFile);
        EXPECT_EQ(rig.window["progressBar_Bootloader"].value(), 0);
        EXPECT_TRUE(rig.connected()) << c.command << ": error bits do not drop the link";
        // The cycle is back at its interval from before the update, not stuck at 1 ms or 2000 ms.
        EXPECT_EQ(rig.kelvix->mainCycle().timer_com().interval(), intervalBefore) << c.command;
        EXPECT_FALSE(rig.device.resetting());
    }
}

// Bits above 12 of the flag word are no errors, bit 31 included: a flag word that reads as a
// negative number is still an answer, not a failed query.
TEST_F(FirmwareUpdate, HighFlagBitsAreNeitherErrorsNorCommunicationFailures)
{
    const std::string path = files.write("f.hex", intelHexFile(30));
    // 0x80000000 is bit 31 alone, and 0xFFFFE000 sets every bit from 13 up to 31, just above the
    // highest error bit 0x1000.
    for (const char* command : {"boot-error 0x80000000 clear", "boot-error 0xFFFFE000 download"}) {
        SCOPED_TRACE(command);
        resetTec();
        // The link is waited for again because `resetTec()` restarts the device.
        ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
        ASSERT_EQ(boot(command), "ok");
        dialogs.boxes.clear();
        // Boot counts are compared relative to this value, since earlier iterations of the loop
        // already booted the device.
        const int bootsBefore = report().boots;
        ASSERT_TRUE(update(path));
        EXPECT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Successful) << errorText();
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].caption, "Bootloader");
        EXPECT_EQ(report().boots, bootsBefore + 1) << "the device took the boot command";
    }
}

TEST_F(FirmwareUpdate, CrLfAndLfFilesProduceTheSameFrames)
{
    // Behind the 15th line, two blank lines (they send nothing but count as lines).
    const auto behindLine = [](const std::string& text, int n) {
        // Returns the offset just behind the n-th line feed, which is where the blank lines are
        // inserted.
        std::size_t pos = 0;
        for (int k = 0; k < n; ++k)
            pos = text.find('\n', pos) + 1;
        return pos;
    };
    std::string lf = intelHexFile(1234, "\n");
    lf.insert(behindLine(lf, 15), "\n\n");
    std::string crlf = intelHexFile(1234, "\r\n");
    crlf.insert(behindLine(crlf, 15), "\r\n\r\n");
    std::vector<std::vector<std::string>> runs;
    // The same content is run once with LF and once with CR LF line endings. The frames of both
    // runs are recorded for comparison, so the device's verdict itself does not matter.
    for (const std::string& content : {lf, crlf}) {
        // Clearing what was seen keeps the second run's frames apart from the first run's.
        rig.clearSeen();
        resetTec();
        ASSERT_EQ(boot("boot-error 0x8 verify"), "ok");  // no reboot between the runs
        ASSERT_TRUE(update(files.write("f.hex", content)));
        runs.push_back(framesSeen());
    }
    // 1235 records plus 2 blank lines make 1237 lines, and ten to a frame gives ceil(123.7) = 124
    // frames.
    EXPECT_EQ(runs[0].size(), 124u);
    EXPECT_TRUE(runs[0] == runs[1]);                     // (too long to print)
    EXPECT_EQ(runs[0][1].substr(0, 11), "?BS00000158");  // the second frame: eight records and two blank lines
    // The blank lines are not counted as records: only the 1234 data records and the end record
    // arrive.
    EXPECT_EQ(report().records, 1235u);                  // the device received every record whole
}

TEST_F(FirmwareUpdate, BadInputReachesTheDevicesVerdictWithNoFrameOverTheLimit)
{
    const std::string crc =
        "Firmware Update Error:\nCRC error detected in the downloaded file.\nPlease 'Reset TEC' "
        "and try again.\nFlags: 0x13";
    const std::string unspecified = "Firmware Update Error:\nUnspecified error\nFlags: 0xB";
    std::string badChecksum = intelHexFile(300);
    // The faulty record goes in behind the first line feed past offset 5000, so it sits among
    // valid records and the download reaches it.
    badChecksum.insert(badChecksum.find('\n', 5000) + 1, hexRecord(0x40, 0, {9, 8, 7}, true) + "\r\n");
    std::string longLine = intelHexFile(300);
    // The 5000-character line still reaches the device, yet no frame may exceed the record text
    // limit, as checked below.
    longLine.insert(longLine.find('\n', 2000) + 1, std::string(5000, 'A') + "\r\n");
    std::string noEnd = intelHexFile(300);
    // The end record and its CR LF (the extra 2 characters) are cut from the end of the file.
    noEnd.resize(noEnd.size() - endRecord().size() - 2);

    struct Case {
        const char* name;
        std::string content;
        std::string message;
    };
    const Case cases[] = {
        {"bad record checksum", badChecksum, crc},
        {"5000-character line", longLine, unspecified},
        {"no end record", noEnd, crc},
    };
    for (const Case& c : cases) {
        resetTec();
        dialogs.boxes.clear();
        ASSERT_TRUE(update(files.write("bad.hex", c.content))) << c.name;
        EXPECT_EQ(lastBoxText(), c.message) << c.name;
        // Every input, however malformed, is sent within the per-frame text limit.
        EXPECT_LE(report().longestText, maintenance::kMaxRecordText) << c.name;
        // The device did receive frames, so these verdicts come from the device and not from the
        // program.
        EXPECT_GT(report().frames, 0u) << c.name;
        EXPECT_TRUE(rig.connected()) << c.name;
    }
}

TEST_F(FirmwareUpdate, AFileNearTheSizeLimitStreamsUntilTheDeviceRefusesItAndALargerOneIsNotRead)
{
    // About 16 MB of records: blocks of 10,000 written while the next one stays within the limit.
    std::string block = intelHexFile(10000, "\r\n");
    // Each block has its end record removed, so the blocks chain into one long file with a single
    // end record appended last.
    block.resize(block.size() - endRecord().size() - 2);
    const std::string tail = endRecord() + "\r\n";
    const std::string path = files.write("huge.hex", "");
    int blocks = 0;
    {
        std::ofstream out(path, std::ios::binary);
        // A block is written only if the file with that block and the tail still fits within
        // `kMaxFirmwareFileSize`. The 64-bit cast matches the limit's width.
        while (static_cast<std::int64_t>((blocks + 1) * block.size() + tail.size()) <=
               maintenance::kMaxFirmwareFileSize) {
            out << block;
            ++blocks;
        }
        out << tail;
    }
    ASSERT_GT(QFileInfo(QString::fromStdString(path)).size(), 15 * 1000 * 1000);
    // Streaming roughly 16 MB needs a far longer give-up time than the default.
    ASSERT_TRUE(update(path, 600s));
    // The simulated update memory holds 1 MiB of data: the device stops the download there.
    EXPECT_EQ(lastBoxText(), "Firmware Update Error:\nUnspecified error\nFlags: 0xB");
    EXPECT_EQ(rig.window["progressBar_Bootloader"].value(), 0);
    // The maximum counts every data line of every block plus the one end record.
    EXPECT_EQ(rig.window["progressBar_Bootloader"].maximum(), blocks * 10000 + 1);
    // The device refused only after more than 1 MiB of data had arrived, so the download did
    // stream up to the device's limit.
    EXPECT_GT(report().dataBytes, 1u << 20);
    EXPECT_LE(report().longestText, maintenance::kMaxRecordText);
    EXPECT_TRUE(rig.connected());

    // One byte more than the limit (a sparse file: its size is all that is looked at).
    resetTec();
    rig.clearSeen();
    const std::string large = files.write("large.hex", "");
    // `QFile::resize` grows the empty file to one byte over the limit without writing any data.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(large), maintenance::kMaxFirmwareFileSize + 1));
    ASSERT_TRUE(update(large));
    EXPECT_EQ(lastBoxText().rfind("Firmware Update Error\nCannot open the chosen file.\nThe file is too large (", 0),
              0u)
        << lastBoxText();
    // No bootloader request at all was sent for the oversized file.
    EXPECT_EQ(rig.countSeen("?B"), 0);
}

TEST_F(FirmwareUpdate, AFileWithALineThatCannotBeSentIsRefusedBeforeTheDeviceHearsOfIt)
{
    // A line that carries a complete service frame behind a CR: sent as record text it would
    // set CH1's target object temperature to 100 degrees.
    const std::string injection = "X\r%000001PS000200140142C80000F50A\rX\n";
    std::string binary = intelHexFile(300);
    binary[7000] = '\x80';
    std::string nul = intelHexFile(300);
    nul.replace(3000, 40, std::string(40, '\0'));
    std::string frameStart = intelHexFile(50);
    frameStart[500] = '#';
    struct Case {
        const char* name;
        std::string content;
        std::string message;
    };
    const Case cases[] = {
        {"CR inside the line before a frame", injection,
         "Line 1 of the chosen file holds a carriage return inside the line (column 2)"},
        {"CR CR LF", intelHexFile(20, "\r\r\n"), "Line 1 of the chosen file holds a carriage return inside the line"},
        {"byte above ASCII", binary, "Line 156 of the chosen file holds the byte 0x80, which is not printable ASCII"},
        {"NUL bytes", nul, "Line 67 of the chosen file holds the byte 0x00, which is not printable ASCII"},
        {"control frame character", frameStart, "Line 12 of the chosen file holds the frame character '#'"},
        {"tab", ":1000\t0000\r\n", "Line 1 of the chosen file holds the byte 0x09"},
    };
    // The target temperature read here is compared at the end, to show that the injected service
    // frame never took effect.
    const std::optional<sim::Parameter> targetBefore = rig.device.parameter(sim::par::kTargetTemperature, 1);
    ASSERT_TRUE(targetBefore.has_value());
    const int intervalBefore = rig.kelvix->mainCycle().timer_com().interval();
    for (const Case& c : cases) {
        rig.clearSeen();
        dialogs.boxes.clear();
        ASSERT_TRUE(update(files.write("bad.hex", c.content))) << c.name;
        // A prefix test: the expected text starts the box, and more follows it.
        EXPECT_EQ(lastBoxText().rfind("Firmware Update Error\n" + c.message, 0), 0u) << c.name << ": " << lastBoxText();
        EXPECT_NE(lastBoxText().find("nothing was sent"), std::string::npos) << c.name;
        EXPECT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Error) << c.name;
        // The file is checked whole before any request goes out, so neither an activation nor a
        // download frame appears.
        EXPECT_EQ(rig.countSeen("?B"), 0) << c.name << ": the device heard nothing of the update";
        // No "PS" request reached the device, so the frame hidden in the injection case was never
        // sent.
        EXPECT_EQ(rig.countSeen("PS"), 0) << c.name;
        EXPECT_EQ(rig.kelvix->mainCycle().timer_com().interval(), intervalBefore) << c.name;
        EXPECT_TRUE(rig.connected()) << c.name;
    }
    EXPECT_EQ(rig.device.parameter(sim::par::kTargetTemperature, 1)->value, targetBefore->value);
}

TEST_F(FirmwareUpdate, OnlyRegularFilesAreOpened)
{
    // `created()` is checked first, because a FIFO that was not made would give the loop nothing
    // to test.
    FifoWithRescue fifo;
    ASSERT_TRUE(fifo.created());
    const int intervalBefore = rig.kelvix->mainCycle().timer_com().interval();
    // A FIFO, a directory and /dev/null are each refused by the regular-file check, and the
    // message names the refused path.
    for (const QString& path : {fifo.path(), files.root(), QStringLiteral("/dev/null")}) {
        rig.clearSeen();
        ASSERT_TRUE(update(path.toStdString())) << path.toStdString();
        EXPECT_EQ(lastBoxText(), "Firmware Update Error\nCannot open the chosen file.\nThis is not a regular file: " +
                                     path.toStdString());
        EXPECT_EQ(rig.countSeen("?B"), 0) << path.toStdString();
        EXPECT_EQ(rig.kelvix->mainCycle().timer_com().interval(), intervalBefore) << path.toStdString();
    }
}

TEST_F(FirmwareUpdate, AnEmptyFileIsJudgedByTheDeviceAndAMissingFileIsNotSentAtAll)
{
    const int intervalBefore = rig.kelvix->mainCycle().timer_com().interval();
    // An empty file still gets as far as the device, which answers with the CRC error and flag
    // word 0x13 without having received a single frame.
    ASSERT_TRUE(update(files.write("empty.hex", "")));
    EXPECT_EQ(rig.kelvix->mainCycle().timer_com().interval(), intervalBefore);
    EXPECT_TRUE(framesSeen().empty());
    EXPECT_EQ(lastBoxText(),
              "Firmware Update Error:\nCRC error detected in the downloaded file.\nPlease 'Reset TEC' and try "
              "again.\nFlags: 0x13");
    // With no lines in the file, the progress bar's maximum stays at 0.
    EXPECT_EQ(rig.window["progressBar_Bootloader"].maximum(), 0);

    rig.clearSeen();
    ASSERT_TRUE(update(files.path("missing.hex").toStdString()));
    EXPECT_EQ(lastBoxText(), "Firmware Update Error\nCannot open the chosen file.");
    EXPECT_EQ(errorText(), "Firmware Update Error\nCannot open the chosen file.");
    // A file that cannot be opened stops the procedure before activation, so no "?BC" request goes
    // out.
    EXPECT_EQ(rig.countSeen("?BC"), 0);
    // The failed start leaves the cycle at its interval (it does not spin at 1 ms).
    EXPECT_EQ(rig.kelvix->mainCycle().timer_com().interval(), intervalBefore);
}

TEST_F(FirmwareUpdate, ARemoteStartReadsRunningAtZeroPercentAtOnce)
{
    // A successful update first sets the status to Successful and the progress to 100, so the
    // reset below can be seen.
    ASSERT_TRUE(update(files.write("good.hex", intelHexFile(40))));
    ASSERT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Successful);
    ASSERT_EQ(fw().progressPercent(), 100);
    // Before the next cycle (and so also with the link down) the last outcome is gone.
    fw().startRemote(files.path("missing.hex"));
    EXPECT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Running);
    EXPECT_EQ(fw().progressPercent(), 0);
    // The missing file then ends the remote run with Error once cycles run.
    ASSERT_TRUE(rig.cycleUntil([&] { return !updateRunning(); }));
    EXPECT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Error);
}

TEST_F(FirmwareUpdate, ARemoteStartShowsNoMessageBoxesFromThenOn)
{
    const std::string good = files.write("good.hex", intelHexFile(100));
    // Before any update the remote status reads Idle.
    EXPECT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Idle);
    ASSERT_EQ(boot("boot-error 0x40"), "ok");
    // Starting remotely also fills in the path text box, as Browse would.
    fw().startRemote(QString::fromStdString(good));
    EXPECT_EQ(rig.window["textBox_BootloaderPath"].text().toStdString(), good);
    ASSERT_TRUE(rig.cycleUntil([&] { return !updateRunning(); }));
    EXPECT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Error);
    EXPECT_EQ(errorText().rfind("Firmware Update Error:\nThis firmware is not made", 0), 0u) << errorText();
    // A remote start keeps the device's error out of any message box; it is available only through
    // `errorText()`.
    EXPECT_TRUE(dialogs.boxes.empty());

    // A later local update keeps the boxes off; its error text replaces the last one.
    ASSERT_TRUE(update(files.path("missing.hex").toStdString()));
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(errorText(), "Firmware Update Error\nCannot open the chosen file.");
    resetTec();
    ASSERT_TRUE(update(good));
    EXPECT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Successful);
    // A successful update leaves the last error text in place rather than clearing it.
    EXPECT_EQ(errorText(), "Firmware Update Error\nCannot open the chosen file.");  // kept
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(FirmwareUpdate, ASilentDeviceEndsTheUpdateWithTheComErrorOfItsStepAndTheLinkIsRebuilt)
{
    const std::string path = files.write("f.hex", intelHexFile(20));
    dialogs.chosen = QString::fromStdString(path);
    // The file is chosen while the device still answers; only then does the device go silent.
    rig.kelvix->mainCycle().click("button_LoadHex");
    rig.device.setSilent(true);
    rig.kelvix->mainCycle().click("button_UpdateDevice");
    ASSERT_TRUE(rig.cycleUntil([&] { return !updateRunning(); }));
    EXPECT_EQ(lastBoxText(), "Firmware Update Error\nCom error during activation.");
    EXPECT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Error);
    EXPECT_EQ(fw().step(), maintenance::FirmwareUpdate::Step::OpenFile);
    // Besides ending the update, the failed activation tears down the connection.
    EXPECT_FALSE(rig.connected());  // a failed "?BC" drops the link
    rig.device.setSilent(false);
    // Once the device answers again, the program connects on its own.
    EXPECT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
    // A retry opens the file again and completes.
    resetTec();
    dialogs.boxes.clear();
    // Only Update is clicked here: the path chosen earlier is still set, and the OpenFile step
    // opens it afresh.
    rig.kelvix->mainCycle().click("button_UpdateDevice");
    ASSERT_TRUE(rig.cycleUntil([&] { return !updateRunning(); }));
    EXPECT_EQ(fw().remoteStatus(), FirmwareUpdateStatus::Successful);
}

}  // namespace
}  // namespace kelvix::test
