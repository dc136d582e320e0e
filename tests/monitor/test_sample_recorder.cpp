// The sample cache service of the main cycle against a sample buffer in memory: the fetch
// states, consecutive samples across wraps of the device index and of the ring, failures, link
// losses, answers that contradict themselves or earlier ones, the bound on the reads of one
// cycle, time stamps across a change of the control rate, and the real-time log file.

#include "FakeSampleBuffer.h"
#include "app/FakeTimerPlatform.h"
#include "app/MainCycle.h"
#include "app/MainWindowLayout.h"
#include "app/RecordingSteps.h"
#include "monitor/SampleRecorder.h"
#include "support/FileSizeLimit.h"
#include "support/ModelValues.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

namespace kelvix::monitor {
namespace {

using testing::FakeSampleBuffer;
using testing::patternValue;
using testing::ScriptedDialogs;

constexpr std::int64_t kConnectionLost = -1;
constexpr std::int64_t kSamplesLost = -2;

struct LogRow {
    QString time;
    QString formula;
    std::int64_t id = kConnectionLost;  // or kSamplesLost
    std::array<double, kSignals> values{};
};

std::vector<LogRow> readLog(const QString& path, QString* header = nullptr)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.endsWith("\r\n"));
    QStringList lines = text.split("\r\n");
    lines.removeLast();
    if (header && !lines.isEmpty())
        *header = lines.front();
    std::vector<LogRow> rows;
    for (qsizetype k = 1; k < lines.size(); ++k) {
        const QStringList fields = lines[k].split(';');
        LogRow r;
        r.time = fields.value(0) + ";" + fields.value(1);
        r.formula = fields.value(2);
        if (fields.value(3) == "Samples Lost!") {
            r.id = kSamplesLost;
            EXPECT_EQ(fields.size(), 4);
        } else if (fields.value(3) != "Connection Lost!") {
            EXPECT_EQ(fields.size(), 4 + kSignals) << lines[k].toStdString();
            r.id = fields.value(3).toLongLong();
            for (int s = 0; s < kSignals; ++s)
                r.values[static_cast<std::size_t>(s)] = fields.value(4 + s).toDouble();
        } else {
            EXPECT_EQ(fields.size(), 4);
        }
        rows.push_back(r);
    }
    return rows;
}

// A recorder against the fake device, with a clock of its own.
struct Rig {
    explicit Rig(std::uint32_t deviceStart = 0) : device(link, deviceStart)
    {
        app::buildMainWindow(window);
        window.setDialogHost(&dialogs);
        test::showText(parameters, "label_PAR_TCTRL_CYCLE1", "80Hz/90Hz");
        test::showText(parameters, "label_Mon_PAR_DEVICE_TYPE", "7320");
        link.linkOpen = link.serviceComOk = true;
        recorder = std::make_unique<SampleRecorder>(
            window, parameters, device, link, [this](const QString& t) { trace.push_back(t); },
            QLocale(QLocale::English, QLocale::UnitedStates), [this] { return nowMs; });
    }

    // One main cycle 100 ms after the last, with `samples` recorded by the device meanwhile.
    void cycle(std::uint32_t samples = 0)
    {
        nowMs += 100;
        device.record(samples);
        recorder->DSO_Run();
    }

    QString startLogging()
    {
        dialogs.path = dir.filePath("rt.csv");
        recorder->DSO_CsvStartLogging();
        return *dialogs.path;
    }

    ui::Element& el(const char* name) { return window[QString::fromLatin1(name)]; }

    // The cache's handed-out points are consecutive sample indices carrying their pattern.
    void expectCacheConsecutive(int atLeast)
    {
        std::vector<const CachePoint*> points;
        const int n = recorder->DSO_GetNewestData(points, kCacheSlots);
        ASSERT_GE(n, atLeast);
        for (int k = 0; k < n; ++k) {
            const CachePoint& p = *points[static_cast<std::size_t>(k)];
            if (k > 0) {
                ASSERT_EQ(p.id, (points[static_cast<std::size_t>(k - 1)]->id + 1) % kSampleIndices) << k;
            }
            for (int s = 0; s < kSignals; ++s)
                ASSERT_EQ(p.value[static_cast<std::size_t>(s)], patternValue(static_cast<std::uint32_t>(p.id), s + 1));
        }
    }

