// The transports against the simulator's injected faults, over TCP and over the serial path:
// what the request returns, what the debug trace says and how often the frame went out.

#include "KelvixRig.h"

namespace kelvix::test {
namespace {

struct FaultCase {
    const char* label;
    Path path;
    std::function<void(sim::SimDevice&)> inject;
    bool set;  // a "PS" write, else a "?PR" read
    bool resetPending = false;
    bool fails;
    QStringList traced;  // in this order, among the trace lines of the request
    int framesSent;      // how often the request reached the simulator
    bool linkUp = true;  // the link after the request (and its caller's CommError)
};

class LinkFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LinkFaults, RequestOutcomeTraceAndAttempts)
{
    const FaultCase& c = GetParam();
    KelvixRig rig;
    rig.start(c.path == Path::Tcp ? QStringList{"/IP", "@tcp"} : QStringList{"/Port", "@pty"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
    rig.window["textBox_debug"].clearLines();
    rig.clearSeen();
    rig.kelvix->linkState().resetPending = c.resetPending;
    c.inject(rig.device);

    const std::uint32_t id = 0x00020014;  // CH1 target object temperature, a float setting
    bool failed = false;
    if (c.set) {
        failed = rig.kelvix->commands().PAR_Set(id, 1, 0x41C80000) == params::CommandResult::Failed;  // 25.0
    } else {
        failed = !rig.kelvix->commands().PAR_Get(id, 1).has_value();
    }
    EXPECT_EQ(failed, c.fails);

    const QStringList trace = rig.window["textBox_debug"].lines();
    qsizetype from = 0;
    for (const QString& line : c.traced) {
        const qsizetype at = trace.indexOf(line, from);
        EXPECT_GE(at, 0) << "missing \"" << line.toStdString() << "\" in: " << trace.join(" | ").toStdString();
        from = at < 0 ? from : at + 1;
    }
    // The simulator records a request on its own thread; an unanswered one may be recorded
    // after the program gave up waiting for its reply.
    const char* prefix = c.set ? "PS" : "?PR";
    rig.waitUntil([&] { return rig.countSeen(prefix) >= c.framesSent; });
    EXPECT_EQ(rig.countSeen(prefix), c.framesSent);
    EXPECT_EQ(rig.kelvix->linkState().linkOpen, c.linkUp) << rig.status().toStdString();
}

using std::chrono::milliseconds;
const auto none = [](sim::SimDevice&) {};

const FaultCase kCases[] = {
    {"tcp_ok", Path::Tcp, none, false, false, false, {}, 1},
    {"serial_ok", Path::Serial, none, true, false, false, {}, 1},
    // A stale answer is rejected; USB waits on and retries, Ethernet gives up at once.
    {"serial_stale_sequence",
     Path::Serial,
     [](sim::SimDevice& d) { d.staleSequence(1); },
     false,
     false,
     false,
     {"Wrong Sequence Nr", "Query Timeout!"},
     2},
    {"tcp_stale_sequence",
     Path::Tcp,
     [](sim::SimDevice& d) { d.staleSequence(1); },
     false,
     false,
     true,
     {"Wrong Sequence Nr", "Query Timeout!"},
     1,
     false},
    // A plain answer where an acknowledgement belongs is ignored.
    {"serial_plain_answer_to_set",
     Path::Serial,
     [](sim::SimDevice& d) { d.answerSetsPlainly(1); },
     true,
     false,
     false,
     {"Set Timeout!"},
     2},
    {"tcp_plain_answer_to_set",
     Path::Tcp,
     [](sim::SimDevice& d) { d.answerSetsPlainly(1); },
     true,
     false,
     true,
     {"Set Timeout!"},
     1,
     false},
    // An error answer fails the request without retries.
    {"serial_error_answer",
     Path::Serial,
     [](sim::SimDevice& d) { d.errorAnswers(0x05, 1); },
     false,
     false,
     true,
     {"Error Code: 5"},
     1,
     false},
    {"tcp_error_answer_to_set",
     Path::Tcp,
     [](sim::SimDevice& d) { d.errorAnswers(0x05, 1); },
     true,
     false,
     true,
     {"Error Code: 5"},
     1,
     false},
    // Silence: three attempts with the same frame over USB, one while a reset is pending.
    {"serial_three_attempts",
     Path::Serial,
     [](sim::SimDevice& d) { d.dropReplies(3); },
     false,
     false,
     true,
     {"Query Timeout!", "Query Timeout!", "Query Timeout!"},
     3,
     false},
    {"serial_reset_pending_one_attempt",
     Path::Serial,
     [](sim::SimDevice& d) { d.dropReplies(3); },
     true,
     true,
     true,
     {"Set Timeout!", "Reset Requested exit!"},
     1,
     false},
    {"serial_corrupt_crc_retried",
     Path::Serial,
     [](sim::SimDevice& d) { d.corruptCrc(1); },
     false,
     false,
     false,
     {"Query Timeout!"},
     2},
    // TCP segments: a reply in pieces is collected; two frames in one segment yield the first.
    {"tcp_split_reply", Path::Tcp, [](sim::SimDevice& d) { d.splitReplies(4, 1); }, false, false, false, {}, 1},
    {"tcp_merged_frames", Path::Tcp, [](sim::SimDevice& d) { d.mergeReplies(1); }, false, false, false, {}, 1},
    // A reply later than the receive timeout (1500 ms here) drops the Ethernet link.
    {"tcp_reply_after_timeout",
     Path::Tcp,
     [](sim::SimDevice& d) { d.setReplyDelay(milliseconds(2000)); },
     false,
     false,
     true,
     {"Query Timeout!"},
     1,
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, LinkFaults, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kelvix::test
