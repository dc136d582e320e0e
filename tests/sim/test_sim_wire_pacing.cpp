// Answers paced as on a serial line: the due times of the pacer, and a server with a wire
// speed holding answers back (never early, in order, on TCP and the pseudo-terminal) while
// its loop goes on serving other work.

#include "LoopbackSocket.h"
#include "SimDevice.h"
#include "SimServer.h"
#include "WirePacing.h"

#include "link/FrameCodec.h"
#include "link/FrameText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace kelvix;
using namespace kelvix::sim;
using namespace std::chrono_literals;

namespace {

using PacerClock = WirePacer::Clock;

// Safety net only: a broken simulator makes a test fail instead of hang.
constexpr auto kGiveUp = 10s;

// Exact line time of `bytes` bytes at `baud`, 10 bits a byte.
PacerClock::duration lineTime(std::size_t bytes, std::uint32_t baud)
{
    return std::chrono::duration_cast<PacerClock::duration>(std::chrono::duration<double>(bytes * 10.0 / baud));
}

TEST(WirePacer, TransferTimeIsTenBitsAByteAndNeverShort)
{
    struct Case {
        std::uint32_t baud;
        std::size_t bytes;
        PacerClock::duration expected;
    };
    const Case cases[] = {
        {1000000, 100, 1ms}, {1000000, 1, 10us}, {9600, 96, 100ms}, {57600, 0, 0ns}, {0, 500, 0ns},  // not paced
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, WirePacer(c.baud).transferTime(c.bytes)) << c.baud << " baud, " << c.bytes << " bytes";

    // 1 byte at 57600 baud is 173.6 microseconds: rounding must not make it shorter.
    const WirePacer odd(57600);
    EXPECT_GE(odd.transferTime(1), lineTime(1, 57600));
    EXPECT_LE(odd.transferTime(1), lineTime(1, 57600) + 1us);
}

TEST(WirePacer, AnswersWaitForTheirExchangeAndTheOnesBefore)
{
    constexpr std::uint32_t kBaud = 100000;  // 100 microseconds a byte
    const PacerClock::time_point t0{1s};
    WirePacer pacer(kBaud);

    // Request of 20 bytes, answer of 30: due 50 bytes after the request's last byte.
    pacer.received(12);
    pacer.received(8);
    const auto first = pacer.answerDue(t0, 30);
    EXPECT_EQ(first, t0 + 5ms);

    // A second request that arrived while the line still carried the first exchange queues
    // behind it: 10 + 10 bytes after the first answer, not after its own arrival.
    pacer.received(10);
    const auto second = pacer.answerDue(t0 + 1ms, 10);
    EXPECT_EQ(second, first + 2ms);

    // A request with no answer still holds the line for its own bytes.
    pacer.received(10);
    const auto unanswered = pacer.answerDue(t0 + 2ms, 0);
    EXPECT_EQ(unanswered, second + 1ms);

    // Once the line is free, the time counts from the request's arrival again.
    pacer.received(5);
    const auto later = t0 + 100ms;
    EXPECT_EQ(pacer.answerDue(later, 5), later + 1ms);

    // A new connection: bytes counted before it and the busy line are forgotten.
    pacer.received(40);
    pacer.answerDue(later + 1ms, 200);
    pacer.received(77);
    pacer.reset();
    pacer.received(3);
    EXPECT_EQ(pacer.answerDue(later + 2ms, 7), later + 3ms);
}

TEST(WirePacer, WithoutASpeedAnswersAreDueOnArrival)
{
    WirePacer pacer;
    const PacerClock::time_point t0{5s};
    pacer.received(500);
    EXPECT_EQ(pacer.answerDue(t0, 600), t0);
    EXPECT_EQ(pacer.answerDue(t0 + 1ms, 600), t0 + 1ms);
}

// --- the server with a wire speed ---

enum class Port { Tcp, Pty };

int openPty(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    if (fd < 0 || tcgetattr(fd, &tio) != 0)
        return fd;
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

struct Arrived {
    std::vector<link::DecodedReply> replies;
    std::size_t bytes = 0;
    PacerClock::time_point lastAt{};  // when the last of the replies was read
};

// Reads until `want` replies are decoded (or the safety net runs out).
Arrived receive(int fd, std::size_t want)
{
    Arrived a;
    link::FrameParser parser;
    const auto deadline = PacerClock::now() + kGiveUp;
    while (a.replies.size() < want && PacerClock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buffer[2048];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        a.lastAt = PacerClock::now();
        a.bytes += static_cast<std::size_t>(n);
        for (auto& reply : link::decodeReplies(parser, std::string_view(buffer, static_cast<std::size_t>(n))))
            a.replies.push_back(std::move(reply));
    }
    return a;
}

class WirePacedServer : public ::testing::TestWithParam<Port> {
protected:
    void start(std::uint32_t baud, bool control = false)
    {
        ServerOptions options;
        if (GetParam() == Port::Tcp)
            options.tcpPort = 0;
        else
            options.pty = true;
        if (control)
            options.controlPort = 0;
        options.wireSpeed = baud;
        server = std::make_unique<SimServer>(device, options);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        fd = GetParam() == Port::Tcp ? test::connectTo(server->tcpPort()) : openPty(server->ptyPath());
        ASSERT_GE(fd, 0);
    }
    // Writes `bytes` at once and reads `want` replies; `sent` is taken before the write, so no
    // request can have arrived earlier.
    Arrived exchange(const std::string& bytes, std::size_t want, PacerClock::time_point& sent)
    {
        sent = PacerClock::now();
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return receive(fd, want);
    }
    // The server counted exactly what went over the line.
    void expectCounted(std::uint64_t requests, std::size_t in, std::size_t out) const
    {
        const WireCounts counts = server->wireCounts();
        EXPECT_EQ(counts.requests, requests);
        EXPECT_EQ(counts.bytesIn, in);
        EXPECT_EQ(counts.bytesOut, out);
    }
    void TearDown() override
    {
        if (fd >= 0)
            close(fd);
        server.reset();
    }

    SimDevice device;
    std::unique_ptr<SimServer> server;
    int fd = -1;
};

std::string requests(std::initializer_list<std::pair<std::string_view, std::uint16_t>> list)
{
    std::string bytes;
    for (const auto& [payload, seq] : list)
        bytes += link::BuildRequestFrame('%', 0, payload, seq).bytes();
    return bytes;
}

TEST_P(WirePacedServer, AnAnswerNeverComesBeforeItsRequestAndAnswerCrossedTheLine)
{
    constexpr std::uint32_t kBaud = 9600;  // about a millisecond a byte: a floor far above noise
    start(kBaud);
    const std::string request = requests({{"?IF", 7}});

    PacerClock::time_point sent;
    const Arrived a = exchange(request, 1, sent);
    ASSERT_EQ(a.replies.size(), 1u);
    EXPECT_EQ(a.replies[0].payload, "4790-TEC SW G01     ");
    EXPECT_EQ(a.replies[0].sequenceNr, 7);
    EXPECT_GE(a.lastAt - sent, lineTime(request.size() + a.bytes, kBaud));
    expectCounted(1, request.size(), a.bytes);
}

TEST_P(WirePacedServer, RequestsSentTogetherAreAnsweredInOrderOneExchangeAfterAnother)
{
    constexpr std::uint32_t kBaud = 9600;
    start(kBaud);
    // A long answer first: were the answers paced each from its own arrival, the short
    // ones after it would overtake it.
    const std::string batch = requests({{"?IF", 1}, {"?DS", 2}, {"?VI", 3}});

    PacerClock::time_point sent;
    const Arrived a = exchange(batch, 3, sent);
    ASSERT_EQ(a.replies.size(), 3u);
    for (std::uint16_t k = 0; k < 3; ++k)
        EXPECT_EQ(a.replies[k].sequenceNr, k + 1);
    EXPECT_GE(a.lastAt - sent, lineTime(batch.size() + a.bytes, kBaud));
    expectCounted(3, batch.size(), a.bytes);
}

TEST_P(WirePacedServer, TheLoopServesOtherWorkWhileAnAnswerWaits)
{
    constexpr std::uint32_t kBaud = 300;  // an exchange of ~60 bytes takes about 2 s
    start(kBaud, true);
    const int control = test::connectTo(server->controlPort());
    ASSERT_GE(control, 0);
    const std::string request = requests({{"?IF", 9}});
    const auto sent = PacerClock::now();
    ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));

