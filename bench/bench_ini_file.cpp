// INI import and export of a large file: a configuration file of 1 MiB made of short foreign
// lines, with the catalogue's keys among them. The import reads the file and looks up every
// key of the catalogue (as the import walk does); the export reads it, writes every key (one
// half updated in place, the other half appended to the sections) and saves the file. The
// target is 100 ms for either: the engine runs nothing else meanwhile.

#include "params/CatalogueRow.h"
#include "params/IniFileStore.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace kelvix::params;

QString sectionOf(const CatalogueRow& row)
{
    return row.isText() ? QStringLiteral("BIG_PAR") : QStringLiteral("SRV_PAR");
}

QString keyOf(const CatalogueRow& row)
{
    return QString::fromLatin1(row.valueLabel.data(), static_cast<qsizetype>(row.valueLabel.size()));
}

// Just under 1 MiB: both sections, each holding every other catalogue key near its end after
// tens of thousands of short foreign keys, comments and blank lines.
QByteArray largeFile()
{
    QByteArray file;
    int n = 0;
    for (const char* section : {"SRV_PAR", "BIG_PAR"}) {
        file += QByteArray("[") + section + "]\r\n";
        while (file.size() < (section[0] == 'S' ? 700'000 : 1'000'000)) {
            ++n;
            file += "k" + QByteArray::number(n) + "=" + QByteArray::number(n % 97) + "\r\n";
            if (n % 10 == 0)
                file += "; note\r\n\r\n";
        }
        bool every = false;
        for (const CatalogueRow& row : catalogue()) {
            if (sectionOf(row) == QLatin1String(section) && (every = !every))
                file += keyOf(row).toLatin1() + "=1\r\n";
        }
    }
    return file;
}

struct Fixture {
    Fixture()
    {
        QFile f(dir.filePath("large.ini"));
        f.open(QIODevice::WriteOnly);
        bytes = largeFile();
        f.write(bytes);
        path = f.fileName();
    }
    QTemporaryDir dir;
    QByteArray bytes;
    QString path;
};

void BM_IniImportLargeFile(benchmark::State& state)
{
    Fixture fixture;
    std::size_t found = 0;
    for (auto _ : state) {
        IniFileStore store;
        if (!store.open(fixture.path, IniFileStore::Purpose::Import)) {
            state.SkipWithError(store.error().toStdString().c_str());
            return;
        }
        found = 0;
        for (const CatalogueRow& row : catalogue())
            found += store.read(sectionOf(row), keyOf(row)).has_value();
        benchmark::DoNotOptimize(found);
    }
    state.counters["file_bytes"] = static_cast<double>(fixture.bytes.size());
    state.counters["keys_found"] = static_cast<double>(found);
}
BENCHMARK(BM_IniImportLargeFile)->Unit(benchmark::kMillisecond);

void BM_IniExportLargeFile(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        QFile f(fixture.path);
        f.open(QIODevice::WriteOnly);
        f.write(fixture.bytes);
        f.close();
        state.ResumeTiming();
        IniFileStore store;
        if (!store.open(fixture.path, IniFileStore::Purpose::Export)) {
            state.SkipWithError(store.error().toStdString().c_str());
            return;
        }
        for (const CatalogueRow& row : catalogue())
            store.write(sectionOf(row), keyOf(row), QStringLiteral("2.5"));
        if (!store.save()) {
            state.SkipWithError(store.error().toStdString().c_str());
            return;
        }
    }
    state.counters["file_bytes"] = static_cast<double>(fixture.bytes.size());
}
BENCHMARK(BM_IniExportLargeFile)->Unit(benchmark::kMillisecond);

}  // namespace
