// The lookup-table page against a scripted device: the page download step machine (progress,
// texts, busy answers, failures), the channel status and hints, start / cancel, and the
// "Load CSV File" action with its dialog and messages.

#include "app/MainWindowLayout.h"
#include "maintenance/LookupTable.h"
#include "params/AnswerDecoders.h"
#include "support/ModelValues.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace kelvix::maintenance {
namespace {

// A fixed English locale keeps number parsing and formatting independent of the machine running
// the tests.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Scripted device: each call is logged as text ("LT1 <page>", "LT2", "VR id/inst", "VS
// id/inst=value"), each written page is copied, and LT answers come from the queue, falling back
// to accepted or analysis done once it is empty.
class ScriptedLutDevice final : public LutDevice {
public:
    std::vector<std::string> calls;
    std::deque<std::uint8_t> ltAnswers;  // empty: page accepted / analysis done
    // Keyed by (id, instance); a read of a pair not present returns 0.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> values;
    std::vector<std::vector<std::uint8_t>> pages;
    // Returned unchanged as the result of every LUT_WriteInt.
    bool failWrites = false;

    std::uint8_t LUT_DownloadPage(const params::lut::RecordMemory& memory, std::uint32_t pageOffset, int cmd) override
    {
        calls.push_back(cmd == kLutWritePage ? "LT1 " + std::to_string(pageOffset) : "LT2");
        if (cmd == kLutWritePage) {
            const auto p = memory.page(pageOffset);
            pages.emplace_back(p.begin(), p.end());
        }
        if (ltAnswers.empty())
            return cmd == kLutWritePage ? kLutPageAccepted : kLutAnalysisDone;
        const std::uint8_t a = ltAnswers.front();
        ltAnswers.pop_front();
        return a;
    }
    std::int32_t LUT_ReadInt(std::uint32_t id, std::uint32_t inst) override
    {
        calls.push_back("VR " + std::to_string(id) + "/" + std::to_string(inst));
        const auto it = values.find({id, inst});
        return it == values.end() ? 0 : it->second;
    }
    bool LUT_WriteInt(std::uint32_t id, std::uint32_t inst, std::int32_t value) override
    {
        calls.push_back("VS " + std::to_string(id) + "/" + std::to_string(inst) + "=" + std::to_string(value));
        return failWrites;
    }

    // Filters the call log by prefix, keeping the order; the log itself is not cleared, so tests
    // clear calls when they need a fresh view.
    std::vector<std::string> take(std::string_view prefix)
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.starts_with(prefix))
                out.push_back(c);
        return out;
    }
};

class Dialogs final : public ui::DialogHost {
public:
    std::vector<ui::MessageBoxRequest> boxes;
    std::vector<ui::FileDialogRequest> fileDialogs;
    std::optional<QString> chosen;
    ui::DialogResult messageBox(const ui::MessageBoxRequest& r) override
    {
        boxes.push_back(r);
        return ui::DialogResult::OK;
    }
    std::optional<QString> fileDialog(const ui::FileDialogRequest& r) override
    {
        fileDialogs.push_back(r);
        return chosen;
    }
};

class LookupTablePage : public ::testing::Test {
protected:
    LookupTablePage()
    {
        app::buildMainWindow(window);
        window.setDialogHost(&dialogs);
        // lut is declared last among the members, so it is destroyed before the window,
        // parameters, device and flags it was given.
        lut = std::make_unique<LookupTable>(window, parameters, device, flags, kEnglish);
    }

    // Writes a CSV file and loads it through the button's action.
    void load(const QByteArray& content)
    {
        // Truncate lets a later load overwrite the earlier content; setting chosen makes the
        // action's file dialog return this path as if the user picked it.
        const QString path = dir.filePath("table.csv");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        dialogs.chosen = path;
        lut->LUT_OpenCSVFile();
    }

    // Gives n records: a header line, n-1 STATUS;ENABLE lines and a final EOF line, e.g.
    // records(33) is 32 STATUS records plus EOF.
    static QByteArray records(int n)
    {
        QByteArray out = "Instruction;Field 1;Field 2\n";
        for (int i = 0; i < n - 1; ++i)
            out += "STATUS;ENABLE;\n";
        return out + "EOF;;\n";
    }

    QString info() const { return window["label_LUT_Download_Info"].text(); }
    int progress() const { return window["progressBar_LUT_Download"].value(); }

