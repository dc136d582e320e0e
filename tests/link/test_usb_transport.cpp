// The USB transport against the scripted bridge: how replies are judged, retries, the
// staging of received bytes, and the open/configure helpers.

#include "TransportFixture.h"

#include "link/UsbTransport.h"

#include <random>

namespace kelvix::link::test {
namespace {

// Attempts are set to 1, so each request writes exactly one frame unless a test raises it.
class UsbTransportTest : public TransportFixture {
protected:
    UsbTransportTest() { link->usb().attempts = 1; }

    // The device replies to every request with what `make` builds from it.
    void reply(std::function<std::string(const Req&)> make)
    {
        // Each written frame is parsed, and the reply built from it is queued on the bridge's
        // receive side.
        bridge->onWrite = [make](FakeBridge& b, std::string_view frame) { b.queue(make(parseRequest(frame))); };
    }
    QStringList lines(std::initializer_list<const char*> texts)
    {
        QStringList out;
        for (const char* t : texts)
            out << t;
        return out;
    }
};

// Queries check the sequence number before the address and say "Wrong Address Nr"; sets
// check the address first and say "Wrong Address".
const JudgeCase kUsbJudged[] = {
    {"query: answer", false, [](const Req& r) { return answerTo(r, "DATA"); }, 0, {}},
    {"query: error answer", false, [](const Req& r) { return answerTo(r, "+05"); }, 1, {"Error Code: 5"}},
    {"query: error answer FF", false, [](const Req& r) { return answerTo(r, "+ff"); }, 1, {"Error Code: 255"}},
    {"query: ack instead of answer", false, [](const Req& r) { return ackTo(r); }, 1, {"Query Timeout!"}},
    {"query: older sequence nr",
     false,
     [](const Req& r) { return answer(r.address, r.seq - 1, "DATA"); },
     1,
     {"Wrong Sequence Nr", "Query Timeout!"}},
    {"query: foreign address",
     false,
     [](const Req& r) { return answer(r.address + 1, r.seq, "DATA"); },
     1,
     {"Wrong Address Nr", "Query Timeout!"}},
    {"query: foreign address and sequence nr",
     false,
     [](const Req& r) { return answer(r.address + 1, r.seq + 1, "DATA"); },
     1,
     {"Wrong Sequence Nr", "Query Timeout!"}},
    {"query: bad CRC",
     false,
     [](const Req& r) {
         std::string f = answerTo(r, "DATA");
         // Flipping the character before the last one between '0' and '1' spoils the check value.
         // The frame is then dropped with no message of its own, and only the timeout is traced.
         f[f.size() - 2] = f[f.size() - 2] == '0' ? '1' : '0';
         return f;
     },
     1,
     {"Query Timeout!"}},
    {"set: ack", true, [](const Req& r) { return ackTo(r); }, 0, {}},
    {"set: ack with another CRC",
     true,
     [](const Req& r) { return ack(r.address, r.seq, r.crc ^ 1); },
     1,
     {"Wrong CRC", "Set Timeout!"}},
    {"set: ack foreign address",
     true,
     [](const Req& r) { return ack(r.address + 1, r.seq, r.crc); },
     1,
     {"Wrong Address", "Set Timeout!"}},
    {"set: ack foreign address and sequence nr",
     true,
     [](const Req& r) { return ack(r.address + 1, r.seq + 1, r.crc); },
     1,
     {"Wrong Address", "Set Timeout!"}},
    {"set: ack older sequence nr",
     true,
     [](const Req& r) { return ack(r.address, r.seq - 1, r.crc); },
     1,
     {"Wrong Sequence Nr", "Set Timeout!"}},
    {"set: plain answer is ignored", true, [](const Req& r) { return answerTo(r, "DATA"); }, 1, {"Set Timeout!"}},
    {"set: error answer", true, [](const Req& r) { return answerTo(r, "+05"); }, 2, {"Error Code: 5"}},
    {"set: error answer older sequence nr",
     true,
     [](const Req& r) { return answer(r.address, r.seq - 1, "+05"); },
     1,
     {"Wrong Sequence Nr", "Set Timeout!"}},
    {"set: error answer foreign address",
     true,
     [](const Req& r) { return answer(r.address + 1, r.seq, "+05"); },
     1,
     {"Wrong Address", "Set Timeout!"}},
};

// Every row must write one frame, return the expected code from sendJudged, and leave exactly the
// listed trace lines.
TEST_F(UsbTransportTest, RepliesAreJudged)
{
    for (const JudgeCase& c : kUsbJudged) {
        SCOPED_TRACE(c.name);
        bridge->writes.clear();
        reply(c.reply);
        const int result = sendJudged(c);
        EXPECT_EQ(result, c.result);
        const QStringList expected = c.expectedTrace();
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(bridge->writes.size(), 1u);
    }
}

// The stale answer is traced as "Wrong Sequence Nr" and reading goes on in the same attempt. The
// right answer queued after it is taken without a second write.
TEST_F(UsbTransportTest, StaleAnswerThenTheRightOneInTheSameAttempt)
{
    bridge->onWrite = [](FakeBridge& b, std::string_view frame) {
        const Req r = parseRequest(frame);
        b.queue(answer(r.address, r.seq - 1, "OLD"));
        b.queue(answerTo(r, "NEW"), 3);
    };
    EXPECT_TRUE(link->Service_Query("?IF"));
    EXPECT_EQ(link->answer(), "NEW");
    EXPECT_EQ(trace, lines({"Wrong Sequence Nr"}));
    EXPECT_EQ(bridge->writes.size(), 1u);
}

// A retry repeats the frame unchanged, sequence number included; the next request uses that number
// + 1. A silent bridge costs 20 rounds of 1 ms per attempt: 6 attempts give 120 rounds and 120000
// µs on the fake clock.
TEST_F(UsbTransportTest, EveryAttemptWritesTheSameFrameAndWaitsItsTime)
{
    link->usb().attempts = 3;
    EXPECT_FALSE(link->Service_Query("?IF"));
    EXPECT_EQ(link->Service_Set(0, "PS01"), SetResult::Failed);
    ASSERT_EQ(bridge->writes.size(), 6u);
    EXPECT_EQ(bridge->writes[0], bridge->writes[1]);
    EXPECT_EQ(bridge->writes[0], bridge->writes[2]);
    EXPECT_EQ(bridge->writes[3], bridge->writes[5]);
    EXPECT_EQ(parseRequest(bridge->writes[3]).seq, parseRequest(bridge->writes[0]).seq + 1);
    EXPECT_EQ(trace, lines({"Query Timeout!", "Query Timeout!", "Query Timeout!", "Set Timeout!", "Set Timeout!",
                            "Set Timeout!"}));
    EXPECT_EQ(bridge->rounds, 6 * 20);  // 1 ms waits of a silent bridge
    EXPECT_EQ(bridge->nowUs, 6 * 20 * 1000);
}

// Without the identification's change of attempts, every request is sent three times.
using UsbDefaults = LinkFixture;

// With the fixture's defaults each request is written three times, and each attempt traces one
// timeout.
TEST_F(UsbDefaults, AnOrdinaryRequestToASilentDeviceIsSentThreeTimes)
{
    EXPECT_FALSE(link->Service_Query("?IF"));
    EXPECT_EQ(bridge->writes.size(), 3u);
    EXPECT_EQ(link->Control_Set(0, "PS01"), SetResult::Failed);
    EXPECT_EQ(bridge->writes.size(), 6u);
    EXPECT_EQ(trace.count(QStringLiteral("Query Timeout!")), 3);
    EXPECT_EQ(trace.count(QStringLiteral("Set Timeout!")), 3);
}

TEST_F(UsbTransportTest, AnswerInTheThirdAttemptSucceeds)
{
    link->usb().attempts = 3;
    bridge->onWrite = [](FakeBridge& b, std::string_view frame) {
        // The answer is queued only for the third write, so the first two attempts time out.
        if (b.writes.size() == 3)
            b.queue(answerTo(parseRequest(frame), "LATE"));
    };
    EXPECT_TRUE(link->Service_Query("?IF"));
    EXPECT_EQ(link->answer(), "LATE");
    EXPECT_EQ(trace, lines({"Query Timeout!", "Query Timeout!"}));
}

// A pending reset ends the request after its first attempt, though 6 are allowed, and "Reset
// Requested exit!" is traced after the timeout.
TEST_F(UsbTransportTest, ResetPendingGivesUpAfterOneAttempt)
{
    link->usb().attempts = 6;
    state.resetPending = true;
    EXPECT_FALSE(link->Service_Query("?IF"));
    EXPECT_EQ(link->Service_Set(0, "PS01"), SetResult::Failed);
    EXPECT_EQ(bridge->writes.size(), 2u);
    EXPECT_EQ(trace, lines({"Query Timeout!", "Reset Requested exit!", "Set Timeout!", "Reset Requested exit!"}));
}

// The number is advanced before each request is written: 65534 gives 65535 for the first request,
// then wraps to 0, then 1. The frame starts with the type, the two-digit address 05 and the
// four-digit number 0000.
TEST_F(UsbTransportTest, SequenceNumberAdvancesOncePerRequestAndWraps)
{
    link->communicationSequenceNumber = 65534;
    answerEverything();
    (void)link->Service_Query("?IF");
    (void)link->Service_Set(0, "PS01");
    (void)link->Service_Query("?IF");
    ASSERT_EQ(bridge->writes.size(), 3u);
    EXPECT_EQ(parseRequest(bridge->writes[0]).seq, 65535);
    EXPECT_EQ(parseRequest(bridge->writes[1]).seq, 0);
    EXPECT_EQ(parseRequest(bridge->writes[2]).seq, 1);
    EXPECT_EQ(bridge->writes[1].substr(0, 7), "%050000");
}

// A set to address 255 counts as acknowledged once written. It calls neither status nor read, so
// the 12 queued bytes are still waiting.
TEST_F(UsbTransportTest, BroadcastSetReadsNothing)
{
    bridge->queue(ack(5, 0x1001, 0));
    EXPECT_EQ(link->Service_Set(255, std::string(20, 'C')), SetResult::Acknowledged);
    EXPECT_EQ(bridge->writes.size(), 1u);
    EXPECT_EQ(bridge->statusCalls, 0);
    EXPECT_EQ(bridge->readCalls, 0);
    EXPECT_EQ(bridge->rounds, 0);
    EXPECT_EQ(bridge->rx.size(), 12u);  // whatever is waiting stays unread
}

TEST_F(UsbTransportTest, ReplyBytesLeftOverAreParsedByTheNextRequest)
{
    // The device sends its answer twice in one burst: the copy stays staged and is
    // rejected by the next request for its sequence number.
    bridge->onWrite = [](FakeBridge& b, std::string_view frame) {
        // Two copies of the same answer arrive together. The first completes the query, and the
        // second is rejected by the next query because its sequence number is old.
        const Req r = parseRequest(frame);
        b.queue(answerTo(r, r.payload) + answerTo(r, r.payload));
    };
    EXPECT_TRUE(link->Service_Query("?A"));
    EXPECT_TRUE(link->Service_Query("?B"));
    EXPECT_EQ(link->answer(), "?B");
    EXPECT_EQ(trace, lines({"Wrong Sequence Nr"}));
}

TEST_F(UsbTransportTest, AckDuringAQueryIsRejectedByTheNextSet)
{
    // An ack arriving for a query stays in its slot until a set takes and rejects it.
    bridge->onWrite = [](FakeBridge& b, std::string_view frame) {
        // The ack queued before the query's answer is not taken by the query. The later set is
        // then offered that old ack first, rejects it as "Wrong Sequence Nr", and accepts its own.
        const Req r = parseRequest(frame);
        if (r.payload == "?A")
            b.queue(ackTo(r) + answerTo(r, "A"));
        else
            b.queue(ackTo(r), 2);
    };
    EXPECT_TRUE(link->Service_Query("?A"));
    EXPECT_EQ(link->Service_Set(0, "PS"), SetResult::Acknowledged);
    EXPECT_EQ(trace, lines({"Wrong Sequence Nr"}));
}

TEST_F(UsbTransportTest, GarbageAndOversizeFramesBeforeTheAnswer)
{
    // A fixed seed makes the 25000 random bytes the same on every run.
    std::mt19937 random(7);
    std::string garbage(25000, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random() & 0xFF);
    // This frame of 1502 characters is longer than a reply may be, and it must be dropped without
    // losing the answer that follows.
    const std::string oversize = "!" + std::string(1500, 'A') + "\r";
    bridge->onWrite = [&](FakeBridge& b, std::string_view frame) {
        b.queue(garbage + oversize + answerTo(parseRequest(frame), "FINE"));
    };
    EXPECT_TRUE(link->Service_Query("?IF"));
    EXPECT_EQ(link->answer(), "FINE");
    // At most 10000 bytes are staged per read, so more than 25000 bytes take at least 3 reads.
    EXPECT_GE(bridge->readCalls, 3);  // staged in pieces of at most 10000 bytes
}

TEST_F(UsbTransportTest, PayloadTooLongIsRefusedWithoutWriting)
{
    answerEverything();
    // One character over kMaxRequestPayload is refused before writing, and each refusal traces one
    // line. Exactly the limit is still sent.
    EXPECT_FALSE(link->Service_Query(std::string(kMaxRequestPayload + 1, 'A')));
    EXPECT_EQ(link->Service_Set(0, std::string(kMaxRequestPayload + 1, 'A')), SetResult::Failed);
    EXPECT_TRUE(bridge->writes.empty());
    EXPECT_EQ(trace.size(), 2);
    EXPECT_TRUE(link->Service_Query(std::string(kMaxRequestPayload, '?')));
}

TEST_F(UsbTransportTest, SilentAfterReadDeviceTimesOutWithoutHanging)
{
    // Half a frame, then silence: the attempt ends after its time.
    bridge->onWrite = [](FakeBridge& b, std::string_view frame) {
        // Only the first 6 characters of the answer arrive. The attempt still ends after its 20
        // rounds rather than waiting for the rest.
        b.queue(answerTo(parseRequest(frame), "X").substr(0, 6));
    };
    EXPECT_FALSE(link->Service_Query("?IF"));
    EXPECT_EQ(trace, lines({"Query Timeout!"}));
    EXPECT_EQ(bridge->rounds, 20);
}

// --- time per attempt ------------------------------------------------------------------

// 57600 baud without a latency timer: one byte every 174 us.
constexpr std::int64_t kUartByteUs = 174;

// Each answer must be taken in the first attempt, with no retry and no trace. Sixty payload
// characters at 174 µs each take over 10 ms. A start at 15 ms leaves under 5 ms of the 20 ms
// attempt. "SLOW" arrives at 1 ms per byte.
TEST_F(UsbTransportTest, AnswerArrivingAByteAtATimeIsTakenWhole)
{
    // Each byte wakes a round of its own; the attempt (20 ms) must still last its time.
    struct Case {
        const char* name;
        std::string payload;
        std::int64_t everyUs;
        std::int64_t firstUs;
    };
    const Case cases[] = {
        {"long answer at once", std::string(60, 'L'), kUartByteUs, 0},
        {"short answer that starts late", "LATE", kUartByteUs, 15000},
        {"answer at 1 ms per byte", "SLOW", 1000, 0},
    };
    link->usb().attempts = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        bridge->writes.clear();
        bridge->onWrite = [&c](FakeBridge& b, std::string_view frame) {
            b.dribble(answerTo(parseRequest(frame), c.payload), c.everyUs, c.firstUs);
        };
        const Answer answer = link->Service_Query("?IF");
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, c.payload);
        EXPECT_TRUE(trace.isEmpty()) << trace.join('|').toStdString();
        EXPECT_EQ(bridge->writes.size(), 1u) << "no retry";
    }
}

