// The monitor data logger over the real binding walk: the second-counting rule, the interval
// field, the 107 columns in walk order, the export files and the compact row storage.

#include "../params/EngineFixture.h"
#include "FakeSampleBuffer.h"
#include "monitor/MonitorLogger.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <random>

namespace kelvix::monitor {
namespace {

// Runs a MonitorLogger over the parameter engine fixture, with the clock held in now and file
// dialogs scripted by files. The logger's walk callback runs the engine's Logger walk, and the
// engine's monitor value sink hands each reported value back to the logger's table. A tick of
// CSV_SaveMonitorData_Run therefore fills one row. Tests step the clock in 500 ms ticks with
// run(), then read the table, the entry-count label, or files exported into a temporary folder.
// The last test checks MonitorTable on its own by packing random cells and reading them back.
class Logger : public params::testing::EngineFixture {
protected:
    Logger()
    {
        // Dialogs go to files, so export paths and message boxes are scripted and recorded, not
        // shown.
        window.setDialogHost(&files);
        // Both callbacks capture this, so the walk and the clock follow the fixture's current
        // engine and now.
        logger = std::make_unique<MonitorLogger>(
            window, [this] { engine->PAR_Config(params::WalkMode::Logger); },
            QLocale(QLocale::English, QLocale::UnitedStates), [this] { return now; });
        // This is set after logger exists because the sink calls into it. Each pair (c, v) the
        // engine emits becomes a cell of the row being built.
        engine->setMonitorValueSink(
            [this](const QString& c, const QString& v) { logger->CSV_SaveMonitorValueToMonitorTable(c, v); });
    }

    // Timer ticks every 500 ms for `ms`.
    void run(int ms)
    {
        // Each tick runs before the clock moves. run(3000) from :09.2 ticks at :09.2, :09.7,
        // :10.2, :10.7, :11.2 and :11.7, six ticks in all, and leaves now at :12.2.
        for (int t = 0; t < ms; t += 500) {
            logger->CSV_SaveMonitorData_Run();
            now = now.addMSecs(500);
        }
    }

