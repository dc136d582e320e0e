// The remote server against a fake engine over real sockets: framing edge cases, one client
// at a time, clients that misbehave or leave, a listener that cannot be opened. The server's
// steps run on the test thread, as the main cycle runs them.

#include "remote/FakeRemoteEngine.h"
#include "remote/RemoteCommands.h"
#include "remote/RemoteServer.h"
#include "support/RemoteClient.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace kelvix::test {
namespace {

using remote::RemoteServer;
using State = RemoteServer::State;
using namespace std::chrono_literals;

// Fixture that serves a fake engine through the real server. Members are built in declaration
// order (engine, commands, server), so `commands` and `server` always find what they are given
// already constructed. The status and trace callbacks append to `statuses` and `traces`, which
// tests count with `filter` to check that something was reported exactly once.
class RemoteServerTest : public ::testing::Test {
protected:
    RemoteServerTest()
        : commands(engine, QLocale::c()),
          server(
              commands,
              [this] {
                  // Runs each time the server asks for the link state, so a test that changes
                  // `engine.linkUp` between steps changes the outcome of a reply that is already
                  // pending.
                  return remote::LinkAtSend{.serviceComOk = engine.linkUp,
                                            .wrongVersionConnected = engine.wrongVersion};
              },
              [this](const QString& t) { statuses << t; }, [this](const QString& t) { traces << t; })
    {
    }

    // Runs steps until `done` holds; false when a generous time passed first.
    template <typename Pred>
    bool stepUntil(Pred done, std::chrono::milliseconds giveUp = 20s)
    {
        // The predicate is checked before each step, so no step runs when it already holds; the 1
        // ms sleep stops the loop from spinning and gives the other socket end time to act.
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > giveUp.count())
                return false;
            server.serveStep();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // One server step, as one pass of the main cycle would run it.
    void step() { server.serveStep(); }

    // Starts the server on a free port of 127.0.0.1 and connects `client`.
    void startAndConnect(RemoteClient& client)
    {
        // Port 0 lets the system choose a free port; `listeningPort()` reports the chosen one
        // afterwards.
        server.configure({.enabled = true, .port = 0, .bindAddress = "127.0.0.1"});
        ASSERT_TRUE(stepUntil([&] { return server.state() == State::Listening; }));
        ASSERT_TRUE(client.connect(server.listeningPort()));
        // The server reaches Receiving only after it has taken the connection during a step, so
        // connecting alone is not enough.
        ASSERT_TRUE(stepUntil([&] { return server.state() == State::Receiving; }));
    }

    // Sends the whole message and waits for the reply, stepping the server while it waits; nullopt
    // when sending already failed.
    std::optional<std::string> ask(RemoteClient& client, const std::string& bytes)
    {
        if (!client.send(bytes))
            return std::nullopt;
        return client.reply([this] { step(); });
    }