// The fake clock is recorded at each write and once at the end: 3 attempts give 4 times. Every gap
// must lie within 20000-21000 µs, so bytes that arrive neither end an attempt early nor stretch it
// past 1 ms over.
TEST_F(UsbTransportTest, AnAttemptLastsItsTimeWhateverArrives)
{
    // What the bridge hands on between the frames: nothing, a byte now and then, or a
    // steady stream of bytes that never make a frame. Each attempt lasts its 20 ms.
    struct Case {
        const char* name;
        std::function<void(FakeBridge&)> feed;
    };
    const Case cases[] = {
        {"silence", [](FakeBridge&) {}},
        {"a stray byte every 174 us", [](FakeBridge& b) { b.dribble(std::string(400, 'x'), kUartByteUs); }},
        {"half a frame a byte at a time",
         [](FakeBridge& b) { b.dribble(answer(5, 0x7777, "DATA").substr(0, 9), 2000); }},
    };
    link->usb().attempts = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        std::vector<std::int64_t> writtenAt;
        bridge->onWrite = [&](FakeBridge& b, std::string_view) {
            writtenAt.push_back(b.nowUs);
            c.feed(b);
        };
        const std::int64_t start = bridge->nowUs;
        EXPECT_FALSE(link->Service_Query("?IF"));
        writtenAt.push_back(bridge->nowUs);
        ASSERT_EQ(writtenAt.size(), 4u);
        EXPECT_EQ(writtenAt.front(), start);
        for (std::size_t k = 1; k < writtenAt.size(); ++k) {
            const std::int64_t lasted = writtenAt[k] - writtenAt[k - 1];
            EXPECT_GE(lasted, 20000) << "attempt " << k;
            EXPECT_LE(lasted, 21000) << "attempt " << k;
        }
        EXPECT_EQ(trace, lines({"Query Timeout!", "Query Timeout!", "Query Timeout!"}));
    }
}