    // Runs cycles, noting the progress and info after each, until the machine is idle again.
    std::vector<std::pair<int, QString>> runDownload()
    {
        std::vector<std::pair<int, QString>> seen;
        // Capped at 1000 cycles so a machine that never returns to idle ends the test instead of
        // hanging; it stops only when idle with no pending download request.
        for (int i = 0; i < 1000; ++i) {
            lut->LUT_Run();
            seen.emplace_back(progress(), info());
            if (lut->download().state() == LutDownload::State::Idle && !flags.button_LUT_Download)
                break;
        }
        return seen;
    }

    QTemporaryDir dir;
    ui::WindowModel window;
    params::ParameterModel parameters{params::NumberFormat(QLocale(QLocale::English, QLocale::UnitedStates))};
    Dialogs dialogs;
    ScriptedLutDevice device;
    maintenance::ActionFlags flags;
    std::unique_ptr<LookupTable> lut;
};

// --- download ----------------------------------------------------------------------------

TEST_F(LookupTablePage, ThirtyThreeRecordsGoInTwoPagesWithProgress96Then99)
{
    // With 33 records, page 0 is full and page 1 holds only the EOF record, so the device sees two
    // page writes and one analysis request over four cycles.
    load(records(33));
    ASSERT_EQ(info(), QStringLiteral("Lookup Table loaded successfull"));
    flags.button_LUT_Download = true;
    const auto seen = runDownload();

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(1, QStringLiteral("Start Erasing...")));
    EXPECT_EQ(seen[1], std::make_pair(96, QStringLiteral("Downloading...")));
    EXPECT_EQ(seen[2], std::make_pair(99, QStringLiteral("Analyzing Data...")));
    EXPECT_EQ(seen[3], std::make_pair(100, QStringLiteral("Download Successful")));
    EXPECT_EQ(device.take("LT"), (std::vector<std::string>{"LT1 0", "LT1 1", "LT2"}));
    // The pages are the record memory as it is: page 1 starts with the EOF record.
    ASSERT_EQ(device.pages.size(), 2u);
    // Checked against fixed bytes: page 1 begins with the EOF record's first byte.
    EXPECT_EQ(device.pages[1][0], 0xFE);
    EXPECT_EQ(device.pages[0][0], 0x04);
    EXPECT_EQ(device.pages[0][1], 0x02);
}

TEST_F(LookupTablePage, TheCrcExampleGoesInOnePage)
{
    // Two records, TABLE_INFO and EOF, fit in page 0; the EOF record occupies bytes 8 to 15 and is
    // compared byte for byte with fixed expected values.
    load("Instruction;Field 1;Field 2\nTABLE_INFO;START;1\nEOF;;\n");
    flags.button_LUT_Download = true;
    runDownload();
    EXPECT_EQ(device.take("LT1"), (std::vector<std::string>{"LT1 0"}));
    ASSERT_EQ(device.pages.size(), 1u);
    const std::vector<std::uint8_t> eof(device.pages[0].begin() + 8, device.pages[0].begin() + 16);
    EXPECT_EQ(eof, (std::vector<std::uint8_t>{0xFE, 0, 0, 0, 0xEE, 0xA6, 0xC5, 0x6D}));
}

TEST_F(LookupTablePage, ABusyDeviceGetsTheSamePageAgain)
{
    load(records(40));
    // Traced: page 0 is busy twice then accepted (three "LT1 0"), page 1 busy once then accepted
    // (two "LT1 1"), analysis busy twice then done (three "LT2").
    device.ltAnswers = {kLutBusy,         kLutBusy, kLutPageAccepted, kLutBusy,
                        kLutPageAccepted, kLutBusy, kLutBusy,         kLutAnalysisDone};
    flags.button_LUT_Download = true;
    const auto seen = runDownload();
    EXPECT_EQ(device.take("LT"),
              (std::vector<std::string>{"LT1 0", "LT1 0", "LT1 0", "LT1 1", "LT1 1", "LT2", "LT2", "LT2"}));
    EXPECT_EQ(seen[1].second, QStringLiteral("Device is Busy. Waiting..."));
    EXPECT_EQ(seen[1].first, 1);  // progress stays while waiting
    EXPECT_EQ(seen.back(), std::make_pair(100, QStringLiteral("Download Successful")));
}

