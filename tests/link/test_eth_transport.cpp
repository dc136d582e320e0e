// The Ethernet transport against a scripted device on a loopback TCP port.

#include "TcpPeer.h"
#include "TransportFixture.h"

#include "link/EthTransport.h"

#include <random>

namespace kelvix::link::test {
namespace {

using namespace std::chrono_literals;

class EthTransportTest : public TransportFixture {
protected:
    EthTransportTest()
    {
        state.ethernetSelected = true;
        state.linkOpen = false;
        link->eth().receiveTimeoutMs = 200;
    }

    // Connects to the peer as the connection manager does: start, poll, empty the stream.
    void connect()
    {
        ASSERT_TRUE(eth().startConnect("127.0.0.1", peer.port()));
        for (int k = 0; k < 2000 && !eth().isConnected(); ++k)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(eth().isConnected());
        ASSERT_TRUE(eth().drainInput());
        state.linkOpen = true;
    }
    void reply(std::function<std::string(const Req&)> make)
    {
        peer.setScript([make](TcpPeer& p, const Req& r) { p.send(make(r)); });
    }
    EthTransport& eth() { return link->eth(); }
    bool linkDropped() const
    {
        return !state.linkOpen && !observer.losses.empty() && observer.losses.back() == LinkLoss::Failure;
    }

