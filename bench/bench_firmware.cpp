// Firmware download throughput: a whole update of a generated Intel-HEX file against the
// simulated controller, over loopback TCP and over a pseudo-terminal at 1,000,000 baud,
// measured against the wire time of the same bytes at 1,000,000 baud (10 bits a byte; over
// TCP the bytes of the download counted on the connection, over the pseudo-terminal the
// "?BS" request and answer frames); and our own processing per "?BS" frame (reading the file,
// framing, CRC, decoding the answer) against the wire time of one frame.
//
//   bench_firmware --benchmark_counters_tabular=true

#include "app/BootLoaderLayout.h"
#include "link/FrameCodec.h"
#include "link/HexCodec.h"
#include "maintenance/FirmwareSource.h"
#include "maintenance/FirmwareUpdate.h"
#include "support/BenchLinkRig.h"
#include "support/HexFileText.h"
#include "support/TcpByteCount.h"

#include "SimServer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>

namespace {

using namespace kelvix;
using Clock = std::chrono::steady_clock;

constexpr double kBaud = 1000000.0;
constexpr double kBitsPerByte = 10.0;
constexpr int kFileLines = 3000;
constexpr std::size_t kAnswerFrameBytes = 20;  // "!", address, sequence nr, 8 flag digits, CRC, CR

struct HexFile {
    QTemporaryDir dir;
    QString path;
    std::vector<std::string> frames;  // record text of every "?BS" frame

    explicit HexFile(int lines) : path(dir.filePath("Firmware.hex"))
    {
        std::ofstream(path.toStdString(), std::ios::binary) << bench::hexFileText(lines);
        maintenance::FirmwareSource source;
        source.fopen(path);
        maintenance::FirmwareFramer framer(source);
        while (!framer.finished())
            frames.push_back(framer.next().text);
    }
    // Bytes of the "?BS" requests and their answers.
    double frameBytes() const
    {
        double bytes = 0;
        for (const std::string& f : frames)
            bytes += static_cast<double>(link::kFrameOverhead + 11 + f.size() + kAnswerFrameBytes);
        return bytes;
    }
};

enum class Channel { Tcp, Pty };

double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_FirmwareDownload(benchmark::State& st, Channel channel)
{
    const HexFile file(kFileLines);
    sim::SimDevice device;
    sim::ServerOptions options;
    if (channel == Channel::Tcp)
        options.tcpPort = 0;
    else
        options.pty = true;
    sim::SimServer server(device, options);
    bench::LinkRig rig;
    if (!server.start() ||
        !(channel == Channel::Tcp ? rig.connectTcp(server.tcpPort()) : rig.openPort(server.ptyPath()))) {
        st.SkipWithError("simulator");
        return;
    }
    device.withBootloader([](sim::Bootloader& b) { b.setClearTime(std::chrono::milliseconds(0)); });

    ui::WindowModel window;
    window.add(ui::Kind::GroupBox, "groupBox_BootLoader");
    app::buildBootLoaderGroup(window, "groupBox_BootLoader");
    ui::PeriodicTimer timer;
    bool requested = false;
    maintenance::FirmwareUpdate update(window, *rig.link, timer, requested, {});
    update.startRemote(file.path);  // no message boxes

    // Bytes on the line while downloading: counted on the TCP connection; the frames over the
    // pseudo-terminal, where the kernel counts nothing.
    auto bytesSoFar = [&] {
        return channel == Channel::Tcp ? static_cast<double>(bench::loopbackBytesExchanged(server.tcpPort())) : 0.0;
    };
    Clock::duration downloading{};
    double downloadBytes = 0;
    std::int64_t frames = 0;
    for (auto _ : st) {
        // The verification is made to fail so that the device does not restart between runs;
        // only the download is timed.
        device.powerUp(sim::Clock::now());  // "Reset TEC": the error bits of the last run are gone
        device.withBootloader([](sim::Bootloader& b) { b.injectErrors(0x8, sim::BootStage::Verify); });
        requested = true;
        Clock::time_point started{};
        while (requested) {
            if (update.step() == maintenance::FirmwareUpdate::Step::Download && started == Clock::time_point{}) {
                downloadBytes -= bytesSoFar();
                started = Clock::now();
            }
            if (update.step() == maintenance::FirmwareUpdate::Step::WaitVerified && started != Clock::time_point{}) {
                downloading += Clock::now() - started;
                downloadBytes += bytesSoFar();
                started = Clock::time_point{};
            }
            update.BootloaderExec();
        }
        frames += static_cast<std::int64_t>(file.frames.size());
    }
    const double runs = static_cast<double>(st.iterations());
    const double seconds = std::chrono::duration<double>(downloading).count() / runs;
    const double bytes = channel == Channel::Tcp ? downloadBytes / runs : file.frameBytes();
    const double wireSeconds = bytes * kBitsPerByte / kBaud;
    st.counters["lines_per_s"] = (kFileLines + 1) / seconds;
    st.counters["download_ms"] = seconds * 1000;
    st.counters["bytes"] = bytes;
    st.counters["wire_ms"] = wireSeconds * 1000;
    st.counters["ratio"] = seconds / wireSeconds;
    st.counters["frames"] = static_cast<double>(frames) / runs;
    if (update.remoteStatus() != maintenance::FirmwareUpdateStatus::Error ||
        !update.remoteErrorText().contains("Unspecified error"))
        st.SkipWithError("the update did not reach the device's verdict");
}

// Our own work per frame: reading and cutting the file, building the request frame with its
// CRC, and parsing the answer frame, without any line.
void BM_FrameProcessing(benchmark::State& st)
{
    const HexFile file(kFileLines);
    maintenance::FirmwareSource source;
    maintenance::FirmwareFramer framer(source);
    link::FrameParser parser;
    const std::string answer(link::BuildAnswerFrame(0, 1, "00000003").bytes());
    std::string payload;
    std::int64_t frames = 0;
    double wireBytes = 0;
    source.fopen(file.path);
    const double cpuStart = threadCpuSeconds();
    for (auto _ : st) {
        if (framer.finished()) {
            source.fseek(0);
            framer.reset();
        }
        const maintenance::FirmwareFramer::Frame frame = framer.next();
        payload.assign("?BS");
        link::AddUlHex(payload, static_cast<std::uint32_t>(frame.text.size()));
        payload += frame.text;
        const link::BuiltFrame request = link::BuildRequestFrame('%', 0, payload, 1);
        benchmark::DoNotOptimize(request.crc);
        for (char c : answer)
            parser.decode_data_frame(c);
        benchmark::DoNotOptimize(parser.answerPayload());
        wireBytes += static_cast<double>(request.length + answer.size());
        ++frames;
    }
    const double cpuPerFrame = (threadCpuSeconds() - cpuStart) / static_cast<double>(frames);
    const double perFrameWire = wireBytes / static_cast<double>(frames) * kBitsPerByte / kBaud;
    st.counters["wire_us_per_frame"] = perFrameWire * 1e6;
    st.counters["cpu_us_per_frame"] = cpuPerFrame * 1e6;
    st.counters["cpu_share_of_wire_pct"] = 100.0 * cpuPerFrame / perFrameWire;
    st.SetItemsProcessed(frames);
}

}  // namespace

BENCHMARK_CAPTURE(BM_FirmwareDownload, Tcp, Channel::Tcp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_FirmwareDownload, Pty, Channel::Pty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FrameProcessing)->Unit(benchmark::kMicrosecond);