    // Holds the canned values, raised flags, staged parameters and log that the tests set and
    // inspect.
    FakeRemoteEngine engine;
    remote::RemoteCommands commands;
    RemoteServer server;
    // Texts from the status callback: at most one per condition in the tests below.
    QStringList statuses;
    // Texts from the trace callback.
    QStringList traces;
};

// One framing case: the bytes sent, split into reads, and the exact reply expected for them.
struct FramingCase {
    const char* label;
    std::vector<std::string> segments;  // sent one after the other, with server steps between
    std::string reply;
};

class RemoteFraming : public RemoteServerTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(RemoteFraming, AssemblesAndAnswers)
{
    // The degree sign lets the `reply_character_outside_ascii` case show a non-ASCII reply
    // character arriving as '?'.
    engine.raw["label_DriverStatus"] = QStringLiteral("25 \u00b0C");
    RemoteClient client;
    startAndConnect(client);
    for (const std::string& segment : GetParam().segments) {
        ASSERT_TRUE(client.send(segment));
        // Three steps after each segment give the server a chance to read that segment before the
        // next one is sent, so a message can arrive split across reads.
        for (int k = 0; k < 3; ++k)
            step();
    }
    EXPECT_EQ(client.reply([this] { step(); }), GetParam().reply);
}

// The rules these cases fix: the last '>' before a carriage return starts the message, and any
// text before it is dropped. A carriage return with no start is discarded, and a line feed after
// it is ignored. Each '<' begins a new part, and the part answers are joined by '<'. An empty
// part, a changed case, a byte above ASCII (read as '?') or a NUL makes a word unknown. Example:
// ">xyz>Is Connected\r" uses the second '>', so the reply is ">OK\r\n".
const FramingCase kFramingCases[] = {
    {"one_segment", {">Is Connected\r"}, ">OK\r\n"},
    {"line_feed_after_carriage_return", {">Is Connected\r\n"}, ">OK\r\n"},
    {"three_segments", {">Is Con", "nect", "ed\r"}, ">OK\r\n"},
    {"carriage_return_alone_last", {">Is Connected", "\r"}, ">OK\r\n"},
    {"text_before_start", {"abc>Is Connected\r"}, ">OK\r\n"},
    {"last_start_before_carriage_return_counts", {">xyz>Is Connected\r"}, ">OK\r\n"},
    {"start_in_earlier_segment_replaced", {">Read Config", ">Is Connected\r"}, ">OK\r\n"},
    {"empty_body", {">\r"}, ">Command not supported\r\n"},
    {"trailing_separator", {">Is Connected<\r"}, ">OK<Command not supported\r\n"},
    {"case_sensitive_word", {">IS CONNECTED\r"}, ">Command not supported\r\n"},
    {"stray_carriage_return_dropped", {"noise\r>Is Connected\r"}, ">OK\r\n"},
    {"stray_carriage_return_in_own_segment", {"noise\r", ">Is Connected\r"}, ">OK\r\n"},
    {"lone_carriage_returns", {"\r\r\r>Is Connected\r"}, ">OK\r\n"},
    {"byte_above_ascii_is_question_mark", {">Is Connected\xff\r"}, ">Command not supported\r\n"},
    {"reply_character_outside_ascii", {">Get Parameter|Device Status\r"}, ">25 ?C\r\n"},
    {"nul_byte_in_word", {std::string(">Is\0Connected\r", 14)}, ">Command not supported\r\n"},
};

// Test names come from the labels, so each label must be a valid gtest name: letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Remote, RemoteFraming, ::testing::ValuesIn(kFramingCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Both messages arrive in one read. Only the first is answered, and the second is discarded rather
// than queued.
TEST_F(RemoteServerTest, SecondMessageOfASegmentIsDropped)
{
    engine.raw["label_DriverStatus"] = "Run";
    RemoteClient client;
    startAndConnect(client);
    EXPECT_EQ(ask(client, ">Is Connected\r>IsFlashReady\r"), ">OK\r\n");
    // Had "IsFlashReady" been kept, its "Yes" would come now.
    EXPECT_EQ(ask(client, ">Get Parameter|Device Status\r"), ">Run\r\n");
}

// Processing raises the engine flag and leaves the server in ReplyPending. The reply text is built
// on the next step from the link state at that moment, so the link dropped in between turns OK
// into ERROR COM.
TEST_F(RemoteServerTest, ReplyIsResolvedOneStepAfterTheMessageWasProcessed)
{
    RemoteClient client;
    startAndConnect(client);
    ASSERT_TRUE(client.send(">Write Config\r"));
    ASSERT_TRUE(stepUntil([&] { return server.state() == State::ReplyPending; }));
    EXPECT_EQ(engine.flags, std::vector{remote::RemoteFlag::WriteConfig});
    engine.linkUp = false;  // the main cycle in between lost the link
    EXPECT_EQ(client.reply([this] { step(); }), ">ERROR COM\r\n");
}

// The fake engine has no samples here, so each part's answer is empty and the reply has neither
// '>' nor text.
TEST_F(RemoteServerTest, MessageWithOnlyEmptyPartsIsAnsweredWithABareLineEnd)
{
    RemoteClient client;
    startAndConnect(client);
    EXPECT_EQ(ask(client, ">DSO|GET ALL DATA\r"), "\r\n");
}

// A path part is decoded as UTF-8. Bytes above ASCII in other parts become one '?' each.
TEST_F(RemoteServerTest, PathBytesAreTakenInTheFileSystemsEncodingAndOtherBytesAboveAsciiAsQuestionMarks)
{
    RemoteClient client;
    startAndConnect(client);
    // "/tmp/ünï.ini" in UTF-8, and "ü" beside it in a text field.
    EXPECT_EQ(ask(client,
                  ">Export Config|/tmp/\xC3\xBCn\xC3\xAF.ini<"
                  "Set Parameter|ZO.System Settings.Device Type|\xC3\xBC\r"),
              ">OK<OK\r\n");
    EXPECT_EQ(engine.log, QStringList{QString::fromUtf8("export /tmp/\u00FCn\u00EF.ini")});
    // The two UTF-8 bytes of "ü" give two question marks.
    EXPECT_EQ(engine.staged["textBox_PAR_DEVICE_TYPE"], "??");
    // A byte that is no UTF-8 cannot name a file: refused, not turned into another name.
    const auto refused = ask(client, ">Import Config|/tmp/\xFC.ini<Is Connected\r");
    ASSERT_TRUE(refused);
    // A path that is not valid UTF-8 is refused with an error naming it, while the following part
    // is still answered.
    EXPECT_EQ(*refused, ">ERROR Exception: the path \"/tmp/?.ini\" is not text in the file system's encoding<OK\r\n");
    // The log still holds only the export, so the refused import never reached the engine.
    EXPECT_EQ(engine.log.size(), 1);
}

// `configure` is never called, so steps open nothing and report nothing.
TEST_F(RemoteServerTest, DisabledServerNeverListens)
{
    for (int k = 0; k < 10; ++k)
        step();
    EXPECT_EQ(server.state(), State::NotStarted);
    EXPECT_EQ(server.listeningPort(), 0);
    EXPECT_TRUE(statuses.isEmpty());
}

// Nothing waits for its turn: a connection that comes while a client is served is told so
// and closed, and what it sent is never run, not even once the served client has left.
TEST_F(RemoteServerTest, ClientThatComesWhileAnotherIsServedIsTurnedAway)
{
    // `served` holds the one slot; `late` connects and sends while that slot is taken.
    RemoteClient served;
    startAndConnect(served);
    RemoteClient late;
    ASSERT_TRUE(late.connect(server.listeningPort()));
    ASSERT_TRUE(late.send(">Write Config<Reset TEC\r"));
    EXPECT_EQ(ask(served, ">Is Connected\r"), ">OK\r\n");
    // The late client gets the busy error and is then closed; one trace records this.
    EXPECT_EQ(late.reply([this] { step(); }, 5s), ">ERROR Busy: another client is connected\r\n");
    EXPECT_TRUE(stepUntil([&] { return late.closedByPeer(); }, 5s));
    EXPECT_EQ(traces.filter("turned away").size(), 1) << traces.join('\n').toStdString();

    served.close();
    ASSERT_TRUE(stepUntil([&] { return server.state() == State::Listening; }));
    // Extra steps after the slot frees up, so any leftover bytes of `late` would have had their
    // chance to run.
    for (int k = 0; k < 20; ++k)
        step();
    EXPECT_TRUE(engine.flags.empty()) << "the turned-away client's commands ran";
    RemoteClient next;
    ASSERT_TRUE(next.connect(server.listeningPort()));
    EXPECT_EQ(ask(next, ">IsFlashReady\r"), ">Yes\r\n");
}

// A test stand that gave up waiting (it closed its connection) while another client was
// served: once that client leaves, the server takes the waiting connection but runs nothing.
TEST_F(RemoteServerTest, WaitingClientThatGaveUpHasNothingRun)
{
    // `late` sends a parameter set and Write Config, then closes before the slot is free.
    RemoteClient served;
    startAndConnect(served);
    RemoteClient late;
    ASSERT_TRUE(late.connect(server.listeningPort()));
    ASSERT_TRUE(
        late.send(">Set Parameter|Temperature Control.CH1 Nominal Temperature.Target Object Temp|35.16"
                  "<Write Config\r"));
    late.close();
    served.close();
    // Two "dropped" traces, one for each connection that left, and neither the staged parameter
    // nor the flag reached the engine.
    ASSERT_TRUE(stepUntil([&] { return traces.filter("dropped").size() == 2; })) << traces.join('\n').toStdString();
    EXPECT_TRUE(engine.staged.empty());
    EXPECT_TRUE(engine.flags.empty());
}

// The next command of a script connects as soon as the previous one has its reply and closed,
// often before the server's next step: it is served, not turned away.
TEST_F(RemoteServerTest, ClientRightAfterTheServedOneLeftIsServed)
{
    // Each round closes and reconnects with no server step in between, so the new connection can
    // arrive before the server has seen the close.
    RemoteClient first;
    startAndConnect(first);
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(ask(first, ">Is Connected\r"), ">OK\r\n");
        first.close();
        ASSERT_TRUE(first.connect(server.listeningPort()));
    }
    EXPECT_EQ(ask(first, ">IsFlashReady\r"), ">Yes\r\n");
    EXPECT_TRUE(traces.filter("turned away").isEmpty()) << traces.join('\n').toStdString();
}

