// Lookup tables end to end: a table loaded in the program downloads into the simulated
// controller page by page and executes there; refused files send nothing; kelvixctl compiles
// files exactly as the program's loader does.

#include "KelvixRig.h"
#include "ProgramDir.h"

#include "params/LutTable.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvix::test {
namespace {

using namespace std::chrono_literals;

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Writes the content to a file in the temporary directory, replacing any earlier file of that
// name. A failed open is recorded as a non-fatal failure and the path is still returned, so the
// caller's load then meets the missing or empty file.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    return path;
}

// Two sub tables over 39 records (two pages): 5 ramps, repeats a short wait, and ends. The
// line behind EOF is no part of the table.
QByteArray sampleTable()
{
    // CRLF line ends and a header row ahead of the records. The eight rows here plus the thirty
    // below plus EOF make the 39 records asserted after loading.
    QByteArray csv =
        "Instruction;Field 1;Field 2\r\n"
        "TABLE_INFO;START;5\r\n"
        "STATUS;ENABLE;\r\n"
        "LIN_RAMP_TIME;300;25.5\r\n"
        "REPEAT_MARK;START;\r\n"
        "WAIT;TIME;150\r\n"
        "SET_INT;4660;-7\r\n"
        "REPEAT_MARK;END;\r\n"
        "TABLE_INFO;END;5\r\n";
    for (int i = 0; i < 30; ++i)
        csv += "TILL_TEMP_STABLE;;\r\n";
    csv += "EOF;;\r\nSTATUS;DISABLE;\r\n";
    return csv;
}

// The current text of a window element, read through the rig's window model.
QString text(const KelvixRig& rig, const char* element)
{
    return rig.window[element].text();
}

