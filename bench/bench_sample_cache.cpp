// Cost per received sample value in the sample cache, once with the sample-index table and
// once with the scan of all 11000 slots, in the same run: a full ring (the steady state) takes
// 90 new samples of six signals per iteration, as one second at 90 Hz brings.
// And the memory of a day of monitor rows: 86,400 rows of the 107 columns at one row per
// second, with value texts as the binding engine hands them over.

#include "monitor/MonitorTable.h"
#include "monitor/SampleCache.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <fstream>
#include <random>
#include <string>

namespace {

using namespace kelvix::monitor;

void BM_CacheAddSample(benchmark::State& state)
{
    const auto lookup = static_cast<SlotLookup>(state.range(0));
    SampleCache cache(lookup);
    std::int32_t next = 0;
    auto oneSecond = [&] {
        for (int s = 0; s < kSignals; ++s)
            for (int k = 0; k < 90; ++k)
                cache.add(s, (next + k) % kSampleIndices, static_cast<float>(k));
        next = (next + 90) % kSampleIndices;
    };
    for (int i = 0; i < kCacheSlots / 90 + 2; ++i)
        oneSecond();  // full ring
    for (auto _ : state) {
        oneSecond();
        benchmark::DoNotOptimize(cache.writePos());
    }
    state.SetItemsProcessed(state.iterations() * 90 * kSignals);
    state.SetLabel(lookup == SlotLookup::Index ? "index" : "scan of all slots");
}
BENCHMARK(BM_CacheAddSample)->Arg(static_cast<int>(SlotLookup::Index))->Arg(static_cast<int>(SlotLookup::Scan));

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

void BM_MonitorDayOfRows(benchmark::State& state)
{
    constexpr int kRows = 86'400;
    constexpr int kColumns = 107;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> value(-200.0, 4000.0);
    for (auto _ : state) {
        const long before = residentKiB();
        MonitorTable table;
        for (int c = 0; c < kColumns; ++c)
            table.addColumn(QStringLiteral("column %1").arg(c));
        for (int r = 0; r < kRows; ++r) {
            table.beginRow();
            table.setCell(0, QStringLiteral("2024-03-05 14:%1:%2")
                                 .arg(r / 60 % 60, 2, 10, QChar('0'))
                                 .arg(r % 60, 2, 10, QChar('0')));
            for (int c = 1; c < kColumns; ++c) {
                // Raw value texts: full-precision floats, integers, and a few empty cells.
                QString cell;
                switch (c % 5) {
                case 0: cell = QString::number(static_cast<int>(value(rng))); break;
                case 1: break;
                default: cell = QString::number(static_cast<float>(value(rng)), 'g', 9); break;
                }
                table.setCell(c, cell);
            }
            table.commitRow();
        }
        const long after = residentKiB();
        state.counters["rowsMiB"] = static_cast<double>(table.rowBytes()) / (1024.0 * 1024.0);
        state.counters["rssGrowthMiB"] = static_cast<double>(after - before) / 1024.0;
        benchmark::DoNotOptimize(table.rowCount());
    }
}
BENCHMARK(BM_MonitorDayOfRows)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
