// End-to-end operations against the simulated controller with its answers paced as on a
// serial line at 1,000,000 baud (the simulator's wire speed), over loopback TCP: what a user
// at that line speed waits for. The figure is the real time per operation; the floor is the
// time the line alone needs for what the operation exchanged.
//
//   BM_WireStartupConfigRead  the configuration read after connecting: the binding walk over
//                             the whole window for the limits, then for the values
//   BM_WireMonitorRefresh     one monitor refresh: the walk one main cycle makes for the
//                             monitored values
//   BM_WireFirmwareDownload   the "?BS" transfer of a firmware update of a generated Intel-HEX
//                             file (1,000 data records of 16 bytes and an end record: 16,000
//                             data bytes, 45,013 bytes of text); only the download step is
//                             timed and counted, the bootloader's activation, memory clearing
//                             (its time set to 0) and verification are not
//   BM_WireLutDownload        a lookup-table download of a generated CSV (1,000 records in
//                             19,514 bytes: 32 pages of 256 bytes) from the first page to the
//                             analysis verdict, the device answering without busy rounds
//
// Counters per operation, from the bytes the simulator actually read and wrote while it ran:
// requests, bytes (requests and answers) and wire_floor_s = bytes x 10 / 1,000,000 (start, 8
// data and stop bits a byte). The time over the floor is our own overhead: the program's
// processing, and per request the thread switches on the loopback and the simulator's timer
// waking up for the answer (no fixed waits or poll intervals). On a busy machine those
// wake-ups take several hundred microseconds a request.
//
//   bench_wire_paced --benchmark_counters_tabular=true

#include "app/BootLoaderLayout.h"
#include "app/MainWindowLayout.h"
#include "binding/BindingEngine.h"
#include "maintenance/FirmwareUpdate.h"
#include "maintenance/LutDevice.h"
#include "maintenance/LutDownload.h"
#include "params/DeviceCommands.h"
#include "params/LutTable.h"
#include "support/BenchLinkRig.h"
#include "support/HexFileText.h"
#include "ui/model/PeriodicTimer.h"

#include "SimServer.h"

#include <QByteArray>
#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace kelvix;
using namespace std::chrono_literals;

constexpr std::uint32_t kBaud = 1000000;
constexpr double kBitsPerByte = 10.0;
constexpr int kHexDataRecords = 1000;
constexpr int kLutRecords = 1000;

// The simulator with its wire speed and the program's link to it over TCP.
struct PacedLink {
    sim::SimDevice device;
    std::unique_ptr<sim::SimServer> server;
    bench::LinkRig rig;
    bool ok = false;

    PacedLink()
    {
        sim::ServerOptions options;
        options.tcpPort = 0;
        options.wireSpeed = kBaud;
        server = std::make_unique<sim::SimServer>(device, options);
        ok = server->start() && rig.connectTcp(server->tcpPort());
        rig.state.serviceComOk = rig.state.bootloaderComOk = ok;
    }
};

// Adds up what the simulator exchanged between begin() and end(), over all iterations.
class WireTally {
public:
    explicit WireTally(const sim::SimServer& server) : server_(server) {}
    void begin() { start_ = server_.wireCounts(); }
    void end()
    {
        const sim::WireCounts d = server_.wireCounts() - start_;
        requests_ += static_cast<double>(d.requests);
        bytes_ += static_cast<double>(d.bytesIn + d.bytesOut);
    }
    void report(benchmark::State& st) const
    {
        const double n = static_cast<double>(st.iterations());
        if (n == 0)
            return;
        st.counters["requests"] = requests_ / n;
        st.counters["bytes"] = bytes_ / n;
        st.counters["wire_floor_s"] = bytes_ / n * kBitsPerByte / kBaud;
    }

private:
    const sim::SimServer& server_;
    sim::WireCounts start_;
    double requests_ = 0;
    double bytes_ = 0;
};

// --- binding walks ---

struct WalkRig {
    PacedLink paced;
    ui::WindowModel window;
    std::unique_ptr<params::DeviceCommands> commands;
    std::unique_ptr<params::BindingEngine> engine;

    WalkRig()
    {
        app::buildMainWindow(window);
        if (!paced.ok)
            return;
        link::Link& link = *paced.rig.link;
        commands = std::make_unique<params::DeviceCommands>(
            link, [] { return false; }, [](const QString&) {});
        engine = std::make_unique<params::BindingEngine>(
            window, *commands, paced.rig.state, [&link] { link.CommError(); }, [](const QString&) {},
            QLocale(QLocale::English));
    }
    void startupRead()
    {
        engine->PAR_Config(params::WalkMode::Limits);
        engine->PAR_Config(params::WalkMode::Read);
    }
};