TEST_F(LookupTablePage, FailuresEndTheDownloadWithTheirText)
{
    struct Case {
        std::deque<std::uint8_t> answers;
        const char* text;
        std::size_t requests;
    };
    // Cases: a failed query on the first page, an unknown answer 7, a failed query during analysis
    // after both pages, an accepted answer to the analysis request, and an unreadable status; each
    // stops at the request that failed.
    const Case cases[] = {
        {{kLutQueryFailed}, "Communication Timeout. Please Try again.", 1},
        {{7}, "Error. Unexpected Status. Please Try again.", 1},
        {{kLutPageAccepted, kLutPageAccepted, kLutQueryFailed}, "Communication Timeout. Please Try again.", 3},
        {{kLutPageAccepted, kLutPageAccepted, kLutPageAccepted}, "Error. Unexpected Status. Please Try again.", 3},
        {{params::answer::kLutStatusUnreadable}, "Error. Unexpected Status. Please Try again.", 1},
    };
    load(records(33));
    for (const Case& c : cases) {
        // The same loaded table is reused for every case, showing that a failure leaves the
        // machine idle and ready to start again.
        device.calls.clear();
        device.ltAnswers = c.answers;
        flags.button_LUT_Download = true;
        const auto seen = runDownload();
        EXPECT_EQ(seen.back().second, QString::fromLatin1(c.text));
        EXPECT_EQ(device.take("LT").size(), c.requests);
        EXPECT_EQ(lut->download().state(), LutDownload::State::Idle);
    }
}

TEST_F(LookupTablePage, DownloadPressedWhileRunningStartsAgainAfterwards)
{
    load(records(2));
    flags.button_LUT_Download = true;
    // The flag is raised again while the download runs; it is not consumed until the machine is
    // idle once more.
    lut->LUT_Run();  // start
    flags.button_LUT_Download = true;
    lut->LUT_Run();  // page
    lut->LUT_Run();  // analysis: done
    EXPECT_EQ(info(), QStringLiteral("Download Successful"));
    // After success the repeated request is still pending, and the next cycle starts a new
    // download and clears it.
    EXPECT_TRUE(flags.button_LUT_Download);
    lut->LUT_Run();
    EXPECT_EQ(info(), QStringLiteral("Start Erasing..."));
    EXPECT_FALSE(flags.button_LUT_Download);
}

TEST_F(LookupTablePage, TheCycleSendsThePageBeforeTheStatusReads)
{
    load(records(2));
    flags.button_LUT_Download = true;
    lut->LUT_Run();
    device.calls.clear();
    lut->LUT_Run();
    // Within one cycle the page goes out first, then the status of channel 1 and channel 2 (id
    // 52002, instances 1 and 2); channel 1 reads 0 here, so no record index is read.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"LT1 0", "VR 52002/1", "VR 52002/2"}));
}

// --- channels ----------------------------------------------------------------------------

TEST(LutStatusText, EveryStatus)
{
    EXPECT_EQ(lutStatusText(0, 0), QStringLiteral("Not Initialized"));
    EXPECT_EQ(lutStatusText(1, 0), QStringLiteral("Table Data not valid"));
    EXPECT_EQ(lutStatusText(2, 0), QStringLiteral("Analyzing Data Table"));
    EXPECT_EQ(lutStatusText(3, 0), QStringLiteral("Ready (Data Table OK)"));
    EXPECT_EQ(lutStatusText(4, 0), QStringLiteral("Executing Line 2"));
    EXPECT_EQ(lutStatusText(4, 17), QStringLiteral("Executing Line 19"));
    EXPECT_EQ(lutStatusText(5, 0), QStringLiteral("Max nr of Sub Tables execeeded"));
    EXPECT_EQ(lutStatusText(6, 0), QStringLiteral("Sub Table ID not found!"));
    EXPECT_EQ(lutStatusText(7, 0), QStringLiteral("Unknown Status Nr. 7"));
    EXPECT_EQ(lutStatusText(-1, 0), QStringLiteral("Unknown Status Nr. -1"));
}

TEST_F(LookupTablePage, StatusIsReadForBothChannelsEveryCycle)
{
    EXPECT_EQ(window["label_LUT1_Status"].text(), QStringLiteral("N/A"));
    // Channel 1 is executing at record index 0 and channel 2 is ready.
    device.values[{52002, 1}] = 4;
    device.values[{52003, 1}] = 0;
    device.values[{52002, 2}] = 3;
    lut->LUT_Run();
    EXPECT_EQ(window["label_LUT1_Status"].text(), QStringLiteral("Executing Line 2"));
    EXPECT_EQ(window["label_LUT2_Status"].text(), QStringLiteral("Ready (Data Table OK)"));
    // The record index is read only while a channel executes.
    EXPECT_EQ(device.take("VR"), (std::vector<std::string>{"VR 52002/1", "VR 52003/1", "VR 52002/2"}));
}