    ui::WindowModel window;
    params::ParameterModel parameters{params::NumberFormat(QLocale(QLocale::English, QLocale::UnitedStates))};
    ScriptedDialogs dialogs;
    link::LinkState link;
    FakeSampleBuffer device;
    qint64 nowMs = 1'700'000'000'000;
    std::vector<QString> trace;
    std::unique_ptr<SampleRecorder> recorder;
    QTemporaryDir dir;
};

class Recorder : public ::testing::Test, public Rig {};

class RecorderNearIndexWrap : public ::testing::Test, public Rig {
protected:
    RecorderNearIndexWrap() : Rig(65536 - 300) {}
};

// A tamper hook that makes every answer of `signal` unusable.
std::function<void(int, std::uint16_t, ChunkRead&)> spoilSignal(int spoilt)
{
    return [spoilt](int signal, std::uint16_t, ChunkRead& r) {
        if (signal == spoilt)
            r.status = ReadStatus::Malformed;
    };
}

// Data rows only; the ids must run on by one, every value must be its sample's.
void expectConsecutiveRows(const std::vector<LogRow>& rows, const char* what)
{
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const LogRow& r = rows[k];
        ASSERT_GE(r.id, 0) << what << " row " << k;
        if (k > 0) {
            ASSERT_EQ(r.id, (rows[k - 1].id + 1) % 65536) << what << " row " << k;
        }
        for (int s = 0; s < kSignals; ++s)
            ASSERT_NEAR(r.values[static_cast<std::size_t>(s)], patternValue(static_cast<std::uint32_t>(r.id), s + 1),
                        1e-2)
                << what << " row " << k;
    }
}

TEST_F(RecorderNearIndexWrap, FirstCycleOnlyReadsThePointerThenPointsCountUp)
{
    device.record(500);  // recorded before the link came up: never fetched
    cycle();
    EXPECT_EQ(device.pointerQueries, 1);
    EXPECT_EQ(device.dataReads, 0);
    EXPECT_EQ(recorder->fetchState(), 1);
    EXPECT_EQ(el("label_FastChart_PointsInCache").text(), "Points in cache: 0");

    cycle(9);
    EXPECT_EQ(device.dataReads, 6);
    EXPECT_EQ(el("label_FastChart_PointsInCache").text(), "Points in cache: 9");
    EXPECT_EQ(recorder->cache().slot(0).id, (65536 - 300 + 500) % 65536);

    cycle(120);  // more than 50 per signal: each signal asks again while "more"
    EXPECT_EQ(device.dataReads, 6 + 6 * 3);
    EXPECT_EQ(el("label_FastChart_PointsInCache").text(), "Points in cache: 129");
    expectCacheConsecutive(129);
}

TEST_F(RecorderNearIndexWrap, NoSampleLostOrDoubledAcrossIndexAndRingWrapsInCacheAndLog)
{
    cycle();
    const QString path = startLogging();
    std::mt19937 rng(3);
    std::uint64_t total = 0;
    for (int k = 0; k < 400; ++k) {
        const std::uint32_t n = rng() % 130;
        total += n;
        cycle(n);
    }
    cycle(20);  // stamps whatever the last cycles left unstamped
    total += 20;
    ASSERT_GT(total, 2u * kCacheSlots);
    expectCacheConsecutive(kCacheSlots - 200);
    EXPECT_GT(recorder->cache().pointCount(), kCacheSlots - 200);

    recorder->DSO_CsvStopLogging();
    QString header;
    const std::vector<LogRow> rows = readLog(path, &header);
    EXPECT_EQ(header, RealTimeLog::kHeader);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().formula, "=A2+B2/86400000");
    EXPECT_EQ(rows.front().id, (65536 - 300) % 65536);
    for (std::size_t k = 1; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].id, (rows[k - 1].id + 1) % 65536) << k;
        ASSERT_TRUE(rows[k].formula.isEmpty());
        for (int s = 0; s < kSignals; ++s)
            ASSERT_NEAR(rows[k].values[static_cast<std::size_t>(s)],
                        patternValue(static_cast<std::uint32_t>(rows[k].id), s + 1), 1e-2);
    }
    // Every point complete by the last cycle went to the file; the counter shown is the
    // number written before that cycle.
    EXPECT_EQ(rows.size(), total);
    EXPECT_EQ(recorder->log().rowsLogged, static_cast<int>(total));
}