TEST(LookupTableEndToEnd, ATableDownloadsAndExecutesOnTheSimulator)
{
    KelvixRig rig;
    // Busy answer counts and step time are set before start, so the device keeps them for the
    // whole connection.
    rig.device.withLookupTable([](sim::LookupTableDevice& lut) {
        auto s = lut.settings();
        s.eraseBusyAnswers = 3;
        s.pageBusyAnswers = 1;
        s.analysisBusyAnswers = 2;
        s.stepTime = 100ms;
        lut.setSettings(s);
    });
    rig.start({"/IP", "@tcp"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();

    QTemporaryDir dir;
    const QString path = writeFile(dir, "table.csv", sampleTable());
    maintenance::LookupTable& lut = rig.kelvix->lookupTable();
    lut.loadFile(path);
    // Both the message and the record count must match exactly before any download is tried.
    ASSERT_EQ(text(rig, "label_LUT_Download_Info"), QStringLiteral("Lookup Table loaded successfull"));
    ASSERT_EQ(lut.table().LUT_NrOfRecords, 39u);

    // Only frames sent from here on are counted, so the connection's own traffic does not enter
    // the counts below.
    rig.clearSeen();
    rig.kelvix->mainCycle().click("button_LUT_Download");
    // The wait also ends on the failure message, so a failed download is reported by the next
    // check instead of a timeout.
    ASSERT_TRUE(rig.cycleUntil([&] {
        const QString info = text(rig, "label_LUT_Download_Info");
        return info == QLatin1String("Download Successful") || info.contains(QLatin1String("Please Try again"));
    }));
    EXPECT_EQ(text(rig, "label_LUT_Download_Info"), QStringLiteral("Download Successful"));
    EXPECT_EQ(rig.window["progressBar_LUT_Download"].value(), 100);
    // Two pages, each repeated while the device was busy, then the analysis until done.
    EXPECT_EQ(rig.countSeen("?LT100000000"), 4);
    // Page two with pageBusyAnswers 1 is sent twice: one busy answer, then the accepted one.
    EXPECT_EQ(rig.countSeen("?LT100000001"), 2);
    // With analysisBusyAnswers 2 the analysis query goes out three times: two busy answers, then
    // the final result.
    EXPECT_EQ(rig.countSeen("?LT2"), 3);
    // Compares the first 64 * 8 bytes of the simulator's memory with the program's compiled table,
    // so a page written elsewhere or with other bytes fails.
    const bool sameBytes = rig.device.withLookupTable([&](sim::LookupTableDevice& d) {
        return std::ranges::equal(d.memory().bytes().first(64 * 8), lut.table().memory().bytes().first(64 * 8));
    });
    EXPECT_TRUE(sameBytes);
    ASSERT_TRUE(
        rig.cycleUntil([&] { return text(rig, "label_LUT1_Status") == QLatin1String("Ready (Data Table OK)"); }));

    // Sub table 5 is the one the sample opens with TABLE_INFO START 5; two repetitions drive the
    // count checked below.
    rig.kelvix->mainCycle().textEdited("textBox_LUT1_TableToExe", "5");
    rig.kelvix->mainCycle().textEdited("textBox_LUT1_NrOfRep", "2");
    rig.kelvix->mainCycle().click("button_LUT1_Start");
    ASSERT_TRUE(rig.cycleUntil([&] {
        return text(rig, "label_LUT1_Status").startsWith(QLatin1String("Executing Line"));
    })) << text(rig, "label_LUT1_Status").toStdString();
    ASSERT_TRUE(rig.cycleUntil([&] {
        return text(rig, "label_LUT1_Status") == QLatin1String("Ready (Data Table OK)");
    })) << text(rig, "label_LUT1_Status").toStdString();
    // Records 0..3, the repetition field (4..6) twice, and the end record.
    EXPECT_EQ(rig.device.withLookupTable([](sim::LookupTableDevice& d) { return d.recordsExecuted(1); }), 4u + 6u + 1u);
    // Running a table on LUT1 leaves the LUT2 status untouched.
    EXPECT_EQ(text(rig, "label_LUT2_Status"), QStringLiteral("Ready (Data Table OK)"));

    // An unknown sub table is the device's verdict, shown as such.
    rig.kelvix->mainCycle().textEdited("textBox_LUT2_TableToExe", "77");
    rig.kelvix->mainCycle().click("button_LUT2_Start");
    EXPECT_TRUE(
        rig.cycleUntil([&] { return text(rig, "label_LUT2_Status") == QLatin1String("Sub Table ID not found!"); }));
}

TEST(LookupTableEndToEnd, RefusedFilesSendNothing)
{
    KelvixRig rig;
    rig.start({"/IP", "@tcp"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));

    QTemporaryDir dir;
    // A header, 9999 records and EOF make ten thousand records.
    QByteArray tenThousand = "Instruction;Field 1;Field 2\n";
    for (int i = 0; i < 9999; ++i)
        tenThousand += "STATUS;ENABLE;\n";
    tenThousand += "EOF;;\n";
    QByteArray nul = "Instruction;Field 1;Field 2\nSTATUS;ENABLE;\nEOF;;\n";
    // The header takes 28 bytes, so offset 33 puts the NUL inside the second row, between "STATU"
    // and "S".
    nul.insert(33, '\0');
    const QByteArray longLine = "Instruction;Field 1;Field 2\nWAIT;FOREVER;" + QByteArray(5000, 'x') + "\nEOF;;\n";

    for (const auto& [name, content] :
         {std::pair{"rows.csv", tenThousand}, std::pair{"nul.csv", nul}, std::pair{"long.csv", longLine}}) {
        rig.kelvix->lookupTable().loadFile(writeFile(dir, name, content));
        EXPECT_NE(text(rig, "label_LUT_Download_Info"), QStringLiteral("Lookup Table loaded successfull")) << name;
        // The failed load leaves the download button disabled, so this click must not start
        // anything.
        rig.kelvix->mainCycle().click("button_LUT_Download");  // disabled: ignored
    }
    EXPECT_FALSE(rig.window["button_LUT_Download"].enabled());
    // The cycle runs for 300 ms so that any frame a click could have queued has time to go out
    // before the count is read.
    const auto until = std::chrono::steady_clock::now() + 300ms;
    rig.cycleUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(rig.countSeen("?LT"), 0);
    EXPECT_TRUE(rig.connected());
}

struct CtlOutcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs kelvixctl and collects its exit code and both output streams. After 20 s it is killed and
// given 5 s more; the exit code and outputs are read even then.
CtlOutcome runCtl(const QStringList& args)
{
    QProcess p;
    p.start(kBinDir + "/kelvixctl", args);
    CtlOutcome r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << "kelvixctl did not end";
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(LookupTableCtl, CompileAgreesWithTheProgramsLoader)
{
    QTemporaryDir dir;
    QByteArray nul = "Instruction;Field 1;Field 2\nEOF;;\n";
    // The header takes 28 bytes, so offset 30 puts the NUL inside "EOF", between "EO" and "F".
    nul.insert(30, '\0');
    const std::pair<const char*, QByteArray> files[] = {
        {"sample.csv", sampleTable()},
        {"crc.csv", "Instruction;Field 1;Field 2\nTABLE_INFO;START;1\nEOF;;\n"},
        {"eof-only.csv", "\xEF\xBB\xBFInstruction;Field 1;Field 2\rEOF;;\r"},
        {"compile-error.csv", "Instruction;Field 1;Field 2\nLIN_RAMP_TIME;9;20.5\nEOF;;\n"},
        {"title.csv", "Instruction;Field 1;Field 2 \nEOF;;\n"},
        {"split.csv", "Instruction;Field 1;Field 2\nWAIT;FOREVER\nEOF;;\n"},
        {"no-eof.csv", "Instruction;Field 1;Field 2\nSTATUS;ENABLE;\n"},
        {"nul.csv", nul},
        {"empty.csv", ""},
    };
    // The program's loader decides each file's outcome; kelvixctl must match it for accepted and
    // refused files alike.
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        const QString path = writeFile(dir, name, content);
        params::lut::LutTable table;
        const params::lut::LoadResult expected = table.loadFile(path, kEnglish);
        const CtlOutcome r = runCtl({"lut", "compile", "--locale", "en_US", path});
        // A refused file: exit code 1, exactly the loader's message plus a line end on stderr,
        // nothing on stdout.
        if (!expected.ok()) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, expected.message + '\n');
            EXPECT_TRUE(r.out.isEmpty());
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The accepted output is one uppercase hex line per record, then the CRC, each ending in a
        // line end; splitting on '\n' therefore yields records + 2 parts, the last one empty.
        QStringList lines = r.out.split('\n');
        ASSERT_EQ(lines.takeLast(), QString());  // the output ends with a line end
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(table.LUT_NrOfRecords) + 1);
        for (std::uint32_t i = 0; i < table.LUT_NrOfRecords; ++i) {
            const params::lut::Record rec = table.memory().record(i);
            const QByteArray bytes(reinterpret_cast<const char*>(rec.data()), static_cast<qsizetype>(rec.size()));
            EXPECT_EQ(lines[static_cast<qsizetype>(i)], QString::fromLatin1(bytes.toHex().toUpper()));
        }
        // The CRC is printed as 8 hex digits, zero-padded and uppercase.
        EXPECT_EQ(lines.back(), QStringLiteral("%1").arg(expected.crc, 8, 16, QLatin1Char('0')).toUpper());
    }
}

TEST(LookupTableCtl, TheDocumentedExampleAndUsage)
{
    QTemporaryDir dir;
    // Same content as crc.csv above but with CRLF line ends, and no --locale given: the output is
    // two record lines and the CRC line.
    const QString path = writeFile(dir, "crc.csv", "Instruction;Field 1;Field 2\r\nTABLE_INFO;START;1\r\nEOF;;\r\n");
    const CtlOutcome r = runCtl({"lut", "compile", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("0000000001000000\nFE000000EEA6C56D\n6DC5A6EE\n"));

    // Usage errors (no file, an unknown option) end with exit code 2; a file that cannot be read
    // ends with 1 and a message on stderr.
    EXPECT_EQ(runCtl({"lut", "compile"}).exitCode, 2);
    EXPECT_EQ(runCtl({"lut", "compile", "--bogus", path}).exitCode, 2);
    const CtlOutcome missing = runCtl({"lut", "compile", dir.filePath("missing.csv")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(missing.err.isEmpty());
}

}  // namespace
}  // namespace kelvix::test