// Times `walks` per iteration; the monitor refresh starts, as after connecting, with the
// limits and values read.
void runWalks(benchmark::State& st, bool readFirst, const std::function<void(WalkRig&)>& walks)
{
    WalkRig rig;
    if (!rig.paced.ok) {
        st.SkipWithError("could not connect to the simulator");
        return;
    }
    if (readFirst)
        rig.startupRead();
    WireTally tally(*rig.paced.server);
    for (auto _ : st) {
        tally.begin();
        walks(rig);
        tally.end();
    }
    if (!rig.paced.rig.state.serviceComOk)
        st.SkipWithError("the link dropped during the walks");
    tally.report(st);
}

void BM_WireStartupConfigRead(benchmark::State& st)
{
    runWalks(st, false, [](WalkRig& rig) { rig.startupRead(); });
}

void BM_WireMonitorRefresh(benchmark::State& st)
{
    runWalks(st, true, [](WalkRig& rig) { rig.engine->PAR_Config(params::WalkMode::Monitor); });
}

// --- firmware download ---

void BM_WireFirmwareDownload(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Firmware.hex");
    std::ofstream(path.toStdString(), std::ios::binary) << bench::hexFileText(kHexDataRecords);
    PacedLink paced;
    if (!paced.ok) {
        st.SkipWithError("could not connect to the simulator");
        return;
    }
    paced.device.withBootloader([](sim::Bootloader& b) { b.setClearTime(0ms); });

    ui::WindowModel window;
    window.add(ui::Kind::GroupBox, "groupBox_BootLoader");
    app::buildBootLoaderGroup(window, "groupBox_BootLoader");
    ui::PeriodicTimer timer;
    bool requested = false;
    maintenance::FirmwareUpdate update(window, *paced.rig.link, timer, requested, {});
    update.startRemote(path);  // no message boxes

    WireTally tally(*paced.server);
    for (auto _ : st) {
        st.PauseTiming();
        // The verification is made to fail so that the device does not restart between runs.
        paced.device.powerUp(sim::Clock::now());  // the error bits of the last run are gone
        paced.device.withBootloader([](sim::Bootloader& b) { b.injectErrors(0x8, sim::BootStage::Verify); });
        requested = true;
        bool downloading = false;
        while (requested) {
            if (update.step() == maintenance::FirmwareUpdate::Step::Download && !downloading) {
                downloading = true;
                tally.begin();
                st.ResumeTiming();
            } else if (update.step() == maintenance::FirmwareUpdate::Step::WaitVerified && downloading) {
                st.PauseTiming();
                tally.end();
                downloading = false;
            }
            update.BootloaderExec();
        }
        st.ResumeTiming();
    }
    if (update.remoteStatus() != maintenance::FirmwareUpdateStatus::Error ||
        !update.remoteErrorText().contains("Unspecified error"))
        st.SkipWithError("the update did not reach the device's verdict");
    tally.report(st);
}

// --- lookup-table download ---

// One sub table of `records` records in all: table info, ramps and waits, table end, EOF.
QByteArray lutFile(int records)
{
    QByteArray csv = "Instruction;Field 1;Field 2\r\nTABLE_INFO;START;1\r\nSTATUS;ENABLE;\r\n";
    for (int k = 0; k < records - 4; ++k)
        csv += k % 2 == 0 ? "LIN_RAMP_TIME;300;25.5\r\n" : "WAIT;TIME;150\r\n";
    return csv + "TABLE_INFO;END;1\r\nEOF;;\r\n";
}

void BM_WireLutDownload(benchmark::State& st)
{
    params::lut::LutTable table;
    if (!table.loadBytes(lutFile(kLutRecords), QLocale(QLocale::English)).ok() ||
        table.LUT_NrOfRecords != static_cast<std::uint32_t>(kLutRecords)) {
        st.SkipWithError("the generated table does not compile");
        return;
    }
    PacedLink paced;
    if (!paced.ok) {
        st.SkipWithError("could not connect to the simulator");
        return;
    }
    paced.device.withLookupTable([](sim::LookupTableDevice& lut) {
        auto s = lut.settings();
        s.eraseBusyAnswers = s.pageBusyAnswers = s.analysisBusyAnswers = 0;
        lut.setSettings(s);
    });
    ui::WindowModel window;
    ui::Element& progress = window.add(ui::Kind::ProgressBar, "progressBar_LUT");
    ui::Element& info = window.add(ui::Kind::Label, "label_LUT_Info");
    maintenance::LinkLutDevice device(*paced.rig.link);
    maintenance::LutDownload download(device, progress, info);

    WireTally tally(*paced.server);
    bool succeeded = true;
    for (auto _ : st) {
        tally.begin();
        bool requested = true;
        do
            download.LUT_DownloadManager(requested, table.memory(), table.LUT_NrOfRecords);
        while (download.state() != maintenance::LutDownload::State::Idle);
        tally.end();
        succeeded = succeeded && info.text() == QStringLiteral("Download Successful");
    }
    if (!succeeded)
        st.SkipWithError("the download did not succeed");
    tally.report(st);
}

}  // namespace

BENCHMARK(BM_WireStartupConfigRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WireMonitorRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WireFirmwareDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WireLutDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
