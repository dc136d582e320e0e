// The simulator's ports, in-process: TCP on a free loopback port, the pseudo-terminal and the
// control port, with the faults that only show on a real connection.

#include "LineSpeed.h"
#include "LoopbackSocket.h"
#include "SimDevice.h"
#include "SimServer.h"

#include "link/FrameCodec.h"
#include "link/FrameText.h"
#include "link/HexCodec.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace kelvix;
using namespace kelvix::sim;
using namespace std::chrono_literals;

namespace {

// Safety net only: a broken simulator makes a test fail instead of hang.
constexpr auto kGiveUp = 5s;

using sim::test::connectTo;

// Waits for `want` replies (or the peer closing); returns what was decoded.
struct Received {
    // Runs a real SimServer in-process over a SimDevice and talks to it through plain file
    // descriptors: a TCP socket from connectTo, the pseudo-terminal the server opens, or the text
    // control port. Requests are built with BuildRequestFrame and written straight to the
    // descriptor. receive polls and passes every chunk through one FrameParser until enough
    // replies are decoded, the peer closes or kGiveUp passes. The fixture keeps each descriptor it
    // opens and closes them all in TearDown before the server is destroyed. Faults set on the
    // device, such as split, delayed or merged replies, dropped connections and resets, are
    // checked on real bytes, and one test steers the device from a second thread while the server
    // answers.
    std::vector<link::DecodedReply> replies;
    bool closed = false;
    std::string bytes;
};

// The loop checks the count only before each read, so a chunk carrying merged replies can leave
// more than want in the result.
Received receive(int fd, std::size_t want)
{
    Received r;
    // One parser lives across all reads, so a frame that arrives in several pieces is joined
    // before it is decoded.
    link::FrameParser parser;
    const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
    while (r.replies.size() < want && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waiting at most 50 ms per poll keeps the deadline checked even when nothing arrives.
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buffer[2048];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // End of file, or any error other than EAGAIN, EINTR or EIO, counts as the peer closing.
        // Those three only repeat the wait, so an EIO read on a pseudo-terminal is not taken as a
        // close.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)) {
            r.closed = true;
            break;
        }
        if (n < 0)
            continue;
        r.bytes.append(buffer, static_cast<std::size_t>(n));
        for (auto& reply : link::decodeReplies(parser, std::string_view(buffer, static_cast<std::size_t>(n))))
            r.replies.push_back(std::move(reply));
    }
    return r;
}

bool sendRequest(int fd, std::string_view payload, std::uint16_t seq, std::uint8_t address = 0)
{
    // Every request is framed with '%' and address 0 unless given. A write shorter than the whole
    // frame counts as a failure.
    const auto frame = link::BuildRequestFrame('%', address, payload, seq);
    return write(fd, frame.bytes().data(), frame.length) == static_cast<ssize_t>(frame.length);
}

template <class Predicate>
bool eventually(Predicate done)
{
    // done is checked before the first sleep, so a condition that already holds returns at once.
    // Otherwise it is retried every 5 ms until kGiveUp.
    const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

ServerOptions tcpOnly()
{
    ServerOptions o;
    // Port 0 is asked for here; after start, the test reads the port actually used from tcpPort().
    o.tcpPort = 0;
    return o;
}

ServerOptions ptyOnly(bool checkLineSpeed = false)
{
    ServerOptions o;
    o.pty = true;
    o.checkLineSpeed = checkLineSpeed;
    return o;
}

class SimServerTest : public ::testing::Test {
protected:
    void start(ServerOptions options)
    {
        server = std::make_unique<SimServer>(device, std::move(options));
        std::string error;
        // The error text the server fills in is shown with the failure. The ASSERT leaves only
        // this helper, not the calling test.
        ASSERT_TRUE(server->start(&error)) << error;
    }
    void TearDown() override
    {
        // Descriptors are closed first and the server destroyed after.
        for (int fd : fds)
            close(fd);
        server.reset();
    }
    int connect()
    {
        const int fd = connectTo(server->tcpPort());
        EXPECT_GE(fd, 0);
        // The descriptor is recorded so TearDown closes it whatever the test's outcome.
        fds.push_back(fd);
        return fd;
    }

    SimDevice device;
    std::unique_ptr<SimServer> server;
    std::vector<int> fds;
};

}  // namespace

