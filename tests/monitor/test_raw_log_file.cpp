// The raw log file of "Log System": its name, the fallback to the user's data folder, the
// header and the per-cycle lines, and writes that fail.

#include "FakeSampleBuffer.h"
#include "app/MainWindowLayout.h"
#include "monitor/RawLogFile.h"
#include "support/FileSizeLimit.h"
#include "support/ModelValues.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

namespace kelvix::monitor {
namespace {

// Checks RawLogFile: how the log file name is built from the program path and a UTC time, which
// folder takes the file, what the header and each line hold, and what happens when writes fail.
// The fixture builds the main window with scripted dialogs and a parameter model. make() builds a
// log whose clock returns the fixture's utc field and whose fallback folder is a temporary data
// directory. A test sets the two ADC label texts with showText, calls Debug_WriteMonitorDataToFile
// once per cycle, and reads the file back. Writes before open_new_file or after Stop_Log_file
// change nothing.
TEST(RawLogName, StampReplacesTheFirstExeOfTheFileNameOrIsAppended)
{
    // The stamp is the UTC time as year, month, day, hour, minute and second, so 2024-01-02
    // 13:45:10 gives 20240102134510. The capitalised ".EXE" is not replaced, so the stamp goes
    // after it.
    const QDateTime utc(QDate(2024, 1, 2), QTime(13, 45, 10), Qt::UTC);
    const struct {
        const char* program;
        const char* file;
    } cases[] = {
        {"C:\\Tools\\Kelvix.exe", "C:\\Tools\\Kelvix_20240102134510.txt"},
        // A folder named like a program keeps its name; only the program's file name counts.
        {"C:\\a.exe\\Kelvix.exe", "C:\\a.exe\\Kelvix_20240102134510.txt"},
        {"/opt/tools.exe.d/kelvix", "/opt/tools.exe.d/kelvix_20240102134510.txt"},
        {"/usr/bin/kelvix", "/usr/bin/kelvix_20240102134510.txt"},
        {"/opt/Kelvix.EXE", "/opt/Kelvix.EXE_20240102134510.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RawLogFile::fileNameFor(c.program, utc), c.file) << c.program;
}

class RawLog : public ::testing::Test {
protected:
    RawLog()
    {
        app::buildMainWindow(window);
        window.setDialogHost(&dialogs);
    }

    std::unique_ptr<RawLogFile> make(const QString& program)
    {
        // The program path sets the first folder tried for the file; dataDir is where it goes when
        // that folder cannot take it.
        return std::make_unique<RawLogFile>(window, parameters, program, dataDir.path(), [this] { return utc; });
    }

    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as "<missing>", which no expected content equals.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    ui::WindowModel window;
    params::ParameterModel parameters{params::NumberFormat(QLocale(QLocale::English, QLocale::UnitedStates))};
    testing::ScriptedDialogs dialogs;
    QTemporaryDir programDir, dataDir;
    // 13:45:10.250 is 49510250 ms after UTC midnight: 13·3600000 + 45·60000 + 10·1000 + 250.
    QDateTime utc{QDate(2024, 1, 2), QTime(13, 45, 10, 250), Qt::UTC};
};

TEST_F(RawLog, HeaderAndOneLinePerCycleWithMillisecondsSinceUtcMidnight)
{
    auto log = make(programDir.filePath("kelvix"));
    log->Debug_WriteMonitorDataToFile();  // nothing open: nothing happens
    log->open_new_file();
    const QString path = programDir.filePath("kelvix_20240102134510.txt");
    EXPECT_EQ(log->log_File_Name(), path);
    EXPECT_EQ(window["label_log_file"].text(), path);
    test::showText(parameters, "label_MoniTempObj1_ADC", "4194304");
    // A 60-digit text appears in the line as 49 characters, as the expected content below shows.
    test::showText(parameters, "label_MoniTempObj2_ADC", QString(60, QChar('7')));
    log->Debug_WriteMonitorDataToFile();
    // One millisecond later, so the second line's stamp is 49510251.
    utc = utc.addMSecs(1);
    test::showText(parameters, "label_MoniTempObj2_ADC", "NA");
    log->Debug_WriteMonitorDataToFile();
    EXPECT_EQ(contents(path),
              "TimeStamp ADC1 ADC2\r\n"
              "49510250 4194304 " +
                  QByteArray(49, '7') +
                  "\r\n"
                  "49510251 4194304 NA\r\n");
    log->Stop_Log_file();
    // After Stop_Log_file the write adds nothing, and the file still ends with the second line.
    log->Debug_WriteMonitorDataToFile();
    EXPECT_TRUE(contents(path).endsWith("NA\r\n"));
    log->Stop_Log_file();  // nothing open: nothing happens
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(RawLog, TwoStartsInOneSecondAppendToTheSameFile)
{
    auto log = make(programDir.filePath("Kelvix.exe"));
    log->open_new_file();
    // Both opens in the same second build the same name. The second one appends, so the header
    // appears twice.
    log->open_new_file();
    EXPECT_EQ(contents(programDir.filePath("Kelvix_20240102134510.txt")),
              "TimeStamp ADC1 ADC2\r\nTimeStamp ADC1 ADC2\r\n");
}

TEST_F(RawLog, AFolderThatIsNotWritableSendsTheFileToTheDataFolder)
{
    // This folder does not exist, so the file goes to dataDir under the same name and no box is
    // shown.
    auto log = make("/nonexistent-kelvix-folder/bin/kelvix");
    log->open_new_file();
    const QString path = QDir(dataDir.path()).filePath("kelvix_20240102134510.txt");
    EXPECT_EQ(window["label_log_file"].text(), path);
    EXPECT_EQ(contents(path), "TimeStamp ADC1 ADC2\r\n");
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(RawLog, NoWritablePlaceIsReported)
{
    // Neither the program folder nor the data folder can take a file. The result is one error box,
    // a closed log, and "N/A" in the label.
    RawLogFile log(window, parameters, "/nonexistent-kelvix-folder/kelvix", "/proc/kelvix-cannot-be-here",
                   [this] { return utc; });
    log.open_new_file();
    EXPECT_FALSE(log.isOpen());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, ui::Icon::Error);
    EXPECT_EQ(window["label_log_file"].text(), "N/A");
}

// A line that cannot be written (the disk is full) stops the file like "Stop Logging" and the
// status line says why; a file that cannot even take its header does not start.
TEST_F(RawLog, AFailedWriteStopsTheFileAndSaysWhy)
{
    auto log = make(programDir.filePath("kelvix"));
    log->open_new_file();
    const QString path = programDir.filePath("kelvix_20240102134510.txt");
    test::showText(parameters, "label_MoniTempObj1_ADC", "4194304");
    test::showText(parameters, "label_MoniTempObj2_ADC", "4194305");
    log->Debug_WriteMonitorDataToFile();
    const QByteArray before = contents(path);
    {
        // The process file size limit leaves 10 bytes past the current size, so the next line
        // cannot be written in full.
        kelvix::test::FileSizeLimit full(static_cast<rlim_t>(before.size() + 10));
        log->Debug_WriteMonitorDataToFile();
    }
    EXPECT_FALSE(log->isOpen());
    const QString status = window["label_status"].text();
    EXPECT_TRUE(status.startsWith("Log file stopped: " + path + ": ")) << status.toStdString();
    const qint64 sizeAfterFailure = QFileInfo(path).size();
    log->Debug_WriteMonitorDataToFile();
    EXPECT_EQ(QFileInfo(path).size(), sizeAfterFailure) << "nothing written once stopped";
    EXPECT_TRUE(dialogs.boxes.empty());

    // A link with the exact name the next open will build points at /dev/full. That device opens
    // but fails every write, so even the header cannot be written.
    ASSERT_TRUE(QFile::link("/dev/full", programDir.filePath("full_20240102134510.txt")));
    auto full = make(programDir.filePath("full"));
    full->open_new_file();
    EXPECT_FALSE(full->isOpen());
    // A failed open shows a box, while the failed line above only set the status text.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith("The log file cannot be written: "))
        << dialogs.boxes[0].text.toStdString();
    EXPECT_EQ(window["label_log_file"].text(), "N/A");
}

}  // namespace
}  // namespace kelvix::monitor