TEST_F(Recorder, RowsReachTheFileInTheCycleThatWritesThem)
{
    cycle();
    const QString path = startLogging();
    cycle(40);
    cycle(40);
    // Still open: the file already holds every row counted.
    EXPECT_EQ(readLog(path).size(), 80u);
    EXPECT_EQ(el("label_DSO_NrOfLogEntrys").text(), "40");
}

TEST_F(Recorder, StampsAdvanceByTheSamplePeriodAndTheRateIsShown)
{
    cycle();
    for (int k = 0; k < 50; ++k)
        cycle(9);  // 90 Hz at 100 ms cycles
    std::vector<const CachePoint*> points;
    ASSERT_EQ(recorder->DSO_GetNewestData(points, 100), 100);
    const double span = static_cast<double>(points.back()->timeMs - points.front()->timeMs);
    EXPECT_NEAR(span / 99, 1000.0 / 90, 0.5);
    EXPECT_EQ(el("label_TimeBase_DSO").text(), "90.000");
}

TEST_F(Recorder, AFailedReadEndsTheStepAndTheNextStartFromTheNewPointer)
{
    cycle();
    cycle(20);
    device.failAfter(3);
    cycle(20);
    EXPECT_EQ(recorder->fetchState(), 0);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "Exception in DSO");
    EXPECT_FALSE(link.serviceComOk);

    // Link down: the cache is cleared (once) and nothing is asked.
    const int asked = device.pointerQueries + device.dataReads;
    cycle(20);
    cycle(20);
    EXPECT_EQ(device.pointerQueries + device.dataReads, asked);
    EXPECT_EQ(recorder->cache().writePos(), 0);
    EXPECT_EQ(el("label_FastChart_PointsInCache").text(), "Points in cache: 20") << "kept until fetching again";

    link.serviceComOk = true;
    cycle(20);
    EXPECT_EQ(device.pointerQueries, 2);
    cycle(10);
    std::vector<const CachePoint*> points;
    ASSERT_EQ(recorder->DSO_GetNewestData(points, 100), 10);
    EXPECT_EQ(points.front()->id, 20 + 20 + 20 + 20 + 20) << "samples before the new pointer are skipped";
}

TEST_F(Recorder, LinkLossWritesOneUncountedRowPerCycleAndLoggingResumes)
{
    cycle();
    const QString path = startLogging();
    link.serviceComOk = false;  // lost before the first row: the formula goes on the first lost row
    cycle();
    cycle();
    cycle();
    link.serviceComOk = true;
    cycle(5);  // pointer
    cycle(12);
    cycle(3);  // fewer than 10 new points: not stamped, so not complete and not written yet
    EXPECT_EQ(el("label_DSO_NrOfLogEntrys").text(), "12");
    recorder->DSO_CsvStopLogging();
    const std::vector<LogRow> rows = readLog(path);
    ASSERT_EQ(rows.size(), 3u + 12u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(rows[static_cast<std::size_t>(k)].id, -1);
    EXPECT_EQ(rows[0].formula, "=A2+B2/86400000");
    EXPECT_TRUE(rows[1].formula.isEmpty());
    EXPECT_EQ(rows[0].time, logTimeText(1'700'000'000'200));
    EXPECT_EQ(rows[3].id, 5);
    EXPECT_EQ(rows.back().id, 16);
    EXPECT_EQ(recorder->log().rowsLogged, 12);
}

TEST_F(Recorder, NoRowsWithoutAnOpenLogAndPointsFromThenAreNeverLogged)
{
    cycle();
    cycle(30);
    const QString path = startLogging();
    cycle(12);
    recorder->DSO_CsvStopLogging();
    const std::vector<LogRow> rows = readLog(path);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows.front().id, 30);
    // Lost while not logging: no row anywhere.
    link.serviceComOk = false;
    cycle();
    EXPECT_EQ(readLog(path).size(), 12u);
}

