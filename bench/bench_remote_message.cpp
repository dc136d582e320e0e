// The longest the main cycle is held by one remote message, at the bounds of a message: the
// message of a client that asks for the sample data 3,000 times, and one that exports the
// configuration 1,000 times (the whole program without a device). Counters: reply_chars (the
// reply's size) and run (the sub-commands that did their work). Target: well under a second
// per message, so that the device keeps being served.

#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "remote/RemoteCommands.h"
#include "remote/RemoteFraming.h"

#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace kelvix;

QString repeated(const QString& subCommand, int times)
{
    QStringList pieces;
    for (int k = 0; k < times; ++k)
        pieces << subCommand;
    return pieces.join(QLatin1Char('<'));
}

// A full sample cache and nothing else.
class SamplesOnly final : public remote::RemoteEngine {
public:
    int asked = 0;
    bool serviceComOk() const override { return true; }
    bool wrongVersionConnected() const override { return false; }
    bool resetIsPending() const override { return false; }
    void raiseFlag(remote::RemoteFlag) override {}
    void importIniConfig(const QString&) override {}
    void exportIniConfig(const QString&) override {}
    Staged stageText(const QString&, const QString&) override { return Staged::Accepted; }
    bool selectEntry(const QString&, const QString&) override { return true; }
    QString rawValue(const QString&) override { return {}; }
    bool loadHardwareDefaults(const QString&) override { return true; }
    void setImportExpertOnlySameSerial(bool) override {}
    bool resetButtonEnabled() override { return true; }
    void writeRecordMode(std::int32_t) override {}
    std::vector<remote::SamplePoint> newestSamples(int maxPoints) override
    {
        ++asked;
        return std::vector<remote::SamplePoint>(
            static_cast<std::size_t>(maxPoints),
            remote::SamplePoint{-21.54321f, 1.234567f, 45.6789f, 25.0f, -0.5f, 99.9f});
    }
    std::optional<remote::ParameterMeta> readParameterMeta(std::uint16_t, std::uint8_t) override { return {}; }
    void bootloaderStart(const QString&) override {}
    remote::FirmwareUpdateStatus bootloaderStatus() override { return {}; }
};

void BM_RemoteMessageOfSampleRequests(benchmark::State& state)
{
    SamplesOnly engine;
    remote::RemoteCommands commands(engine, QLocale::c());
    const QString body = repeated(QStringLiteral("DSO|GET ALL DATA"), 3000);
    qsizetype replyChars = 0;
    for (auto _ : state) {
        engine.asked = 0;
        const QString reply = remote::finishReply(commands.ProcessMessage(body), {.serviceComOk = true});
        replyChars = reply.size();
        benchmark::DoNotOptimize(replyChars);
    }
    state.counters["reply_chars"] = static_cast<double>(replyChars);
    state.counters["run"] = engine.asked;
}
BENCHMARK(BM_RemoteMessageOfSampleRequests)->Unit(benchmark::kMillisecond);

void BM_RemoteMessageOfExports(benchmark::State& state)
{
    ui::WindowModel window;
    app::buildMainWindow(window);
    app::Kelvix kelvix(window, app::KelvixSettings{});
    remote::RemoteCommands commands(kelvix.remoteEngine(), QLocale::c());
    QTemporaryDir dir;
    const QString body = repeated(QStringLiteral("Export Config|") + dir.filePath(QStringLiteral("x.ini")), 1000);
    qsizetype replyChars = 0;
    for (auto _ : state) {
        const QString reply = remote::finishReply(commands.ProcessMessage(body), {});
        replyChars = reply.size();
        benchmark::DoNotOptimize(replyChars);
    }
    state.counters["reply_chars"] = static_cast<double>(replyChars);
}
BENCHMARK(BM_RemoteMessageOfExports)->Unit(benchmark::kMillisecond);

}  // namespace