// --- open and configure ----------------------------------------------------------------

TEST_F(UsbTransportTest, OpenConfiguresTheLineInOrder)
{
    // Open must set the line up in exactly this order: port, speed, framing, flow control,
    // timeouts, both purges, retries, deadman and latency.
    bridge->devices = 2;
    bridge->calls.clear();
    ASSERT_TRUE(link->usb().open(1, 57600));
    EXPECT_EQ(bridge->calls,
              (std::vector<std::string>{"open 1", "baud 57600", "8N1", "flow none", "timeouts 2500/100", "purge 1",
                                        "purge 2", "pipe retries 300", "deadman 6000", "latency 1"}));
    EXPECT_TRUE(link->usb().isOpen());
}

TEST_F(UsbTransportTest, DeviceHeldElsewhereIsNotOpened)
{
    bridge->devices = 2;
    bridge->busy = {0};
    // Device 0 is held elsewhere, so open fails and leaves nothing open, while device 1 still
    // opens.
    EXPECT_FALSE(link->usb().open(0, 57600));
    EXPECT_FALSE(link->usb().isOpen());
    EXPECT_TRUE(link->usb().open(1, 57600));
}

TEST_F(UsbTransportTest, DeviceCountReportsAMissingDriverApart)
{
    bridge->devices = 3;
    EXPECT_EQ(link->usb().deviceCount().count, 3u);
    EXPECT_EQ(link->usb().deviceCount().status, BridgeStatus::Ok);
    // A missing driver is reported as its own status with a count of 0, separate from Failed.
    bridge->countStatus = BridgeStatus::DriverUnavailable;
    EXPECT_EQ(link->usb().deviceCount().status, BridgeStatus::DriverUnavailable);
    EXPECT_EQ(link->usb().deviceCount().count, 0u);
    bridge->countStatus = BridgeStatus::Failed;
    EXPECT_EQ(link->usb().deviceCount().status, BridgeStatus::Failed);
}

TEST_F(UsbTransportTest, CommErrorResetsAndClosesOnlyAnOpenDevice)
{
    // The first call on the open device resets it, then closes it. The second call finds it closed
    // and makes no bridge calls.
    link->usb().closeAfterFailure();
    EXPECT_EQ(bridge->calls, (std::vector<std::string>{"reset", "close"}));
    link->usb().closeAfterFailure();
    EXPECT_EQ(bridge->calls.size(), 2u);
}

}  // namespace
}  // namespace kelvix::link::test