    QByteArray exportFile(bool all)
    {
        el("checkBox_ExportAllValuesToCSV").setChecked(all);
        // Each mode gets its own file name, so the full export does not overwrite the normal one.
        files.path = dir.filePath(all ? "full.csv" : "normal.csv");
        logger->ExportCSV();
        QFile f(*files.path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    testing::ScriptedDialogs files;
    // Starting 200 ms past a second puts every tick at .2 or .7 of a second.
    QDateTime now{QDate(2024, 3, 5), QTime(14, 7, 9, 200)};
    std::unique_ptr<MonitorLogger> logger;
    QTemporaryDir dir;
};

TEST_F(Logger, FirstRowAtTheFirstTickThenOncePerSecond)
{
    // The first tick stores a row at once, stamped to the whole second: 14:07:09.
    logger->CSV_SaveMonitorData_Run();
    EXPECT_EQ(logger->table().rowCount(), 1);
    EXPECT_EQ(el("label_Logger_AnzEntries").text(), "1");
    EXPECT_EQ(logger->table().row(0).front(), "2024-03-05 14:07:09");
    // The 107 columns are the time plus every value the Logger walk reports.
    EXPECT_EQ(logger->table().columnCount(), 107);
    now = now.addMSecs(500);
    logger->CSV_SaveMonitorData_Run();  // same second
    EXPECT_EQ(logger->table().rowCount(), 1);
    // These ticks run from :09.7 to :12.2 and reach the new seconds 10, 11 and 12, so three more
    // rows are stored.
    run(3000);
    EXPECT_EQ(logger->table().rowCount(), 4);
}

TEST_F(Logger, IntervalFiveTakesRowsFiveSecondsApartAndALateTickSkipsSeconds)
{
    el("label_MonitorLoggingInterval").setText("5");
    // The first tick counts second :09 as the first. With interval 5, the fifth counted second,
    // :13, gives the first row, and every fifth one after that gives another.
    run(20'000);  // ticks from :09.2 to :28.7; the first tick counts the first second
    ASSERT_EQ(logger->table().rowCount(), 4);
    const QStringList times = {"2024-03-05 14:07:13", "2024-03-05 14:07:18", "2024-03-05 14:07:23",
                               "2024-03-05 14:07:28"};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(logger->table().row(r).front(), times[r]);
    // The ticks of :29 and :30 are lost; the tick at :31.2 counts one second, not three.
    now = now.addSecs(2);
    run(4000);  // :31.2 .. :34.7
    EXPECT_EQ(logger->table().rowCount(), 4);
    run(500);  // :35.2, the fifth counted second
    ASSERT_EQ(logger->table().rowCount(), 5);
    EXPECT_EQ(logger->table().row(4).front(), "2024-03-05 14:07:35");
}

TEST_F(Logger, NewIntervalTexts)
{
    // Zero, negative, non-numeric and empty texts all set the interval to 1, and a positive number
    // is taken as it is. Only the non-number stays in the box; every other text is cleared.
    struct Case {
        const char* typed;
        const char* interval;
        const char* left;
    } cases[] = {{"0", "1", ""}, {"-3", "1", ""}, {"abc", "1", "abc"}, {"7", "7", ""}, {"", "1", ""}};
    for (const Case& c : cases) {
        // Each case starts from 9, so a result of 1 shows the fallback and not a value left over.
        el("label_MonitorLoggingInterval").setText("9");
        el("textBox_MonitorLoggingInterval").setText(c.typed);
        logger->CSV_ChangeLogInterval();
        EXPECT_EQ(el("label_MonitorLoggingInterval").text(), c.interval) << c.typed;
        EXPECT_EQ(el("textBox_MonitorLoggingInterval").text(), c.left) << c.typed;
    }
}

TEST_F(Logger, NormalAndFullExportHeadersAndLines)
{
    connectDevice();
    // With a device connected, the Monitor walk fills the value labels before logging starts.
    engine->PAR_Config(params::WalkMode::Monitor);
    run(2000);
    ASSERT_EQ(logger->table().rowCount(), 2);

    const QByteArray normal = exportFile(false);
    // The normal export has no UTF-8 byte-order mark.
    EXPECT_FALSE(normal.startsWith("\xEF\xBB\xBF"));
    QList<QByteArray> lines = normal.split('\n');
    ASSERT_EQ(lines.size(), 4);  // header, two rows, nothing after the last line end
    EXPECT_TRUE(lines.back().isEmpty());
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(lines[k].endsWith(";\r")) << k;
    const QStringList header = QString::fromUtf8(lines[0].chopped(1)).split(';');
    const QStringList expected = {"Time",
                                  "CH 1 Object Temperature",
                                  "CH 1 Sink Temperature",
                                  "CH 1 Target Object Temperature",
                                  "CH 1 (Ramp) Nominal Temperature",
                                  "CH 1 Thermal Power Model Current",
                                  "CH 1 Actual Output Current",
                                  "CH 1 Actual Output Voltage",
                                  "CH 1 PID Control Variable",
                                  "CH 2 Object Temperature",
                                  "CH 2 Sink Temperature",
                                  "CH 2 Target Object Temperature",
                                  "CH 2 (Ramp) Nominal Temperature",
                                  "CH 2 Thermal Power Model Current",
                                  "CH 2 Actual Output Current",
                                  "CH 2 Actual Output Voltage",
                                  "CH 2 PID Control Variable",
                                  "Driver Input Voltage",
                                  "Device Temperature",
                                  "Error Number",
                                  "Error Instance",
                                  "Error Parameter",
                                  "CH1 Fan Speed",
                                  "CH2 Fan Speed",
                                  ""};
    EXPECT_EQ(header, expected);
    const QStringList row = QString::fromUtf8(lines[1].chopped(1)).split(';');
    // 25 fields: the time, the 23 values, and the empty field after the last ";".
    EXPECT_EQ(row.size(), 25);
    EXPECT_EQ(row[0], "2024-03-05 14:07:09");
    // A cell holds the same text as raw() of its label.
    EXPECT_EQ(row[1], el("label_PAR_OBJ1_TEMPERATURE").raw());
    EXPECT_FALSE(row[1].isEmpty());

    const QByteArray full = exportFile(true);
    lines = full.split('\n');
    const QStringList fullHeader = QString::fromUtf8(lines[0].chopped(1)).split(';');
    // The full header mixes friendly names, such as "CH2 Fan Speed", with columns named by an
    // underscore and a label name.
    ASSERT_EQ(fullHeader.size(), 107) << "no trailing \";\" after the last column";
    EXPECT_EQ(fullHeader[8], "_label_PAR_PID_LIM_N1");
    EXPECT_EQ(fullHeader[35], "_label_Mon_PAR_DEVICE_TYPE");
    EXPECT_EQ(fullHeader[72], "CH2 Fan Speed");
    EXPECT_EQ(fullHeader[106], "_label_PAR_SINK_FILTER_RESET");
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(lines[k].endsWith("\r") && !lines[k].endsWith(";\r")) << k;
}

// A cell keeps a value only if it reads as a number, exponent form included. "NA", an empty text
// and "12abc" all become empty cells.
TEST_F(Logger, ValuesThatAreNotNumbersGiveEmptyCells)
{
    // No device read yet: the labels show "NA".
    logger->CSV_SaveMonitorData_Run();
    const QStringList row = logger->table().row(0);
    ASSERT_EQ(row.size(), 107);
    for (int c = 1; c < row.size(); ++c)
        EXPECT_TRUE(row[c].isEmpty()) << logger->table().columns()[c].toStdString();

    const struct {
        const char* value;
        const char* cell;
    } cases[] = {{"NA", ""}, {"", ""}, {"1.5", "1.5"}, {"-0.25", "-0.25"}, {"1e3", "1e3"}, {"12abc", ""}};
    for (const auto& c : cases) {
        // The full-precision text of the value in the model, as a read would leave it.
        engine->model().setShown(1, c.value, std::nullopt);
        // Each case moves the clock one second, so the tick stores a new row.
        now = now.addSecs(1);
        logger->CSV_SaveMonitorData_Run();
        const MonitorTable& t = logger->table();
        EXPECT_EQ(t.row(t.rowCount() - 1).at(1), c.cell) << c.value;
    }
}

TEST_F(Logger, ExportToAReadOnlyFileIsRefused)
{
    run(500);
    const QString path = dir.filePath("locked.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Refused whoever runs the program: a file marked read-only is never replaced.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    files.path = path;
    // The scripted path points at the read-only file, and the export answers with exactly one
    // error box.
    logger->ExportCSV();
    ASSERT_EQ(files.boxes.size(), 1u);
    EXPECT_EQ(files.boxes[0].text, "Target File is not writable!");
    EXPECT_EQ(files.boxes[0].caption, "Data Export");
    EXPECT_EQ(files.boxes[0].icon, ui::Icon::Error);
}

TEST_F(Logger, ExportToAMissingFolderIsRefusedAndCancelWritesNothing)
{
    run(500);
    files.path.reset();
    // With no scripted path the dialog is cancelled. No box appears, but one file request was
    // made, with the default name "Monitor History".
    logger->ExportCSV();
    EXPECT_TRUE(files.boxes.empty());
    ASSERT_EQ(files.fileRequests.size(), 1u);
    EXPECT_EQ(files.fileRequests[0].defaultName, "Monitor History");
    // A path inside a folder that does not exist gets the same refusal as a read-only file.
    files.path = dir.filePath("missing/x.csv");
    logger->ExportCSV();
    ASSERT_EQ(files.boxes.size(), 1u);
    EXPECT_EQ(files.boxes[0].text, "Target File is not writable!");
}

TEST_F(Logger, ExportOnAFullDiskIsRefusedAndLeavesTheOldFileAsItWas)
{
    run(5000);
    const QString path = dir.filePath("history.csv");
    const QByteArray old = "an earlier export\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    files.path = path;
    {
        // The size limit holds only within this scope, so the checks after it run without it.
        kelvix::test::FileSizeLimit full(512);  // room for the header line, not for the rows
        ASSERT_TRUE(full.active());
        logger->ExportCSV();
    }
    ASSERT_EQ(files.boxes.size(), 1u);
    EXPECT_EQ(files.boxes[0].text, "Target File is not writable!");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    // The old contents survive, and the folder holds no other file, hidden ones included. No
    // partly written file is left beside history.csv.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.csv"});
}

TEST_F(Logger, ClearDataKeepsColumnsAndTheShownCount)
{
    run(3000);
    ASSERT_EQ(logger->table().rowCount(), 3);
    logger->CSV_ClearData();
    EXPECT_EQ(logger->table().rowCount(), 0);
    EXPECT_EQ(logger->table().columnCount(), 107);
    // Clearing empties the rows but keeps the columns and leaves the label at 3.
    EXPECT_EQ(el("label_Logger_AnzEntries").text(), "3");
    run(1000);
    // The count starts again after clearing. run(1000) ticks at :12.2 and :12.7 and stores one
    // row, so the label shows 1.
    EXPECT_EQ(el("label_Logger_AnzEntries").text(), "1");
}

TEST(MonitorTablePacking, CellsComeBackExactly)
{
    MonitorTable t;
    std::mt19937 rng(11);
    const QString alphabet = QStringLiteral("0123456789.,-:+eE aZ\u00e9\u20ac;");
    std::vector<QStringList> written;
    for (int r = 0; r < 200; ++r) {
        // A column is added every 50 rows, so rows 0 to 49 have one column and the last 50 rows
        // have four. Older rows read empty in columns added after them.
        if (r % 50 == 0)
            t.addColumn(QStringLiteral("c%1").arg(t.columnCount()));  // later columns: older rows read empty
        t.beginRow();
        QStringList cells;
        for (int c = 0; c < t.columnCount(); ++c) {
            QString cell;
            // Cells are 0 to 11 characters long and drawn from separators, a space and characters
            // beyond Latin-1, so empty cells, ";" and "," all go through the packing.
            const int len = static_cast<int>(rng() % 12);
            for (int k = 0; k < len; ++k)
                cell += alphabet[static_cast<qsizetype>(rng() % alphabet.size())];
            t.setCell(c, cell);
            cells << cell;
        }
        // A row is written in this order: beginRow, then setCell for each column, then commitRow.
        t.commitRow();
        written.push_back(cells);
    }
    for (int r = 0; r < 200; ++r) {
        QStringList expected = written[static_cast<std::size_t>(r)];
        // Rows written before later columns existed are padded with empty strings up to the
        // current column count.
        while (expected.size() < t.columnCount())
            expected << QString();
        ASSERT_EQ(t.row(r), expected) << r;
    }
}

}  // namespace
}  // namespace kelvix::monitor