TEST_F(Recorder, StartLoggingButtonsAndDialog)
{
    ui::Element& start = el("button_DSO_StartLogging");
    ui::Element& stop = el("button_DSO_StopLogging");
    EXPECT_TRUE(start.enabled());
    EXPECT_FALSE(stop.enabled());

    dialogs.path.reset();  // cancelled
    recorder->DSO_CsvStartLogging();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].defaultName, "Real Time Log");
    EXPECT_EQ(dialogs.fileRequests[0].filter, "config file (*.csv)|*.csv");
    EXPECT_TRUE(dialogs.fileRequests[0].save);
    EXPECT_TRUE(start.enabled());
    EXPECT_FALSE(stop.enabled());
    EXPECT_TRUE(dialogs.boxes.empty());

    dialogs.path = dir.filePath("no/such/folder/rt.csv");
    recorder->DSO_CsvStartLogging();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "File is not writable.");
    EXPECT_EQ(dialogs.boxes[0].caption, "Kelvix");
    EXPECT_EQ(dialogs.boxes[0].icon, ui::Icon::Error);
    EXPECT_TRUE(start.enabled());
    EXPECT_FALSE(recorder->log().isOpen());

    startLogging();
    EXPECT_FALSE(start.enabled());
    EXPECT_TRUE(stop.enabled());
    recorder->DSO_CsvStopLogging();
    EXPECT_TRUE(start.enabled());
    EXPECT_FALSE(stop.enabled());
}

// Answers of signal 3 spoiled for five cycles in ways that would put values under the wrong
// samples or leave samples unread; the link stays up, every such answer is discarded, and the
// log goes on without a lost, doubled or misplaced row once the answers are sound again.
TEST(RecorderAnswers, InconsistentAnswersAreDiscardedAndTheLogGoesOnWithoutLoss)
{
    const struct {
        const char* name;
        std::function<void(std::uint16_t start, ChunkRead&)> spoil;
    } cases[] = {
        {"malformed", [](std::uint16_t, ChunkRead& r) { r.status = ReadStatus::Malformed; }},
        {"next position behind the start",
         [](std::uint16_t start, ChunkRead& r) { r.chunk.nextPosition = static_cast<std::uint16_t>(start - 20000); }},
        {"next position beyond start + count",
         [](std::uint16_t start, ChunkRead& r) {
             r.chunk.nextPosition = static_cast<std::uint16_t>(start + r.chunk.count + 5000);
         }},
        {"next position short of start + count",
         [](std::uint16_t start, ChunkRead& r) {
             r.chunk.nextPosition = static_cast<std::uint16_t>(start + r.chunk.count - 7);
         }},
        {"count short of the next position", [](std::uint16_t, ChunkRead& r) { r.chunk.count -= 10; }},
    };
    // One case: its fatal failures end that case only.
    const auto check = [](const char* name, const std::function<void(std::uint16_t, ChunkRead&)>& spoil) {
        SCOPED_TRACE(name);
        Rig rig;
        rig.cycle();
        const QString path = rig.startLogging();
        std::uint64_t total = 0;
        for (int k = 0; k < 2; ++k, total += 40)
            rig.cycle(40);
        rig.device.tamper = [&](int signal, std::uint16_t start, ChunkRead& r) {
            if (signal == 3)
                spoil(start, r);
        };
        for (int k = 0; k < 5; ++k, total += 40)
            rig.cycle(40);
        EXPECT_TRUE(rig.link.serviceComOk);
        EXPECT_EQ(rig.recorder->fetchState(), 1);
        EXPECT_EQ(rig.recorder->discardedAnswers(), 5);
        rig.device.tamper = nullptr;
        for (int k = 0; k < 5; ++k, total += 40)
            rig.cycle(40);
        EXPECT_EQ(rig.recorder->resyncs(), 0);
        rig.recorder->DSO_CsvStopLogging();
        const std::vector<LogRow> rows = readLog(path);
        ASSERT_EQ(rows.size(), total);
        EXPECT_EQ(rows.front().id, 0);
        expectConsecutiveRows(rows, name);
        rig.expectCacheConsecutive(static_cast<int>(total));
    };
    for (const auto& c : cases)
        check(c.name, c.spoil);
}