TEST_F(SimServerTest, TcpQueryAndAcknowledgedSet)
{
    start(tcpOnly());
    ASSERT_NE(server->tcpPort(), 0);
    const int fd = connect();
    ASSERT_TRUE(sendRequest(fd, "?IF", 1));
    auto r = receive(fd, 1);
    ASSERT_EQ(r.replies.size(), 1u);
    // The identity answer is compared in full, including its trailing spaces, and the reply must
    // echo sequence number 1.
    EXPECT_EQ(r.replies[0].payload, "4790-TEC SW G01     ");
    EXPECT_EQ(r.replies[0].sequenceNr, 1);

    const std::string set =
        "PS0002000201"
        "00000001";
    ASSERT_TRUE(sendRequest(fd, set, 2));
    r = receive(fd, 1);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].kind, link::DecodedReply::Kind::Ack);
    // The acknowledgement carries the CRC of the request it answers, so the same frame rebuilt
    // with sequence 2 must give the same value.
    EXPECT_EQ(r.replies[0].echoedCrc, link::BuildRequestFrame('%', 0, set, 2).crc);
}

TEST_F(SimServerTest, SplitDelayedAndMergedRepliesArriveIntact)
{
    ServerOptions options = tcpOnly();
    options.splitGap = 5ms;
    start(options);
    const int fd = connect();

    // Split replies reach the socket in pieces splitGap apart, and the single parser in receive
    // must join them into one reply.
    device.splitReplies(4, 1);
    ASSERT_TRUE(sendRequest(fd, "?IF", 10));
    auto r = receive(fd, 1);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].payload, "4790-TEC SW G01     ");

    // A 30 ms delay is far inside kGiveUp. The reply must still carry sequence 11, and the delay
    // is cleared before the next step.
    device.setReplyDelay(30ms);
    ASSERT_TRUE(sendRequest(fd, "?VI", 11));
    r = receive(fd, 1);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].sequenceNr, 11);
    device.setReplyDelay(0ms);

    device.mergeReplies(1);
    ASSERT_TRUE(sendRequest(fd, "?DS", 12));
    // With merging on, two replies are awaited for one request and both must carry the same
    // payload.
    r = receive(fd, 2);
    ASSERT_EQ(r.replies.size(), 2u);
    EXPECT_EQ(r.replies[0].payload, r.replies[1].payload);
}

TEST_F(SimServerTest, ConnectionClosingFaults)
{
    start(tcpOnly());
    int fd = connect();
    device.closeConnectionOnRequest(1);
    ASSERT_TRUE(sendRequest(fd, "?IF", 1));
    // The device drops the connection instead of answering, so receive sees the close rather than
    // a reply.
    EXPECT_TRUE(receive(fd, 1).closed);

    // A fresh connection is then served normally.
    fd = connect();
    ASSERT_TRUE(sendRequest(fd, "?IF", 2));
    EXPECT_EQ(receive(fd, 1).replies.size(), 1u);
    server->closeConnection();
    EXPECT_TRUE(receive(fd, 1).closed);
    // Both connections count, the one the device dropped and the one the server closed.
    EXPECT_EQ(server->connectionsAccepted(), 2);
}

TEST_F(SimServerTest, NewConnectionReplacesTheOldOne)
{
    start(tcpOnly());
    const int first = connect();
    ASSERT_TRUE(sendRequest(first, "?IF", 1));
    ASSERT_EQ(receive(first, 1).replies.size(), 1u);
    const int second = connect();
    // Accepting the second connection closes the first, which the first socket sees as end of
    // file.
    EXPECT_TRUE(receive(first, 1).closed);
    ASSERT_TRUE(sendRequest(second, "?IF", 2));
    EXPECT_EQ(receive(second, 1).replies.size(), 1u);
}