TEST_F(LookupTablePage, HintsNameTheMissingSetting)
{
    // The hint for channel 2 is derived from the texts shown in label_PAR_TEC_EN2 and
    // label_PAR_TEC2_MODE; each cycle recomputes it.
    const QString enableHint = QStringLiteral("Please set 'Output Enable' to 'Live OFF/ON'");
    const QString inputHint =
        QStringLiteral("Please set 'Output Stage Control Input Selection' to 'Temperature Controller'");
    struct Case {
        const char* enable;
        const char* input;
        QString hint;
    };
    const Case cases[] = {
        {"Live OFF/ON", "Temperature Controller", QString()},
        {"Static ON", "Temperature Controller", enableHint},
        {"Live OFF/ON", "Static Current/Voltage", inputHint},
        {"?", "?", inputHint},  // the second hint replaces the first
    };
    for (const Case& c : cases) {
        test::showText(parameters, "label_PAR_TEC_EN2", QString::fromLatin1(c.enable));
        test::showText(parameters, "label_PAR_TEC2_MODE", QString::fromLatin1(c.input));
        lut->LUT_Run();
        EXPECT_EQ(window["label_LUT_Hint2"].text(), c.hint) << c.enable << " / " << c.input;
    }
}

TEST_F(LookupTablePage, StartWritesIdRepetitionsAndStartInThisOrder)
{
    // Surrounding spaces are accepted, so " 12 " is written as 12.
    window["textBox_LUT2_TableToExe"].setText(" 12 ");
    window["textBox_LUT2_NrOfRep"].setText("-3");  // the device judges the values
    flags.button_LUT2_Start = true;
    lut->LUT_Run();
    // Channel 2 writes to instance 2: table ID to 52010, repetitions to 52012, then 1 to 52000 to
    // start; the flag is cleared after.
    EXPECT_EQ(device.take("VS"), (std::vector<std::string>{"VS 52010/2=12", "VS 52012/2=-3", "VS 52000/2=1"}));
    EXPECT_FALSE(flags.button_LUT2_Start);
}

TEST_F(LookupTablePage, AFailedWriteDoesNotStopTheOthers)
{
    // All three writes are made even though every write returns true.
    device.failWrites = true;
    flags.button_LUT1_Start = true;
    lut->LUT_Run();
    EXPECT_EQ(device.take("VS").size(), 3u);
}

TEST_F(LookupTablePage, CancelWritesCancel)
{
    flags.button_LUT1_Cancel = true;
    lut->LUT_Run();
    // Cancel writes 1 to 52001 for the channel's instance and clears its flag.
    EXPECT_EQ(device.take("VS"), (std::vector<std::string>{"VS 52001/1=1"}));
    EXPECT_FALSE(flags.button_LUT1_Cancel);
}