// After a discarded answer the next cycle asks where the device is. A write position behind
// samples the device has already delivered contradicts them: it is not believed (the reader
// would fetch old samples again), and reading goes on from where it was.
TEST_F(Recorder, AWritePositionBehindDeliveredSamplesIsNotBelieved)
{
    cycle();
    const QString path = startLogging();
    cycle(40);
    device.tamper = spoilSignal(2);
    cycle(40);
    device.tamper = nullptr;
    const int pointersBefore = device.pointerQueries;
    device.tamperPointer = [](PointerRead& r) { r.position = static_cast<std::uint16_t>(r.position - 60); };
    cycle(40);
    EXPECT_EQ(device.pointerQueries, pointersBefore + 1);
    EXPECT_EQ(recorder->discardedAnswers(), 2);
    device.tamperPointer = nullptr;
    cycle(40);
    cycle(40);
    EXPECT_EQ(recorder->resyncs(), 0);
    recorder->DSO_CsvStopLogging();
    const std::vector<LogRow> rows = readLog(path);
    ASSERT_EQ(rows.size(), 200u);
    expectConsecutiveRows(rows, "log");
}

// A signal whose answers stay unusable falls behind; once it is more than the bound behind the
// device, all six jump to the device's position. The points the lagging signal never filled are
// skipped with one "Samples Lost!" row, and the log goes on in order after it.
TEST_F(Recorder, ASignalThatStaysBehindIsGivenUpWithAMarkedGap)
{
    cycle();
    const QString path = startLogging();
    cycle(90);
    device.tamper = spoilSignal(4);
    int cycles = 0;
    while (recorder->resyncs() == 0 && cycles < 100) {
        cycle(90);
        ++cycles;
    }
    ASSERT_EQ(recorder->resyncs(), 1);
    EXPECT_GE(cycles * 90, static_cast<int>(SampleRecorder::kMaxBacklog));
    device.tamper = nullptr;
    for (int k = 0; k < 10; ++k)
        cycle(90);
    EXPECT_TRUE(link.serviceComOk);
    recorder->DSO_CsvStopLogging();
    const std::vector<LogRow> rows = readLog(path);
    const auto gap = std::find_if(rows.begin(), rows.end(), [](const LogRow& r) { return r.id == kSamplesLost; });
    ASSERT_NE(gap, rows.end());
    const std::vector<LogRow> before(rows.begin(), gap);
    const std::vector<LogRow> after(gap + 1, rows.end());
    ASSERT_EQ(before.size(), 90u);
    expectConsecutiveRows(before, "before the gap");
    ASSERT_GE(after.size(), 9u * 90u);
    expectConsecutiveRows(after, "after the gap");
    EXPECT_GT(after.front().id, before.back().id + 1);
    EXPECT_GE(gap->time, before.back().time);
    EXPECT_LE(gap->time, after.front().time);
    EXPECT_TRUE(
        std::is_sorted(rows.begin(), rows.end(), [](const LogRow& a, const LogRow& b) { return a.time < b.time; }));
}

