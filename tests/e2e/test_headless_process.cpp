// kelvix --headless as a process against kelvix-sim on a pseudo-terminal: it reports what the
// window would show on standard output, reaches "Connected", and stops cleanly on SIGTERM,
// SIGINT and SIGHUP; with --realtime-log it writes the real-time log from the start.

#include "ProgramDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kHeadlessGiveUpMs = 15000;  // safety net only

QString readLineFrom(QProcess& p)
{
    while (!p.canReadLine())
        if (!p.waitForReadyRead(kHeadlessGiveUpMs))
            return {};
    return QString::fromUtf8(p.readLine()).trimmed();
}

class HeadlessProcess : public ::testing::TestWithParam<int> {};

TEST_P(HeadlessProcess, ConnectsThroughTheSerialPathAndStopsOnSignal)
{
    QProcess sim;
    sim.start(kBinDir + "/kelvix-sim", {"--pty"});
    const QString ptyLine = readLineFrom(sim);
    ASSERT_TRUE(ptyLine.startsWith("pty ")) << ptyLine.toStdString();

    QProcess kelvix;
    kelvix.start(kBinDir + "/kelvix", {"--headless", "/Port", ptyLine.mid(4), "/DevAddr", "0"});
    ASSERT_TRUE(kelvix.waitForStarted(kHeadlessGiveUpMs));

    const QRegularExpression stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (\w[\w ]*): (.*)$)");
    QStringList statuses;
    bool titled = false;
    for (QString line = readLineFrom(kelvix); !line.isNull(); line = readLineFrom(kelvix)) {
        const auto m = stamped.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        if (m.captured(1) == "title")
            titled = true;
        if (m.captured(1) == "status")
            statuses << m.captured(2);
        if (statuses.contains("Connected"))
            break;
    }
    EXPECT_TRUE(titled);
    ASSERT_TRUE(statuses.contains("Connected")) << statuses.join(" | ").toStdString();
    EXPECT_EQ(statuses.front(), "Scanning USB: ...");

    ::kill(static_cast<pid_t>(kelvix.processId()), GetParam());
    ASSERT_TRUE(kelvix.waitForFinished(kHeadlessGiveUpMs));
    EXPECT_EQ(kelvix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelvix.exitCode(), 0);
    EXPECT_TRUE(kelvix.readAllStandardOutput().contains("stopped"));

    sim.terminate();
    sim.waitForFinished(kHeadlessGiveUpMs);
}

// The data rows (sample index and the six values) of a real-time log; "Connection Lost!" rows
// come back with index -1.
struct LogRow {
    int id = -1;
    QList<double> values;
};

QList<LogRow> readLogRows(const QString& path)
{
    QFile f(path);
    QList<LogRow> rows;
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    f.readLine();  // header
    while (!f.atEnd()) {
        const QByteArray raw = f.readLine();
        if (!raw.endsWith('\n'))
            break;  // the program is still writing this row
        const QStringList fields = QString::fromUtf8(raw).trimmed().split(QLatin1Char(';'));
        if (fields.size() < 4)
            continue;
        LogRow row;
        if (fields[3] != QLatin1String("Connection Lost!")) {
            row.id = fields[3].toInt();
            for (qsizetype k = 4; k < fields.size(); ++k)
                row.values << fields[k].toDouble();
        }
        rows << row;
    }
    return rows;
}

TEST(HeadlessRealTimeLog, WritesConsecutiveSamplesIntoTheFileGivenOnTheCommandLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rt.csv");
    QProcess sim;
    sim.start(kBinDir + "/kelvix-sim", {"--pty", "--dso-counter"});
    const QString ptyLine = readLineFrom(sim);
    ASSERT_TRUE(ptyLine.startsWith("pty ")) << ptyLine.toStdString();

    QProcess kelvix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");  // the values' decimal separator
    kelvix.setProcessEnvironment(env);
    kelvix.start(kBinDir + "/kelvix", {"--headless", "/Port", ptyLine.mid(4), "/DevAddr", "0", "--realtime-log", path});
    ASSERT_TRUE(kelvix.waitForStarted(kHeadlessGiveUpMs));

    QList<LogRow> rows;
    const QDeadlineTimer giveUp(kHeadlessGiveUpMs * 2);
    while (!giveUp.hasExpired() && rows.size() < 30) {
        QThread::msleep(200);
        rows = readLogRows(path);
    }
    ::kill(static_cast<pid_t>(kelvix.processId()), SIGTERM);
    ASSERT_TRUE(kelvix.waitForFinished(kHeadlessGiveUpMs));
    sim.terminate();
    sim.waitForFinished(kHeadlessGiveUpMs);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readLine().startsWith("DateTime; ms; Time; id;"));
    ASSERT_GE(rows.size(), 30);
    // Until the link is up the log holds "Connection Lost!" rows; from the first sample on,
    // the indices follow each other and every value carries the index of its sample.
    qsizetype first = 0;
    while (first < rows.size() && rows[first].id < 0)
        ++first;
    ASSERT_LT(first + 20, rows.size());
    for (qsizetype k = first; k < rows.size(); ++k) {
        ASSERT_GE(rows[k].id, 0) << "row " << k;
        if (k > first) {
            EXPECT_EQ(rows[k].id, rows[k - 1].id + 1) << "row " << k;
        }
        ASSERT_EQ(rows[k].values.size(), 6) << "row " << k;
        for (int s = 0; s < 6; ++s)
            EXPECT_NEAR(rows[k].values[s], rows[k].id + (s + 1) / 10.0, 1e-3) << "row " << k;
    }
}

// A file that cannot be created, and one that takes nothing (a full device).
TEST(HeadlessRealTimeLog, AFileThatCannotBeCreatedOrWrittenEndsTheProgramAtOnce)
{
    QTemporaryDir dir;
    for (const QString& path : {dir.filePath("no/such/folder/rt.csv"), QStringLiteral("/dev/full")}) {
        SCOPED_TRACE(path.toStdString());
        QProcess kelvix;
        kelvix.start(kBinDir + "/kelvix", {"--headless", "/IP", "192.0.2.1", "--realtime-log", path});
        ASSERT_TRUE(kelvix.waitForFinished(kHeadlessGiveUpMs));
        EXPECT_EQ(kelvix.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kelvix.exitCode(), 2);
        EXPECT_TRUE(kelvix.readAllStandardError().contains("cannot write the real-time log " + path.toUtf8() + ": "));
        EXPECT_TRUE(kelvix.readAllStandardOutput().contains("File is not writable."));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessProcess, ::testing::Values(SIGTERM, SIGINT, SIGHUP), [](const auto& info) {
    return info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP";
});

}  // namespace
