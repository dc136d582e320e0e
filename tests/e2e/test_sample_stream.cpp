// The device sample buffer end to end: the program against the simulated controller at 90 Hz
// with the counter pattern (signal k of sample i reads i + k/10). Every sample that reaches the
// cache and the real-time log must be there exactly once, in order, across the wrap of the
// device's 16-bit index; after a link loss the log shows "Connection Lost!" rows and resumes;
// after a stretch of mangled sample answers it goes on with the link up.
//
// KELVIX_SOAK_SECONDS lengthens the run (the default keeps the suite short).

#include "../monitor/FakeSampleBuffer.h"
#include "KelvixRig.h"
#include "ParameterIds.h"

#include <QFile>

#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace kelvix::test {
namespace {

using namespace std::chrono_literals;

struct Row {
    qint64 timeMs = 0;
    std::int64_t id = -1;  // -1: "Connection Lost!" or "Samples Lost!"
    bool skipped = false;  // "Samples Lost!"
    std::array<double, 6> values{};
};

std::vector<Row> readRows(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
    EXPECT_TRUE(lines.size() >= 2 && lines.back().isEmpty());
    lines.removeLast();
    std::vector<Row> rows;
    for (qsizetype k = 1; k < lines.size(); ++k) {
        const QStringList fields = lines[k].split(';');
        Row r;
        const QDateTime t = QDateTime::fromString(fields.value(0), "yyyy-MM-dd HH:mm:ss");
        r.timeMs = t.toMSecsSinceEpoch() + fields.value(1).toInt();
        r.skipped = fields.value(3) == "Samples Lost!";
        if (fields.value(3) != "Connection Lost!" && !r.skipped) {
            r.id = fields.value(3).toLongLong();
            for (int s = 0; s < 6; ++s)
                r.values[static_cast<std::size_t>(s)] = fields.value(4 + s).toDouble();
        }
        rows.push_back(r);
    }
    return rows;
}

// Every value of a data row is its sample's value of the counter pattern.
::testing::AssertionResult carriesItsPattern(const Row& r)
{
    for (int s = 0; s < 6; ++s) {
        const double expected = monitor::testing::patternValue(static_cast<std::uint32_t>(r.id), s + 1);
        if (std::abs(r.values[static_cast<std::size_t>(s)] - expected) > 0.01)
            return ::testing::AssertionFailure() << "sample " << r.id << " signal " << s + 1 << ": "
                                                 << r.values[static_cast<std::size_t>(s)] << ", not " << expected;
    }
    return ::testing::AssertionSuccess();
}

int soakSeconds()
{
    const int s = qEnvironmentVariableIntValue("KELVIX_SOAK_SECONDS");
    return s > 0 ? s : 12;
}

// Runs main cycles about every 20 ms for `duration`.
void runFor(KelvixRig& rig, std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count()) {
        rig.cycle();
        std::this_thread::sleep_for(20ms);
    }
}

// The simulator records at 90 Hz with the counter pattern; the program connects and logs to
// `path` (the dialog answers with it).
void startNinetyHertzLog(KelvixRig& rig, monitor::testing::ScriptedDialogs& dialogs, const QString& path)
{
    rig.device.setSampleCounterPattern(true);
    ASSERT_TRUE(rig.device.forceValue(sim::par::kControlSpeed, 1, 1));
    rig.window.setDialogHost(&dialogs);
    rig.start({"/IP", "@tcp"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.window["label_PAR_TCTRL_CYCLE1"].text() == "80Hz/90Hz"; }));
    dialogs.path = path;
    rig.kelvix->samples().DSO_CsvStartLogging();
    ASSERT_TRUE(rig.kelvix->samples().log().isOpen());
}

TEST(SampleStream, NinetyHertzWithoutLossOrDoublesAcrossTheIndexWrapAndALinkLoss)
{
    KelvixRig rig;
    rig.device.setSampleWritePosition(65536 - 300);  // the 16-bit index wraps after a few seconds
    monitor::testing::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    startNinetyHertzLog(rig, dialogs, dir.filePath("realtime.csv"));
    if (HasFatalFailure())
        return;

    const auto first = std::chrono::seconds(soakSeconds());
    runFor(rig, first);
    // The cache: consecutive indices carrying their pattern.
    std::vector<const monitor::CachePoint*> points;
    const int n = rig.kelvix->samples().DSO_GetNewestData(points, monitor::kCacheSlots);
    ASSERT_GT(n, 90 * static_cast<int>(first.count()) / 2);
    for (int k = 1; k < n; ++k) {
        const monitor::CachePoint& p = *points[static_cast<std::size_t>(k)];
        ASSERT_EQ(p.id, (points[static_cast<std::size_t>(k - 1)]->id + 1) % 65536) << k;
        for (int s = 0; s < 6; ++s)
            ASSERT_FLOAT_EQ(p.value[static_cast<std::size_t>(s)],
                            monitor::testing::patternValue(static_cast<std::uint32_t>(p.id), s + 1));
    }

    // A link loss while logging, then the link returns.
    rig.device.setSilent(true);
    ASSERT_TRUE(rig.cycleUntil([&] { return !rig.connected(); }));
    for (int k = 0; k < 3; ++k)
        rig.cycle();
    rig.device.setSilent(false);
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
    runFor(rig, 4s);
    const int counted = rig.kelvix->samples().log().rowsLogged;

    // Read while the log is still open: every counted row is in the file already.
    const std::vector<Row> rows = readRows(*dialogs.path);
    int dataRows = 0, lostRows = 0, stretches = 1;
    const Row* previous = nullptr;
    std::vector<double> spacing;
    for (const Row& r : rows) {
        if (r.id < 0) {
            ++lostRows;
            if (previous)
                ++stretches;
            previous = nullptr;
            continue;
        }
        ++dataRows;
        ASSERT_TRUE(carriesItsPattern(r));
        if (previous) {
            ASSERT_EQ(r.id, (previous->id + 1) % 65536) << "lost or doubled sample after " << previous->id;
            spacing.push_back(static_cast<double>(r.timeMs - previous->timeMs));
        }
        previous = &r;
    }
    EXPECT_EQ(dataRows, counted);
    EXPECT_GE(lostRows, 3);
    // One gap for the link loss (a loaded machine may add a timeout of its own).
    EXPECT_GE(stretches, 2);
    ASSERT_GT(spacing.size(), 100u);
    double sum = 0;
    for (double d : spacing)
        sum += d;
    EXPECT_NEAR(sum / static_cast<double>(spacing.size()), 1000.0 / 90, 1.5) << "stamps advance by the period";
    bool wrapped = false;
    for (std::size_t k = 1; k < rows.size(); ++k)
        wrapped = wrapped || (rows[k].id == 0 && rows[k - 1].id == 65535);
    EXPECT_TRUE(wrapped) << "the run crossed the device's index wrap";

    bool ok = false;
    const double rate =
        QLocale(QLocale::English, QLocale::UnitedStates).toDouble(rig.window["label_TimeBase_DSO"].text(), &ok);
    ASSERT_TRUE(ok) << rig.window["label_TimeBase_DSO"].text().toStdString();
    EXPECT_NEAR(rate, 90.0, 4.5);
    std::printf(
        "sample stream: %d data rows, %d connection-lost rows, %d stretches, mean stamp step %.3f ms, "
        "rate shown %.3f Hz\n",
        dataRows, lostRows, stretches, sum / static_cast<double>(spacing.size()), rate);
    rig.kelvix->samples().DSO_CsvStopLogging();
}

