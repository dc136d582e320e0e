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
#include "support/BenchLinkRig.h"

#if __has_include("SimServer.h")
#include "SimServer.h"
#define KELVIX_BENCH_SIM 1
#endif

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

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

// The two kinds of channel the link runs over: loopback TCP and a pseudo-terminal (the
// serial path).
enum class Channel { Tcp, Pty };

// What a benchmark reports when it cannot reach its peer over the channel.
const char* unreachable(Channel channel)
{
    return channel == Channel::Tcp ? "connect" : "open";
}

// Reads requests on a descriptor (TCP: after accepting one connection) and answers each
// carriage return: with a real answer frame, or with a fixed blob of the same size.
class Responder {
public:
    enum class Mode { Frame, Blob };

    // TCP: listens on a free loopback port (port()). Pseudo-terminal: serves the master
    // side; the slave path is path().
    Responder(Mode mode, Channel channel) : mode_(mode), channel_(channel)
    {
        if (channel == Channel::Tcp)
            listenOnLoopback();
        else
            openPseudoTerminal();
        thread_ = std::thread([this] { run(); });
    }
    ~Responder()
    {
        stop_ = true;
        thread_.join();
        for (int fd : {fd_, slave_, listen_})
            if (fd >= 0)
                ::close(fd);
    }
    Channel channel() const { return channel_; }
    std::uint16_t port() const { return port_; }
    const std::string& path() const { return path_; }
    int slave() const { return slave_; }

private:
    void listenOnLoopback()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    void openPseudoTerminal()
    {
        fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(fd_);
        ::unlockpt(fd_);
        path_ = ::ptsname(fd_);
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
    }

    void run()
    {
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
    Channel channel_;
    int listen_ = -1;
    int fd_ = -1;
    int slave_ = -1;
    std::uint16_t port_ = 0;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

using bench::LinkRig;

// Connects a link to a responder over its channel.
bool attach(LinkRig& rig, const Responder& responder)
{
    return responder.channel() == Channel::Tcp ? rig.connectTcp(responder.port()) : rig.openPort(responder.path());
}

void runQueries(benchmark::State& st, LinkRig& rig)
{
    std::int64_t failures = 0;
    for (auto _ : st) {
        if (!rig.link->Service_Query("?IF"))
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
        if (!rig.link->Service_Query("?IF"))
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

// A bare round-trip peer: a responder that answers with a blob, and the descriptor to talk
// to it on (TCP: a loopback connection of our own; pseudo-terminal: its slave side).
class BareLine {
public:
    explicit BareLine(Channel channel)
        : responder_(Responder::Mode::Blob, channel),
          fd_(channel == Channel::Tcp ? connectLoopback(responder_.port()) : responder_.slave()),
          ownsFd_(channel == Channel::Tcp)
    {
    }
    ~BareLine()
    {
        if (ownsFd_ && fd_ >= 0)
            ::close(fd_);
    }
    BareLine(const BareLine&) = delete;
    BareLine& operator=(const BareLine&) = delete;
    int fd() const { return fd_; }  // -1: not reached

private:
    Responder responder_;
    int fd_;
    bool ownsFd_;
};

#ifdef KELVIX_BENCH_SIM
// The simulated controller, served over a channel.
struct SimRig {
    sim::SimDevice device;
    sim::SimServer server;
    Channel channel;

    explicit SimRig(Channel c) : server(device, options(c)), channel(c) {}
    // Starts the server and connects the rig to it.
    bool attach(LinkRig& rig)
    {
        if (!server.start())
            return false;
        return channel == Channel::Tcp ? rig.connectTcp(server.tcpPort()) : rig.openPort(server.ptyPath());
    }

private:
    static sim::ServerOptions options(Channel c)
    {
        sim::ServerOptions o;
        if (c == Channel::Tcp)
            o.tcpPort = 0;
        else
            o.pty = true;
        return o;
    }
};
#endif

// --- the benchmarks, each over either channel ------------------------------------------

void benchBareRoundTrip(benchmark::State& st, Channel channel)
{
    BareLine bare(channel);
    if (bare.fd() < 0) {
        st.SkipWithError(unreachable(channel));
        return;
    }
    runBare(st, bare.fd());
}

void benchServiceQueryResponder(benchmark::State& st, Channel channel)
{
    Responder responder(Responder::Mode::Frame, channel);
    LinkRig rig;
    if (!attach(rig, responder)) {
        st.SkipWithError(unreachable(channel));
        return;
    }
    runQueries(st, rig);
}

void benchSideBySideResponder(benchmark::State& st, Channel channel)
{
    BareLine bare(channel);
    Responder device(Responder::Mode::Frame, channel);
    LinkRig rig;
    if (bare.fd() < 0 || !attach(rig, device)) {
        st.SkipWithError("setup");
        return;
    }
    runSideBySide(st, bare.fd(), rig);
}

#ifdef KELVIX_BENCH_SIM
void benchServiceQuerySimulator(benchmark::State& st, Channel channel)
{
    SimRig sim(channel);
    LinkRig rig;
    if (!sim.attach(rig)) {
        st.SkipWithError("simulator");
        return;
    }
    runQueries(st, rig);
}

void benchSideBySideSimulator(benchmark::State& st, Channel channel)
{
    BareLine bare(channel);
    SimRig sim(channel);
    LinkRig rig;
    if (bare.fd() < 0 || !sim.attach(rig)) {
        st.SkipWithError("setup");
        return;
    }
    runSideBySide(st, bare.fd(), rig);
}
#endif

// Every benchmark runs over both channels, registered as BM_Tcp_<name> and then as
// BM_Pty_<name>, in the order of this list.
void registerBenchmarks()
{
    struct Row {
        const char* name;
        void (*body)(benchmark::State&, Channel);
    };
    static const Row kRows[] = {
        {"BareRoundTrip", benchBareRoundTrip},
        {"ServiceQuery_Responder", benchServiceQueryResponder},
#ifdef KELVIX_BENCH_SIM
        {"ServiceQuery_Simulator", benchServiceQuerySimulator},
        {"SideBySide_Simulator", benchSideBySideSimulator},
#endif
        {"SideBySide_Responder", benchSideBySideResponder},
    };
    for (const auto& [prefix, channel] : {std::pair{"BM_Tcp_", Channel::Tcp}, std::pair{"BM_Pty_", Channel::Pty}}) {
        for (const Row& row : kRows)
            benchmark::RegisterBenchmark((std::string(prefix) + row.name).c_str(), row.body, channel)->UseRealTime();
    }
}

// Registered before the shared entry runs, like the benchmarks of the other programs.
[[maybe_unused]] const bool registered = (registerBenchmarks(), true);

}  // namespace