// A device that always says "more" (here: the full 50 values every time, with each read taking
// two seconds) cannot hold the main cycle: one cycle reads each signal at most a bounded number
// of times, and "Write Config" clicked meanwhile reaches the device in the next cycle.
TEST(RecorderCatchUp, ADeviceThatAlwaysSaysMoreCannotHoldTheCycle)
{
    Rig rig;
    int readsAtWrite = -1;
    test::RecordingSteps roles;  // the connection and the generic tool: nothing to do
    app::CycleProcedures procedures;
    procedures.PAR_Config = [&](params::WalkMode mode) {
        if (mode == params::WalkMode::Write)
            readsAtWrite = rig.device.dataReads;
    };
    procedures.everyCycle = {{"DSO_Run", [&rig] { rig.recorder->DSO_Run(); }}};
    maintenance::ActionFlags flags;
    test::FakeTimerPlatform platform;
    ui::PeriodicTimer timerCom{500};
    app::MainCycle mainCycle(rig.window, rig.link, flags, timerCom, roles, roles, std::move(procedures), platform,
                             "tupsa");

    constexpr int kSafetyStop = 5000;  // keeps a reader without a bound from running forever
    // Every answer the full 50 values and "more", each read taking `ms` of the clock.
    const auto alwaysMore = [&rig](qint64 ms) {
        return [&rig, ms](int signal, std::uint16_t start, ChunkRead& r) {
            rig.nowMs += ms;
            if (rig.device.dataReads > kSafetyStop)
                return;
            r.chunk.count = 50;
            for (std::size_t k = 0; k < 50; ++k)
                r.chunk.values[k] = patternValue(static_cast<std::uint32_t>((start + k) % 65536), signal);
            r.chunk.nextPosition = static_cast<std::uint16_t>(start + 50);
            r.chunk.more = true;
        };
    };
    rig.device.tamper = alwaysMore(2000);
    mainCycle.CommunicationManagement();  // the write position
    const int readsBefore = rig.device.dataReads;
    mainCycle.CommunicationManagement();  // the first reads: every signal says "more"
    const int readsOfOneCycle = rig.device.dataReads - readsBefore;
    EXPECT_GE(readsOfOneCycle, kSignals);
    EXPECT_LE(readsOfOneCycle, kSignals * SampleRecorder::kMaxReadRounds);
    // Two seconds a read: the time budget ends the reads after the first round.
    EXPECT_EQ(readsOfOneCycle, kSignals);

    mainCycle.click("button_WriteConfig");
    mainCycle.CommunicationManagement();
    EXPECT_EQ(readsAtWrite, readsBefore + readsOfOneCycle) << "the write runs first in the next cycle";

    // Without a time budget (reads that take no time) the rounds bound the cycle.
    rig.device.tamper = alwaysMore(0);
    const int readsBeforeFast = rig.device.dataReads;
    mainCycle.CommunicationManagement();
    EXPECT_EQ(rig.device.dataReads - readsBeforeFast, kSignals * SampleRecorder::kMaxReadRounds);
    EXPECT_TRUE(rig.link.serviceComOk);
}