    TcpPeer peer;
};

// Replies that are judged without dropping the link. Only the first frame decoded counts.
const JudgeCase kEthJudged[] = {
    {"query: answer", false, [](const Req& r) { return answerTo(r, "DATA"); }, 0, {}},
    {"query: error answer", false, [](const Req& r) { return answerTo(r, "+05"); }, 1, {"Error Code: 5"}},
    {"query: ack", false, [](const Req& r) { return ackTo(r); }, 1, {"Query Timeout!"}},
    {"query: stale sequence nr, then the right answer",
     false,
     [](const Req& r) { return answer(r.address, r.seq - 1, "OLD") + answerTo(r, "NEW"); },
     1,
     {"Wrong Sequence Nr", "Query Timeout!"}},
    {"query: foreign address",
     false,
     [](const Req& r) { return answer(r.address + 1, r.seq, "X"); },
     1,
     {"Wrong Address Nr", "Query Timeout!"}},
    {"set: ack", true, [](const Req& r) { return ackTo(r); }, 0, {}},
    {"set: ack with another CRC",
     true,
     [](const Req& r) { return ack(r.address, r.seq, r.crc + 1); },
     1,
     {"Wrong CRC", "Set Timeout!"}},
    {"set: ack foreign address",
     true,
     [](const Req& r) { return ack(r.address + 1, r.seq + 1, r.crc); },
     1,
     {"Wrong Address", "Set Timeout!"}},
    {"set: ack older sequence nr",
     true,
     [](const Req& r) { return ack(r.address, r.seq - 1, r.crc); },
     1,
     {"Wrong Sequence Nr", "Set Timeout!"}},
    {"set: plain answer", true, [](const Req& r) { return answerTo(r, "DATA"); }, 1, {"Set Timeout!"}},
    {"set: error answer", true, [](const Req& r) { return answerTo(r, "+05"); }, 2, {"Error Code: 5"}},
};

TEST_F(EthTransportTest, RepliesAreJudgedAndTheLinkStaysUp)
{
    connect();
    for (const JudgeCase& c : kEthJudged) {
        SCOPED_TRACE(c.name);
        reply(c.reply);
        const int result = sendJudged(c);
        EXPECT_EQ(result, c.result);
        const QStringList expected = c.expectedTrace();
        EXPECT_EQ(trace, expected);
        EXPECT_TRUE(state.linkOpen);
    }
    EXPECT_EQ(peer.requests(), static_cast<int>(std::size(kEthJudged)));
    EXPECT_TRUE(bridge->writes.empty());  // nothing went to the USB side
}

// An ack that comes for a query stays in its slot. Over Ethernet only one frame of a reply
// is judged, so the next set empties the slot first and takes its own ack.
TEST_F(EthTransportTest, StrayAckForAQueryDoesNotBlockTheNextSet)
{
    connect();
    reply([](const Req& r) { return ackTo(r); });
    EXPECT_FALSE(link->Service_Query("?IF"));
    EXPECT_EQ(link->Service_Set(0, "PS01"), SetResult::Acknowledged);
    EXPECT_EQ(trace, QStringList{"Query Timeout!"});
    EXPECT_TRUE(state.linkOpen);
    EXPECT_TRUE(observer.losses.empty());
}

TEST_F(EthTransportTest, AnswerSplitOverSegments)
{
    connect();
    peer.setScript([](TcpPeer& p, const Req& r) { p.sendInPieces(answerTo(r, "4790-TEC SW G01     "), 4, 5ms); });
    EXPECT_TRUE(link->Service_Query("?IF"));
    EXPECT_EQ(link->answer(), "4790-TEC SW G01     ");
    EXPECT_TRUE(trace.isEmpty());
}

TEST_F(EthTransportTest, SecondFrameInTheSameSegmentIsDropped)
{
    connect();
    // With the first answer comes one that would fit the next request; it must not be kept.
    peer.setScript([](TcpPeer& p, const Req& r) {
        if (r.payload == "?A")
            p.send(answerTo(r, "A") + answer(r.address, r.seq + 1, "GHOST"));
        else
            p.send(answerTo(r, "REAL"));
    });
    EXPECT_TRUE(link->Service_Query("?A"));
    EXPECT_EQ(link->answer(), "A");
    EXPECT_TRUE(link->Service_Query("?B"));
    EXPECT_EQ(link->answer(), "REAL");
}

TEST_F(EthTransportTest, BroadcastSetWaitsForAnAck)
{
    connect();
    reply([](const Req& r) { return r.address == 255 ? ackTo(r) : std::string(); });
    EXPECT_EQ(link->Service_Set(255, "CS000F4240"), SetResult::Acknowledged);
}

TEST_F(EthTransportTest, ReplyAfterTheTimeoutDropsTheLink)
{
    connect();
    link->eth().receiveTimeoutMs = 40;
    peer.setScript([](TcpPeer& p, const Req& r) {
        std::this_thread::sleep_for(150ms);
        p.send(answerTo(r, "LATE"));
    });
    EXPECT_FALSE(link->Service_Query("?IF"));
    EXPECT_EQ(trace, QStringList{"Query Timeout!"});
    EXPECT_TRUE(linkDropped());
    EXPECT_FALSE(eth().isConnected());
}

// Each reply is waited for as long as the timeout in force when it is read: a timeout made
// shorter between two requests ends the next wait in time, one made longer lets it last.
TEST_F(EthTransportTest, EachReplyIsWaitedForWithTheTimeoutInForce)
{
    connect();
    peer.setScript([](TcpPeer& p, const Req& r) {
        std::this_thread::sleep_for(120ms);
        p.send(answerTo(r, "SLOW"));
    });
    for (const std::uint32_t timeoutMs : {3000u, 1000u}) {
        link->eth().receiveTimeoutMs = timeoutMs;
        const Answer slow = link->Service_Query("?IF");
        ASSERT_TRUE(slow.has_value()) << "timeout " << timeoutMs;
        EXPECT_EQ(*slow, "SLOW");
    }
    link->eth().receiveTimeoutMs = 40;
    EXPECT_FALSE(link->Service_Query("?IF"));
    EXPECT_EQ(trace, QStringList{"Query Timeout!"});
    EXPECT_TRUE(linkDropped());
}

TEST_F(EthTransportTest, PeerThatClosesDropsTheLink)
{
    struct {
        const char* name;
        std::function<std::string(const Req&)> before;  // sent before closing
    } const cases[] = {
        {"no reply", [](const Req&) { return std::string(); }},
        {"half a frame", [](const Req& r) { return answerTo(r, "DATA").substr(0, 9); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connect();
        trace.clear();
        peer.setScript([&c](TcpPeer& p, const Req& r) {
            p.send(c.before(r));
            p.closeConnection();
        });
        EXPECT_FALSE(link->Service_Query("?IF"));
        EXPECT_EQ(trace, QStringList{"Query Timeout!"});
        EXPECT_TRUE(linkDropped());
        observer.losses.clear();
    }
}

TEST_F(EthTransportTest, GarbageAndOversizeFramesBeforeTheAnswer)
{
    connect();
    std::mt19937 random(11);
    std::string garbage(15000, '\0');
    for (char& c : garbage) {
        c = static_cast<char>(random() & 0xFF);
        if (c == '!')
            c = '?';  // a stray "!" could start a frame that completes first
    }
    peer.setScript([&garbage](TcpPeer& p, const Req& r) {
        p.send(garbage + "!" + std::string(2000, 'A') + "\r" + answerTo(r, "FINE"));
    });
    EXPECT_TRUE(link->Service_Query("?IF"));
    EXPECT_EQ(link->answer(), "FINE");
    EXPECT_TRUE(state.linkOpen);
}

TEST_F(EthTransportTest, DrainRemovesBytesWaitingBeforeTheFirstRequest)
{
    // Left over from an earlier session: an answer that would fit the first request.
    peer.setGreeting(answer(5, 0x1001, "STALE"));
    ASSERT_TRUE(eth().startConnect("127.0.0.1", peer.port()));
    for (int k = 0; k < 2000 && !(eth().isConnected() && peer.greeted()); ++k)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);  // let the greeting cross the loopback
    ASSERT_TRUE(eth().drainInput());
    state.linkOpen = true;
    reply([](const Req& r) { return answerTo(r, "FRESH"); });
    EXPECT_TRUE(link->Service_Query("?IF"));
    EXPECT_EQ(link->answer(), "FRESH");
}

TEST_F(EthTransportTest, RequestWithoutAConnectionDropsTheLinkAtOnce)
{
    state.linkOpen = true;  // flag set, but no client
    EXPECT_FALSE(link->Service_Query("?IF"));
    EXPECT_TRUE(linkDropped());
    EXPECT_EQ(peer.requests(), 0);
}

TEST_F(EthTransportTest, ConnectionStartAndReconnect)
{
    EXPECT_FALSE(eth().startConnect(""));
    EXPECT_FALSE(eth().isConnected());
    EXPECT_FALSE(eth().drainInput());

    // Nobody listens on a port that was just released: never connected.
    std::uint16_t freePort;
    {
        TcpPeer gone;
        freePort = gone.port();
    }
    if (eth().startConnect("127.0.0.1", freePort)) {
        for (int k = 0; k < 50; ++k) {
            EXPECT_FALSE(eth().isConnected());
            std::this_thread::sleep_for(1ms);
        }
    }

    reply([](const Req& r) { return answerTo(r, "ONE"); });
    connect();
    EXPECT_TRUE(link->Service_Query("?IF"));
    link->CommError();
    EXPECT_FALSE(eth().isConnected());
    connect();
    EXPECT_TRUE(link->Service_Query("?IF"));
    EXPECT_EQ(link->answer(), "ONE");
}

}  // namespace
}  // namespace kelvix::link::test
