// Request rate and latency of the device link: Service_Query("?IF") over loopback TCP and
// over a pseudo-terminal, against the simulated controller and against a minimal
// responder, side by side with a bare round trip (write the same number of bytes, wait for
// a reply of the answer's size) over the same kind of channel.
//
//   bench_link --benchmark_counters_tabular=true

#include "link/EthTransport.h"
#include "link/FrameCodec.h"
#include "link/HexCodec.h"
#include "link/Link.h"
#include "link/LinuxSerialBridge.h"
#include "link/UsbTransport.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#if __has_include("SimServer.h")
#include "SimServer.h"
#define KELVIX_BENCH_SIM 1
#endif

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace kelvix;

constexpr const char* kIdentification = "4790-TEC SW G01     ";

// Reads requests on a descriptor (TCP: after accepting one connection) and answers each
// carriage return: with a real answer frame, or with a fixed blob of the same size.
class Responder {
public:
    enum class Mode { Frame, Blob };

    // TCP: listens on a free loopback port.
    explicit Responder(Mode mode) : mode_(mode) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // Pseudo-terminal: serves the master side; the slave path is path().
    Responder(Mode mode, bool /*pty*/) : mode_(mode) {
        fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(fd_);
        ::unlockpt(fd_);
        path_ = ::ptsname(fd_);
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        thread_ = std::thread([this] { run(); });
    }
    ~Responder() {
        stop_ = true;
        thread_.join();
        for (int fd : {fd_, slave_, listen_})
            if (fd >= 0)
                ::close(fd);
    }
    std::uint16_t port() const { return port_; }
    const std::string& path() const { return path_; }
    int slave() const { return slave_; }

private:
    void run() {
        if (listen_ >= 0) {
            pollfd p{listen_, POLLIN, 0};
            while (!stop_ && ::poll(&p, 1, 20) <= 0) {
            }
            if (stop_)
                return;
            fd_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            const int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        std::string pending;
        char buffer[4096];
        const std::string blob = std::string(link::BuildAnswerFrame(0, 0, kIdentification).bytes());
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                if (listen_ >= 0)
                    return;
                continue;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\r')) != std::string::npos;) {
                std::string out = blob;
                if (mode_ == Mode::Frame) {
                    const std::string_view f(pending.data(), end);
                    const auto address = static_cast<std::uint8_t>(link::HexToUc(f, 1));
                    const auto seq = static_cast<std::uint16_t>(link::HexToUi(f, 3));
                    out = std::string(link::BuildAnswerFrame(address, seq, kIdentification).bytes());
                }
                pending.erase(0, end + 1);
                [[maybe_unused]] ssize_t w = ::write(fd_, out.data(), out.size());
            }
        }
    }

    Mode mode_;
    int listen_ = -1;
    int fd_ = -1;
    int slave_ = -1;
    std::uint16_t port_ = 0;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A link with its environment, as the program builds it.
struct LinkRig {
    ui::WindowModel window;
    ui::PeriodicTimer timer{500};
    link::LinkState state;
    std::unique_ptr<link::Link> link;