TEST_F(SimServerTest, ResetDropsTheConnectionAndTheDeviceComesBack)
{
    device.setResetSilence(100ms);
    start(tcpOnly());
    int fd = connect();
    ASSERT_TRUE(sendRequest(fd, "RS", 1));
    // Two replies are awaited but only the acknowledgement comes. The close that follows the reset
    // ends receive early.
    auto r = receive(fd, 2);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].kind, link::DecodedReply::Kind::Ack);
    EXPECT_TRUE(r.closed);

    // Connecting again only after the device has left resetting makes the next request certain to
    // be answered, by the second boot.
    ASSERT_TRUE(eventually([&] { return !device.resetting(); }));
    fd = connect();
    ASSERT_TRUE(sendRequest(fd, "?IF", 2));
    EXPECT_EQ(receive(fd, 1).replies.size(), 1u);
    EXPECT_EQ(device.bootCount(), 2);
}

TEST_F(SimServerTest, PseudoTerminalServesRequestsAndFollowsSpeedChanges)
{
    start(ptyOnly());
    ASSERT_FALSE(server->ptyPath().empty());
    // O_NOCTTY keeps the opened terminal from becoming the test process's controlling terminal.
    const int fd = open(server->ptyPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    // Raw mode stops echo, line buffering and character translation, so frames pass through byte
    // for byte.
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0);

    ASSERT_TRUE(sendRequest(fd, "?IF", 3));
    const auto r = receive(fd, 1);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].payload, "4790-TEC SW G01     ");

    std::string cs = "CS";
    link::AddUlHex(cs, 1000000);
    // The speed change goes to the broadcast address. Its effect is checked on the line speed the
    // pseudo-terminal reports, not on a reply.
    ASSERT_TRUE(sendRequest(fd, cs, 4, link::kBroadcastAddress));
    EXPECT_TRUE(eventually([&] { return getLineSpeed(fd) == 1000000u; }));
}

TEST_F(SimServerTest, PseudoTerminalIgnoresBytesAtTheWrongSpeedWhenChecking)
{
    std::mutex mutex;
    int ignored = 0;
    ServerOptions options = ptyOnly(true);
    // The trace runs on the server thread, so the counter is guarded by the mutex.
    options.trace = [&](const TraceEntry& e) {
        std::lock_guard lock(mutex);
        ignored += e.note.find("ignored") != std::string_view::npos ? 1 : 0;
    };
    start(options);
    const int fd = open(server->ptyPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    // 115200 differs from the speed the device listens at, so with checking on, the device must
    // drop these bytes and trace a note saying they were ignored.
    ASSERT_TRUE(setLineSpeed(fd, 115200));
    ASSERT_TRUE(sendRequest(fd, "?IF", 5));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return ignored > 0;
    }));
    ASSERT_TRUE(setLineSpeed(fd, 57600));  // what the device listens at
    ASSERT_TRUE(sendRequest(fd, "?VI", 6));
    const auto r = receive(fd, 1);
    ASSERT_EQ(r.replies.size(), 1u);
    // Only one reply arrives for two requests, and its sequence number is 6.
    EXPECT_EQ(r.replies[0].sequenceNr, 6);  // the first request was garbage to the device
}