// After a change of the control rate the stamps go on from the clock at the new period; they
// never run backwards and stay near the clock.
TEST(RecorderTimeBase, StampsNeverGoBackwardsWhenTheControlRateChanges)
{
    const struct {
        const char* from;
        int fromPerSecond;
        const char* to;
        int toPerSecond;
    } cases[] = {
        {"10Hz", 10, "80Hz/90Hz", 90},
        {"80Hz/90Hz", 90, "10Hz", 10},
        {"1Hz", 1, "80Hz/90Hz", 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        Rig rig;
        test::showText(rig.parameters, "label_PAR_TCTRL_CYCLE1", c.from);
        rig.cycle();
        const QString path = rig.startLogging();
        // Cycles of 100 ms; a rate below 10 per second records every few cycles.
        auto run = [&](int perSecond, int seconds) {
            for (int k = 0; k < seconds * 10; ++k)
                rig.cycle(perSecond >= 10 ? static_cast<std::uint32_t>(perSecond / 10) : (k % 10 == 0 ? 1 : 0));
        };
        run(c.fromPerSecond, 60);
        test::showText(rig.parameters, "label_PAR_TCTRL_CYCLE1", c.to);
        run(c.toPerSecond, 60);
        rig.recorder->DSO_CsvStopLogging();
        const std::vector<LogRow> rows = readLog(path);
        ASSERT_GT(rows.size(), 60u * static_cast<unsigned>(c.toPerSecond) / 2);
        for (std::size_t k = 1; k < rows.size(); ++k)
            ASSERT_GE(rows[k].time, rows[k - 1].time) << "row " << k;
        std::vector<const CachePoint*> points;
        ASSERT_GT(rig.recorder->DSO_GetNewestData(points, 1), 0);
        EXPECT_NEAR(static_cast<double>(points.back()->timeMs), static_cast<double>(rig.nowMs), 1000.0);
    }
}

// A write that fails (the disk is full) stops the log, says why in the status line, and the
// counter holds only rows that reached the file.
TEST_F(Recorder, AFailedLogWriteStopsTheLogAndCountsNothingUnwritten)
{
    cycle();
    const QString path = startLogging();
    cycle(40);
    ASSERT_EQ(recorder->log().rowsLogged, 40);
    {
        kelvix::test::FileSizeLimit full(static_cast<rlim_t>(QFileInfo(path).size() + 100));
        cycle(40);
    }
    EXPECT_FALSE(recorder->log().isOpen());
    EXPECT_TRUE(el("button_DSO_StartLogging").enabled());
    EXPECT_FALSE(el("button_DSO_StopLogging").enabled());
    EXPECT_TRUE(el("label_status").text().startsWith("Real time log stopped: "))
        << el("label_status").text().toStdString();
    EXPECT_EQ(recorder->log().rowsLogged, 40);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const qsizetype completeRows = f.readAll().count("\r\n") - 1;
    EXPECT_GE(completeRows, recorder->log().rowsLogged);
    cycle(40);  // stopped: nothing more is written
    EXPECT_EQ(QFileInfo(path).size(), f.size());

    // A file that takes nothing at all (a full device) does not start.
    EXPECT_FALSE(recorder->startLogging("/dev/full"));
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_EQ(dialogs.boxes.back().text, "File is not writable.");
    EXPECT_FALSE(recorder->log().isOpen());
}

TEST(RealTimeLogRows, RowTextsAndNumberFormat)
{
    RealTimeLog german(QLocale(QLocale::German, QLocale::Germany));
    CachePoint p;
    p.id = 65535;
    p.value = {25.5f, -1.25f, 100.0f, 1234567.0f, 0.0001f, 3.14159274f};
    p.timeMs = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45)).toMSecsSinceEpoch();
    german.formulaPending = true;
    EXPECT_EQ(german.pointRow(p),
              "2024-03-05 14:07:09;045;=A2+B2/86400000;65535;25,5;-1,25;100;1234567;0,0001;3,141593");
    german.formulaPending = false;
    // Large and small values switch to the exponent notation of the general format.
    p.value = {1.0e7f, 1.0e-5f, -2.5e-6f, 0.0f, 12345678.0f, 0.001f};
    EXPECT_EQ(german.pointRow(p), "2024-03-05 14:07:09;045;;65535;1E+07;1E-05;-2,5E-06;0;1,234568E+07;0,001");
    EXPECT_EQ(german.connectionLostRow(p.timeMs), "2024-03-05 14:07:09;045;;Connection Lost!");
    EXPECT_EQ(german.samplesLostRow(p.timeMs), "2024-03-05 14:07:09;045;;Samples Lost!");
}

}  // namespace
}  // namespace kelvix::monitor