    const std::string command = "status\n";
    ASSERT_EQ(write(control, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    std::string answer;
    const auto deadline = PacerClock::now() + kGiveUp;
    while (answer.find('\n') == std::string::npos && PacerClock::now() < deadline) {
        pollfd p{control, POLLIN, 0};
        char buffer[256];
        if (poll(&p, 1, 50) > 0) {
            const ssize_t n = read(control, buffer, sizeof buffer);
            if (n > 0)
                answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    const auto controlAnswered = PacerClock::now();
    close(control);
    EXPECT_EQ(answer.rfind("ok boot 1", 0), 0u) << answer;

    pollfd p{fd, POLLIN, 0};
    const bool answerWaiting = poll(&p, 1, 0) > 0;
    const Arrived a = receive(fd, 1);
    ASSERT_EQ(a.replies.size(), 1u);
    // The control port answered before the paced answer was due, unless this machine took
    // longer than the whole exchange to pass one line to the control port and back.
    if (controlAnswered - sent < lineTime(request.size() + a.bytes, kBaud)) {
        EXPECT_FALSE(answerWaiting) << "the paced answer came before its time";
    }
    EXPECT_GE(a.lastAt - sent, lineTime(request.size() + a.bytes, kBaud));
}

INSTANTIATE_TEST_SUITE_P(Ports, WirePacedServer, ::testing::Values(Port::Tcp, Port::Pty),
                         [](const auto& info) { return info.param == Port::Tcp ? "Tcp" : "Pty"; });

}  // namespace