TEST_F(LookupTablePage, BadChannelFieldsAreRefusedAndCancelWaits)
{
    struct Case {
        const char* id;
        const char* reps;
        const char* message;
    };
    // Refused inputs: non-numeric, one past the largest 32-bit signed value, empty, and a
    // non-integer repetition count; the table ID is checked first.
    const Case cases[] = {
        {"x", "1", "CH1 Table ID to execute is out of Range"},
        {"2147483648", "1", "CH1 Table ID to execute is out of Range"},
        {"", "1", "CH1 Table ID to execute is out of Range"},
        {"1", "1.5", "CH1 Nor of Executions is out of Range"},
    };
    for (const Case& c : cases) {
        dialogs.boxes.clear();
        device.calls.clear();
        window["textBox_LUT1_TableToExe"].setText(QString::fromLatin1(c.id));
        window["textBox_LUT1_NrOfRep"].setText(QString::fromLatin1(c.reps));
        flags.button_LUT1_Start = true;
        flags.button_LUT1_Cancel = true;
        lut->LUT_Run();
        // A refusal shows exactly one error box, sends no writes and drops the start request.
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.id;
        EXPECT_EQ(dialogs.boxes[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(dialogs.boxes[0].caption, QStringLiteral("Lookup Table Error"));
        EXPECT_EQ(dialogs.boxes[0].icon, ui::Icon::Error);
        EXPECT_TRUE(device.take("VS").empty());
        EXPECT_FALSE(flags.button_LUT1_Start);
        EXPECT_TRUE(flags.button_LUT1_Cancel);  // handled in the next cycle
        lut->LUT_Run();
        EXPECT_EQ(device.take("VS"), (std::vector<std::string>{"VS 52001/1=1"}));
        // Cleared so the next case begins without a pending cancel.
        flags.button_LUT1_Cancel = false;
    }
}

// --- loading -----------------------------------------------------------------------------

TEST_F(LookupTablePage, TheDialogAsksForACsvFile)
{
    // No path chosen: the dialog is treated as cancelled, so no box appears and the info label
    // stays empty.
    lut->LUT_OpenCSVFile();  // cancelled
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    const ui::FileDialogRequest& r = dialogs.fileDialogs[0];
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.dialogName, QStringLiteral("openFileDialog_LUT"));
    EXPECT_EQ(r.filter, QStringLiteral("hex file (*.csv)|*.csv"));
    EXPECT_EQ(r.defaultName, QStringLiteral("Lookup Table"));
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(info().isEmpty());
}

TEST_F(LookupTablePage, InitialState)
{
    // Before any table is loaded the download button is disabled and the channel fields hold their
    // default texts.
    EXPECT_FALSE(window["button_LUT_Download"].enabled());
    EXPECT_EQ(window["textBox_LUT1_TableToExe"].text(), QStringLiteral("0"));
    EXPECT_EQ(window["textBox_LUT2_NrOfRep"].text(), QStringLiteral("1"));
    EXPECT_EQ(window["label_LUT2_Status"].text(), QStringLiteral("N/A"));
    EXPECT_EQ(window["progressBar_LUT_Download"].maximum(), 100);
    EXPECT_EQ(window["groupBox_LUT1_Status"].parent(), QStringLiteral("groupBox_LUT1_Control"));
    EXPECT_EQ(window["button_LUT1_Start"].parent(), QStringLiteral("groupBox_LUT1_Status"));
    EXPECT_EQ(window["groupBox_LUT_Download"].parent(), QStringLiteral("tabPage_LUT"));
}

TEST_F(LookupTablePage, LoadErrorsShowBoxAndInfoAndTurnDownloadOff)
{
    load("Instruction;Field 1;Field 2\nwait;TIME;100\nEOF;;\n");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Error in Instruction Enummeration on Line 2"));
    EXPECT_EQ(dialogs.boxes[0].caption, QStringLiteral("Lookup Table Error"));
    EXPECT_EQ(dialogs.boxes[0].icon, ui::Icon::Error);
    EXPECT_EQ(info(), QStringLiteral("Error while Enummeration."));
    EXPECT_FALSE(window["button_LUT_Download"].enabled());

    load(records(3));
    EXPECT_TRUE(window["button_LUT_Download"].enabled());
    // A file the reader cannot read completely gives a different info text from an enumeration
    // error, and also disables download.
    load("Instruction;Field 1;Field 2\nWAIT;FOREVER\n");
    EXPECT_EQ(info(), QStringLiteral("CSV File read Error!"));
    EXPECT_FALSE(window["button_LUT_Download"].enabled()) << "off until a file loaded completely";
    load(records(3));
    EXPECT_TRUE(window["button_LUT_Download"].enabled());
}

// After a good table, a file with a compile error on line 3: the loaded table stays as it was,
// and a download requested anyway (the remote command raises the same flag) sends nothing, so
// the device keeps its valid table.
TEST_F(LookupTablePage, AFailedCompileKeepsTheTableAndSendsNothing)
{
    load(records(40));
    ASSERT_TRUE(window["button_LUT_Download"].enabled());
    // A copy of the compiled record memory, to prove the failed load leaves it unchanged.
    const std::vector<std::uint8_t> before(lut->table().memory().bytes().begin(), lut->table().memory().bytes().end());
    load("Instruction;Field 1;Field 2\nSTATUS;ENABLE;\nSTATUS;ENABLED;\nEOF;;\n");
    EXPECT_EQ(info(), QStringLiteral("Error while Enummeration."));
    EXPECT_FALSE(window["button_LUT_Download"].enabled());
    EXPECT_EQ(lut->table().LUT_NrOfRecords, 40u);
    EXPECT_TRUE(std::ranges::equal(lut->table().memory().bytes(), before));
    device.calls.clear();
    flags.button_LUT_Download = true;
    // Three cycles consume the request without a single LT call, because no valid new table was
    // loaded.
    for (int i = 0; i < 3; ++i)
        lut->LUT_Run();
    EXPECT_TRUE(device.take("LT").empty());
    EXPECT_FALSE(flags.button_LUT_Download);
}

TEST_F(LookupTablePage, ARefusedFileSendsNothing)
{
    // 10000 records exceed what the page accepts; the file is refused and later cycles send
    // nothing.
    load(records(10000));
    EXPECT_EQ(info(), QStringLiteral("CSV File too long!"));
    EXPECT_FALSE(window["button_LUT_Download"].enabled());
    for (int i = 0; i < 3; ++i)
        lut->LUT_Run();
    EXPECT_TRUE(device.take("LT").empty());
}

}  // namespace
}  // namespace kelvix::maintenance