struct GoneClientCase {
    const char* label;
    // SHUT_RDWR means the client closes fully; SHUT_WR only ends its sending, so it could still
    // read a reply.
    int shutdownHow;                    // SHUT_RDWR: closed; SHUT_WR: still reading, no longer sending
    std::vector<std::string> segments;  // the message, sent with server steps between
};

class MessageOfAGoneClient : public RemoteServerTest, public ::testing::WithParamInterface<GoneClientCase> {};

// A client that closed before its message was run never learns what the message did, so it is
// not run.
TEST_P(MessageOfAGoneClient, IsNotRun)
{
    RemoteClient client;
    startAndConnect(client);
    const std::vector<std::string>& segments = GetParam().segments;
    // All segments but the last are sent with steps between them. The last is followed at once by
    // the close or shutdown, so the server sees the complete message and the end of the stream
    // before it runs the message.
    for (std::size_t k = 0; k + 1 < segments.size(); ++k) {
        ASSERT_TRUE(client.send(segments[k]));
        for (int n = 0; n < 3; ++n)
            step();
    }
    ASSERT_TRUE(client.send(segments.back()));
    if (GetParam().shutdownHow == SHUT_RDWR)
        client.close();
    else
        ASSERT_EQ(::shutdown(client.fd(), GetParam().shutdownHow), 0);
    ASSERT_TRUE(stepUntil([&] { return server.state() == State::Listening; }));
    EXPECT_TRUE(engine.flags.empty());
    EXPECT_EQ(traces.filter("before its message was run").size(), 1) << traces.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Remote, MessageOfAGoneClient,
    ::testing::Values(GoneClientCase{"closed", SHUT_RDWR, {">Write Config\r"}},
                      GoneClientCase{"sending_side_shut", SHUT_WR, {">Write Config\r"}},
                      GoneClientCase{"closed_after_last_piece", SHUT_RDWR, {">Write Con", "fig<Reset TEC\r"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RemoteServerTest, ClientCutOffAfterTooMuchTextWithoutCarriageReturn)
{
    RemoteClient flooder;
    startAndConnect(flooder);
    // Written by the sender thread and read by both threads, so it is atomic.
    std::atomic<bool> sendFailed = false;
    std::thread sender([&] {
        const std::string chunk(64 * 1024, 'x');
        // 160 chunks of 64 KiB, with no carriage return; the loop stops at the first failed send.
        for (int k = 0; k < 160 && !sendFailed; ++k)  // 10 MB
            sendFailed = !flooder.send(chunk);
    });
    // The sender may block while the server is not reading, so the main thread keeps stepping
    // until the server has cut the client off and returns to Listening.
    const bool dropped = stepUntil([&] { return server.state() == State::Listening; });
    // Joined before any ASSERT can return, so the thread never outlives the objects it captured.
    sender.join();
    ASSERT_TRUE(dropped);
    // Either a later send failed or the client saw the server close the connection.
    EXPECT_TRUE(sendFailed || flooder.closedByPeer());
    EXPECT_EQ(traces.filter("without a carriage return").size(), 1);

    RemoteClient next;
    ASSERT_TRUE(next.connect(server.listeningPort()));
    EXPECT_EQ(ask(next, ">Is Connected\r"), ">OK\r\n");
}

TEST_F(RemoteServerTest, RandomBytesLeaveTheServerServing)
{
    RemoteClient noisy;
    startAndConnect(noisy);
    // A fixed seed makes the 512 KiB of noise the same on every run; each value is cut to its low
    // byte.
    std::mt19937 random(12);
    std::string bytes(512 * 1024, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    std::atomic<bool> done = false;
    std::thread sender([&] {
        for (std::size_t at = 0; at < bytes.size(); at += 4096)
            if (!noisy.send(bytes.substr(at, 4096)))
                break;
        done = true;
    });
    // The server answers whatever it found, or cuts the client off.
    const bool finished = stepUntil([&] {
        // The client takes in whatever the server sends while the sender thread is still writing.
        noisy.drain();
        return done.load();
    });
    sender.join();
    ASSERT_TRUE(finished);
    noisy.close();
    ASSERT_TRUE(stepUntil([&] { return server.state() == State::Listening; }));
    RemoteClient next;
    ASSERT_TRUE(next.connect(server.listeningPort()));
    EXPECT_EQ(ask(next, ">Is Connected\r"), ">OK\r\n");
}

struct LeaveCase {
    const char* label;
    bool reset;  // leave with a connection reset instead of an orderly close
};

class ClientLeavesMidReply : public RemoteServerTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(ClientLeavesMidReply, ServerListensAgain)
{
    // A thousand samples make each of the three DSO answers large, so the reply is still pending
    // when the client leaves.
    engine.samples.assign(1000, remote::SamplePoint{1.234567f, 2, 3, 4, 5, 6});
    RemoteClient client;
    startAndConnect(client);
    ASSERT_TRUE(client.send(">DSO|GET ALL DATA<DSO|GET ALL DATA<DSO|GET ALL DATA\r"));
    ASSERT_TRUE(stepUntil([&] { return server.state() == State::ReplyPending; }));
    if (GetParam().reset) {
        // SO_LINGER on with a zero timeout makes `close` reset the connection instead of ending it
        // in order.
        const linger abort{1, 0};
        ASSERT_EQ(::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
    }
    client.close();
    ASSERT_TRUE(stepUntil([&] { return server.state() == State::Listening; }));

    RemoteClient next;
    ASSERT_TRUE(next.connect(server.listeningPort()));
    EXPECT_EQ(ask(next, ">Is Connected\r"), ">OK\r\n");
}

INSTANTIATE_TEST_SUITE_P(Remote, ClientLeavesMidReply,
                         ::testing::Values(LeaveCase{"close", false}, LeaveCase{"reset", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A socket of the test that listens on 127.0.0.1 and holds its port.
struct PortBlocker {
    PortBlocker()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    ~PortBlocker() { release(); }
    // Closes at most once: `fd` is set to -1, so a later call, including the one in the
    // destructor, does nothing.
    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd = -1;
    std::uint16_t port = 0;
};

// While the port is taken, steps keep failing without repeating the status. Once `release` frees
// it, a later step succeeds on the same port, which shows that the server keeps retrying.
TEST_F(RemoteServerTest, ListenerThatCannotBeOpenedIsReportedAndRetried)
{
    PortBlocker blocker;
    ASSERT_NE(blocker.port, 0);
    server.configure({.enabled = true, .port = blocker.port, .bindAddress = "127.0.0.1"});
    for (int k = 0; k < 5; ++k)
        step();
    EXPECT_EQ(server.state(), State::NotStarted);
    ASSERT_EQ(statuses.size(), 1) << "reported once, not every step";
    EXPECT_TRUE(statuses[0].contains(QStringLiteral("127.0.0.1:%1").arg(blocker.port))) << statuses[0].toStdString();
    EXPECT_TRUE(statuses[0].contains("retrying"));

    blocker.release();
    ASSERT_TRUE(stepUntil([&] { return server.state() == State::Listening; }));
    EXPECT_EQ(server.listeningPort(), blocker.port);
    RemoteClient client;
    ASSERT_TRUE(client.connect(blocker.port));
    EXPECT_EQ(ask(client, ">Is Connected\r"), ">OK\r\n");
}

TEST_F(RemoteServerTest, BindAddressThatIsNoIPv4AddressIsReported)
{
    // "localhost:80" is neither a dotted IPv4 address nor a bare name, so it is reported once over
    // two steps and nothing listens.
    server.configure({.enabled = true, .port = 0, .bindAddress = "localhost:80"});
    step();
    step();
    EXPECT_EQ(server.state(), State::NotStarted);
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_TRUE(statuses[0].contains("not an IPv4 address")) << statuses[0].toStdString();
}

TEST_F(RemoteServerTest, BindAddressRestrictsTheListener)
{
    server.configure({.enabled = true, .port = 0, .bindAddress = "127.0.0.1"});
    ASSERT_TRUE(stepUntil([&] { return server.state() == State::Listening; }));
    RemoteClient other;
    EXPECT_FALSE(other.connect(server.listeningPort(), "127.0.0.2"));
    RemoteClient local;
    EXPECT_TRUE(local.connect(server.listeningPort(), "127.0.0.1"));
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join('\n').toStdString();
}

TEST_F(RemoteServerTest, DefaultListensOnEveryLocalAddress)
{
    server.configure({.enabled = true, .port = 0, .bindAddress = {}});
    ASSERT_TRUE(stepUntil([&] { return server.state() == State::Listening; }));
    RemoteClient client;
    ASSERT_TRUE(client.connect(server.listeningPort(), "127.0.0.2"));
    EXPECT_EQ(ask(client, ">Is Connected\r"), ">OK\r\n");
    // Open to every machine that reaches this one: said once, with the way to restrict it.
    ASSERT_EQ(statuses.size(), 1) << statuses.join('\n').toStdString();
    EXPECT_TRUE(statuses[0].contains(QStringLiteral("all network addresses at port %1").arg(server.listeningPort())))
        << statuses[0].toStdString();
    EXPECT_TRUE(statuses[0].contains("/RimoTCP_Bind")) << statuses[0].toStdString();
}

}  // namespace
}  // namespace kelvix::test