TEST_F(SimServerTest, ControlPortAndTrace)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    ServerOptions options = tcpOnly();
    options.controlPort = 0;
    options.trace = [&](const TraceEntry& e) {
        std::lock_guard lock(mutex);
        lines.push_back(formatTraceLine(e));
    };
    start(options);
    const int control = connectTo(server->controlPort());
    ASSERT_GE(control, 0);
    fds.push_back(control);
    // Three command lines are sent at once, and the answers are awaited until three newlines have
    // arrived.
    const std::string commands = "stale 2\nbogus\nstatus\n";
    ASSERT_EQ(write(control, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
    std::string answers;
    ASSERT_TRUE(eventually([&] {
        char buffer[512];
        pollfd p{control, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            const ssize_t n = read(control, buffer, sizeof buffer);
            if (n > 0)
                answers.append(buffer, static_cast<std::size_t>(n));
        }
        return std::count(answers.begin(), answers.end(), '\n') >= 3;
    }));
    // "stale 2" is answered first with a bare "ok". The unknown command gets an error naming it,
    // and status reports boot, address and speed.
    EXPECT_EQ(answers.substr(0, 3), "ok\n");
    EXPECT_NE(answers.find("error unknown command 'bogus'"), std::string::npos);
    EXPECT_NE(answers.find("ok boot 1 address 0 speed 57600"), std::string::npos);
    EXPECT_EQ(device.faults().staleSequence, 2);

    const int fd = connect();
    // The sequence number 0x42 appears in the trace line as 0042. The stale-sequence fault set
    // above is noted on the same line.
    ASSERT_TRUE(sendRequest(fd, "?IF", 0x42));
    ASSERT_EQ(receive(fd, 1).replies.size(), 1u);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("tcp %00/0042 ?IF -> answer 4790-TEC SW G01"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("fault: stale sequence nr"), std::string::npos) << lines.back();
}

// Tests steer a device while the server thread serves it: every outside call must go through
// the device's lock (a ThreadSanitizer build checks that) and no request may go unanswered.
TEST_F(SimServerTest, DeviceSteeredFromAnotherThreadWhileServingAnswersEveryRequest)
{
    start(tcpOnly());
    const int fd = connect();
    // A raw parameter id whose value the steering thread keeps forcing while requests are served.
    constexpr std::uint32_t kTargetTemp = 0x00020014;
    std::atomic<bool> done{false};
    std::atomic<int> steps{0};
    std::thread steer([&] {
        // Each pass changes mangling, reset silence, state override, a forced value and the
        // ambient, then reads state back and updates the device, all from this thread.
        for (int i = 0; !done; ++i) {
            device.mangleAnswers(i % 2 ? 40 : 0, static_cast<std::uint64_t>(i));
            device.setResetSilence(std::chrono::milliseconds(100 + i % 5));
            device.setStateOverride(i % 3 ? std::optional(DeviceState::Run) : std::nullopt);
            device.forceValue(kTargetTemp, 1, static_cast<std::uint32_t>(i));
            Environment env = device.environment();
            env.ambient = 20.0 + i % 10;
            device.setEnvironment(env);
            (void)device.parameter(kTargetTemp, 1);
            (void)device.bootCount();
            (void)device.state();
            (void)device.faults();
            device.update();
            ++steps;
            std::this_thread::yield();
        }
    });
    int answered = 0;
    constexpr int kRequests = 300;
    for (std::uint16_t seq = 1; seq <= kRequests; ++seq) {
        ASSERT_TRUE(sendRequest(fd, "?DS", seq));
        const auto r = receive(fd, 1);
        // A request counts as answered only when exactly one reply arrives and it echoes that
        // request's sequence number.
        answered += r.replies.size() == 1 && r.replies[0].sequenceNr == seq;
    }
    // Waiting for more than 10 steering steps makes sure the two threads really overlapped before
    // stopping.
    ASSERT_TRUE(eventually([&] { return steps.load() > 10; }));
    done = true;
    steer.join();
    EXPECT_EQ(answered, kRequests);
    // The device must have handled exactly as many requests as were sent, none lost and none
    // doubled.
    EXPECT_EQ(device.requestsHandled(), static_cast<std::uint64_t>(kRequests));

    // Faults and the override are cleared so the last identity answer comes back unaltered.
    device.clearFaults();
    device.setStateOverride(std::nullopt);
    ASSERT_TRUE(sendRequest(fd, "?IF", 1000));
    const auto r = receive(fd, 1);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].payload, "4790-TEC SW G01     ");
}