// Sample answers mangled for a while (cut short, one character, non-hex, overlong, each with a
// right CRC): the link stays up, the log goes on in order with every value right, and rows of
// samples recorded after the stretch follow.
TEST(SampleStream, MangledSampleAnswersLeaveTheLinkUpAndTheLogGoesOn)
{
    KelvixRig rig;
    monitor::testing::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    startNinetyHertzLog(rig, dialogs, dir.filePath("realtime.csv"));
    if (HasFatalFailure())
        return;
    runFor(rig, 2s);

    rig.device.mangleSampleAnswers(30, 11);
    runFor(rig, 6s);
    rig.device.mangleSampleAnswers(0);
    const int rowsAtEnd = rig.kelvix->samples().log().rowsLogged;
    runFor(rig, 4s);

    EXPECT_TRUE(rig.connected());
    EXPECT_GT(rig.kelvix->samples().discardedAnswers(), 0);
    const std::vector<Row> rows = readRows(*dialogs.path);
    int dataRows = 0;
    const Row* previous = nullptr;
    bool gapMarked = false;
    for (const Row& r : rows) {
        ASSERT_TRUE(r.id >= 0 || r.skipped) << "no connection lost";
        if (previous) {
            ASSERT_GE(r.timeMs, previous->timeMs);
        }
        if (r.skipped) {
            gapMarked = true;
            continue;
        }
        ++dataRows;
        ASSERT_TRUE(carriesItsPattern(r));
        if (previous && previous->id >= 0 && !gapMarked) {
            ASSERT_EQ(r.id, (previous->id + 1) % 65536) << "lost or doubled sample after " << previous->id;
        }
        previous = &r;
        gapMarked = false;
    }
    EXPECT_EQ(dataRows, rig.kelvix->samples().log().rowsLogged);
    EXPECT_GT(dataRows, rowsAtEnd + 90 * 2) << "rows of the samples after the stretch";
    rig.kelvix->samples().DSO_CsvStopLogging();
}

// The buttons, the logger timer and the per-cycle steps reach their owners in the program.
TEST(SampleStream, LoadDataLoggersAndRawLogAreWiredIntoTheProgram)
{
    KelvixRig rig;
    std::vector<ui::ChartBatchPtr> batches;
    rig.window.subscribe([&](const ui::Change& c) {
        if (c.prop == ui::Prop::ChartReplace && c.element->name() == "chart2")
            batches.push_back(c.value.value<ui::ChartBatchPtr>());
    });
    ASSERT_TRUE(rig.device.forceValue(sim::par::kControlSpeed, 1, 1));
    rig.start({"/IP", "@tcp"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.kelvix->samples().cache().pointCount() >= 150; }, 60s));

    rig.kelvix->mainCycle().click("button_FastChartLoadData");
    rig.cycle();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]->x.size(), 100u) << "\"100\" is selected at start";

    // The monitor logger's tick takes a row of the 107 columns with the device's values.
    rig.kelvix->monitorLogger().CSV_SaveMonitorData_Run();
    const monitor::MonitorTable& table = rig.kelvix->monitorLogger().table();
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.columnCount(), 107);
    EXPECT_FALSE(table.row(0).at(1).isEmpty()) << "CH 1 Object Temperature";

    // The raw log file takes a line per cycle while the link is up (named after this program).
    rig.kelvix->mainCycle().click("button_StartLogFile");
    const QString path = rig.window["label_log_file"].text();
    for (int k = 0; k < 3; ++k)
        rig.cycle();
    rig.kelvix->mainCycle().click("button_StopLogFile");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines.front(), "TimeStamp ADC1 ADC2\r");
    EXPECT_GE(lines.size(), 1 + 3 + 1);
    QFile::remove(path);
}

}  // namespace
}  // namespace kelvix::test
