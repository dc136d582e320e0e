// The sample cache service of the main cycle against a sample buffer in memory: the fetch
// states, consecutive samples across wraps of the device index and of the ring, failures, link
// losses, and the real-time log file.

#include "FakeSampleBuffer.h"
#include "app/MainWindowLayout.h"
#include "monitor/SampleRecorder.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <random>

namespace kelvix::monitor {
namespace {

using testing::FakeSampleBuffer;
using testing::patternValue;
using testing::ScriptedDialogs;

struct LogRow {
    QString time;
    QString formula;
    std::int64_t id = -1;  // -1: a "Connection Lost!" row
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
        if (fields.value(3) != "Connection Lost!") {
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

class Recorder : public ::testing::Test {
protected:
    explicit Recorder(std::uint32_t deviceStart = 0) : device(link, deviceStart)
    {
        app::buildMainWindow(window);
        window.setDialogHost(&dialogs);
        window["label_PAR_TCTRL_CYCLE1"].setText("80Hz/90Hz");
        window["label_Mon_PAR_DEVICE_TYPE"].setText("7320");
        link.linkOpen = link.serviceComOk = true;
        recorder = std::make_unique<SampleRecorder>(
            window, device, link, [this](const QString& t) { trace.push_back(t); },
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
    ScriptedDialogs dialogs;
    link::LinkState link;
    FakeSampleBuffer device;
    qint64 nowMs = 1'700'000'000'000;
    std::vector<QString> trace;
    std::unique_ptr<SampleRecorder> recorder;
    QTemporaryDir dir;
};

class RecorderNearIndexWrap : public Recorder {
protected:
    RecorderNearIndexWrap() : Recorder(65536 - 300) {}
};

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
}

}  // namespace
}  // namespace kelvix::monitor