    LinkRig() {
        window.add(ui::Kind::Label, "label_status");
        window.add(ui::Kind::Panel, "panel_connect");
        link = std::make_unique<link::Link>(state, link::LinkEnvironment{window, timer, {}});
        link->CommSetTimeout(link::STimeout::Normal);
    }
    bool connectTcp(std::uint16_t port) {
        state.ConETH = true;
        if (!link->eth().startConnect("127.0.0.1", port))
            return false;
        for (int k = 0; k < 2000 && !link->eth().isConnected(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.FTDI_Connected = link->eth().isConnected() && link->eth().drainInput();
        return state.FTDI_Connected;
    }
    bool openPort(const std::string& path) {
        state.ConETH = false;
        link->usb().driver().addPort(path);
        const auto count = link->usb().deviceCount();
        if (count.count == 0)
            return false;
        state.FTDI_Connected = link->usb().open(count.count - 1, 1000000);  // extra ports come last
        return state.FTDI_Connected;
    }
};

void runQueries(benchmark::State& st, LinkRig& rig)
{
    std::int64_t failures = 0;
    for (auto _ : st) {
        if (rig.link->Service_Query(0, "?IF"))
            ++failures;
    }
    st.SetItemsProcessed(st.iterations());
    st.counters["failures"] = static_cast<double>(failures);
}

// The bare round trip: write 15 bytes (a "?IF" request), read until the 32 bytes of an
// answer are back. False when no reply comes.
bool bareRoundTrip(int fd)
{
    static const std::string request(link::BuildRequestFrame('%', 0, "?IF", 1).bytes());
    static const std::size_t answerSize = link::BuildAnswerFrame(0, 0, kIdentification).length;
    char buffer[256];
    [[maybe_unused]] ssize_t w = ::write(fd, request.data(), request.size());
    std::size_t got = 0;
    while (got < answerSize) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void runBare(benchmark::State& st, int fd)
{
    for (auto _ : st) {
        if (!bareRoundTrip(fd)) {
            st.SkipWithError("no reply");
            return;
        }
    }
    st.SetItemsProcessed(st.iterations());
}

// One bare round trip and one request in turn, each timed on its own, so that both see the
// same load on the machine. Reports the mean of each in microseconds and their ratio.
void runSideBySide(benchmark::State& st, int bareFd, LinkRig& rig)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration bare{}, request{};
    std::int64_t failures = 0;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        if (!bareRoundTrip(bareFd)) {
            st.SkipWithError("no reply");
            return;
        }
        const auto t1 = Clock::now();
        if (rig.link->Service_Query(0, "?IF"))
            ++failures;
        request += Clock::now() - t1;
        bare += t1 - t0;
    }
    const double n = static_cast<double>(st.iterations());
    const double bareUs = std::chrono::duration<double, std::micro>(bare).count() / n;
    const double requestUs = std::chrono::duration<double, std::micro>(request).count() / n;
    st.counters["bare_us"] = bareUs;
    st.counters["request_us"] = requestUs;
    st.counters["ratio"] = requestUs / bareUs;
    st.counters["failures"] = static_cast<double>(failures);
}

int connectLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// --- TCP -------------------------------------------------------------------------------

void BM_Tcp_BareRoundTrip(benchmark::State& st)
{
    Responder responder(Responder::Mode::Blob);
    const int fd = connectLoopback(responder.port());
    if (fd < 0) {
        st.SkipWithError("connect");
        return;
    }
    runBare(st, fd);
    ::close(fd);
}
BENCHMARK(BM_Tcp_BareRoundTrip)->UseRealTime();

void BM_Tcp_ServiceQuery_Responder(benchmark::State& st)
{
    Responder responder(Responder::Mode::Frame);
    LinkRig rig;
    if (!rig.connectTcp(responder.port())) {
        st.SkipWithError("connect");
        return;
    }
    runQueries(st, rig);
}
BENCHMARK(BM_Tcp_ServiceQuery_Responder)->UseRealTime();

#ifdef KELVIX_BENCH_SIM
void BM_Tcp_ServiceQuery_Simulator(benchmark::State& st)
{
    sim::SimDevice device;
    sim::ServerOptions options;
    options.tcpPort = 0;
    sim::SimServer server(device, options);
    LinkRig rig;
    if (!server.start() || !rig.connectTcp(server.tcpPort())) {
        st.SkipWithError("simulator");
        return;
    }
    runQueries(st, rig);
}
BENCHMARK(BM_Tcp_ServiceQuery_Simulator)->UseRealTime();

void BM_Tcp_SideBySide_Simulator(benchmark::State& st)
{
    Responder bare(Responder::Mode::Blob);
    const int fd = connectLoopback(bare.port());
    sim::SimDevice device;
    sim::ServerOptions options;
    options.tcpPort = 0;
    sim::SimServer server(device, options);
    LinkRig rig;
    if (fd < 0 || !server.start() || !rig.connectTcp(server.tcpPort())) {
        st.SkipWithError("setup");
    } else {
        runSideBySide(st, fd, rig);
    }
    if (fd >= 0)
        ::close(fd);
}
BENCHMARK(BM_Tcp_SideBySide_Simulator)->UseRealTime();
#endif

void BM_Tcp_SideBySide_Responder(benchmark::State& st)
{
    Responder bare(Responder::Mode::Blob);
    Responder device(Responder::Mode::Frame);
    const int fd = connectLoopback(bare.port());
    LinkRig rig;
    if (fd < 0 || !rig.connectTcp(device.port())) {
        st.SkipWithError("setup");
    } else {
        runSideBySide(st, fd, rig);
    }
    if (fd >= 0)
        ::close(fd);
}
BENCHMARK(BM_Tcp_SideBySide_Responder)->UseRealTime();

// --- pseudo-terminal -------------------------------------------------------------------

void BM_Pty_BareRoundTrip(benchmark::State& st)
{
    Responder responder(Responder::Mode::Blob, true);
    runBare(st, responder.slave());
}
BENCHMARK(BM_Pty_BareRoundTrip)->UseRealTime();

void BM_Pty_ServiceQuery_Responder(benchmark::State& st)
{
    Responder responder(Responder::Mode::Frame, true);
    LinkRig rig;
    if (!rig.openPort(responder.path())) {
        st.SkipWithError("open");
        return;
    }
    runQueries(st, rig);
}
BENCHMARK(BM_Pty_ServiceQuery_Responder)->UseRealTime();

#ifdef KELVIX_BENCH_SIM
void BM_Pty_ServiceQuery_Simulator(benchmark::State& st)
{
    sim::SimDevice device;
    sim::ServerOptions options;
    options.pty = true;
    sim::SimServer server(device, options);
    LinkRig rig;
    if (!server.start() || !rig.openPort(server.ptyPath())) {
        st.SkipWithError("simulator");
        return;
    }
    runQueries(st, rig);
}
BENCHMARK(BM_Pty_ServiceQuery_Simulator)->UseRealTime();

void BM_Pty_SideBySide_Simulator(benchmark::State& st)
{
    Responder bare(Responder::Mode::Blob, true);
    sim::SimDevice device;
    sim::ServerOptions options;
    options.pty = true;
    sim::SimServer server(device, options);
    LinkRig rig;
    if (!server.start() || !rig.openPort(server.ptyPath())) {
        st.SkipWithError("setup");
        return;
    }
    runSideBySide(st, bare.slave(), rig);
}
BENCHMARK(BM_Pty_SideBySide_Simulator)->UseRealTime();
#endif

void BM_Pty_SideBySide_Responder(benchmark::State& st)
{
    Responder bare(Responder::Mode::Blob, true);
    Responder device(Responder::Mode::Frame, true);
    LinkRig rig;
    if (!rig.openPort(device.path())) {
        st.SkipWithError("setup");
        return;
    }
    runSideBySide(st, bare.slave(), rig);
}
BENCHMARK(BM_Pty_SideBySide_Responder)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
