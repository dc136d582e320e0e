// Request routing, timeout profiles, the link-failure handler and the connection waits.

#include "LinkFixture.h"

#include "link/EthTransport.h"
#include "link/UsbTransport.h"

#include <functional>

namespace kelvix::link::test {
namespace {

// A route's call; true when the request succeeded.
using Route = std::function<bool(Link&, std::uint8_t address)>;

// One row per request entry. The address is passed only to the set calls. The row gives the frame
// type character and the address expected in the single frame written.
struct RouteCase {
    const char* name;
    Route call;
    bool serviceComDisabled;
    std::uint8_t givenAddress;
    char expectedType;
    std::uint8_t expectedAddress;  // deviceAddress is 5
};

bool acknowledged(SetResult r)
{
    return r == SetResult::Acknowledged;
}

// Service calls use '%' and Control calls '#'. ZO and BL use '%' unless the service channel is
// disabled, and then '#'. Any given address other than 255 is replaced by the device address 5 (7
// and 9 become 5), while 255 goes through unchanged.
const RouteCase kRoutes[] = {
    {"Service_Query", [](Link& l, std::uint8_t) { return l.Service_Query("?IF").has_value(); }, false, 7, '%', 5},
    {"Service_Set", [](Link& l, std::uint8_t a) { return acknowledged(l.Service_Set(a, "PS")); }, false, 7, '%', 5},
    {"Service_Set broadcast", [](Link& l, std::uint8_t a) { return acknowledged(l.Service_Set(a, "CS")); }, false, 255,
     '%', 255},
    {"Control_Query", [](Link& l, std::uint8_t) { return l.Control_Query("?IF").has_value(); }, false, 0, '#', 5},
    {"Control_Set", [](Link& l, std::uint8_t a) { return acknowledged(l.Control_Set(a, "PS")); }, false, 0, '#', 5},
    {"Control_Set broadcast", [](Link& l, std::uint8_t a) { return acknowledged(l.Control_Set(a, "CS")); }, false, 255,
     '#', 255},
    {"ZO_Query service", [](Link& l, std::uint8_t) { return l.ZO_Query("?IF").has_value(); }, false, 0, '%', 5},
    {"ZO_Query disabled service", [](Link& l, std::uint8_t) { return l.ZO_Query("?IF").has_value(); }, true, 0, '#', 5},
    {"ZO_Set service", [](Link& l, std::uint8_t a) { return acknowledged(l.ZO_Set(a, "PS")); }, false, 9, '%', 5},
    {"ZO_Set disabled service broadcast", [](Link& l, std::uint8_t a) { return acknowledged(l.ZO_Set(a, "CS")); }, true,
     255, '#', 255},
    {"BL_Query service", [](Link& l, std::uint8_t) { return l.BL_Query("?IF").has_value(); }, false, 0, '%', 5},
    {"BL_Query disabled service", [](Link& l, std::uint8_t) { return l.BL_Query("?IF").has_value(); }, true, 0, '#', 5},
};

class Routing : public LinkFixture {};

// Writes are cleared and answers re-armed for each row, so each request must produce exactly one
// frame.
TEST_F(Routing, FrameTypeAndAddressFollowTheTable)
{
    for (const RouteCase& c : kRoutes) {
        SCOPED_TRACE(c.name);
        bridge->writes.clear();
        answerEverything();
        state.serviceComDisabled = c.serviceComDisabled;
        EXPECT_TRUE(c.call(*link, c.givenAddress));
        ASSERT_EQ(bridge->writes.size(), 1u);
        const Req r = parseRequest(bridge->writes[0]);
        EXPECT_EQ(r.type, c.expectedType);
        EXPECT_EQ(r.address, c.expectedAddress);
    }
}

// With the link closed, every route fails on both transports before writing anything. The sequence
// number stays 0x1000, so a refused request uses none, and nothing is traced.
TEST_F(Routing, NoLinkFailsAtOnceWithoutTransfer)
{
    answerEverything();
    state.linkOpen = false;
    for (bool eth : {false, true}) {
        state.ethernetSelected = eth;
        for (const RouteCase& c : kRoutes) {
            SCOPED_TRACE(c.name);
            state.serviceComDisabled = c.serviceComDisabled;
            EXPECT_FALSE(c.call(*link, c.givenAddress));
        }
    }
    EXPECT_TRUE(bridge->writes.empty());
    EXPECT_EQ(link->communicationSequenceNumber, 0x1000);
    EXPECT_TRUE(trace.isEmpty());
}

// The payload is both returned and kept for a later `answer()` call.
TEST_F(Routing, AnswerPayloadIsAvailableAfterAQuery)
{
    answerEverything("4790-TEC SW G01     X");
    const Answer answer = link->Service_Query("?IF");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "4790-TEC SW G01     X");
    EXPECT_EQ(link->answer(), "4790-TEC SW G01     X");
}

// --- timeout profiles ------------------------------------------------------------------

TEST_F(Routing, CommSetTimeoutSelectsTheProfile)
{
    // Each profile sets the USB attempt time and the Ethernet receive timeout: Normal 300/3000 ms,
    // Short 100/3000 ms, Long 10000/32000 ms.
    struct {
        STimeout profile;
        std::uint32_t usbMs, ethMs;
    } const cases[] = {{STimeout::Normal, 300, 3000}, {STimeout::Short, 100, 3000}, {STimeout::Long, 10000, 32000}};
    for (const auto& c : cases) {
        link->CommSetTimeout(c.profile);
        EXPECT_EQ(link->usb().attemptMs, c.usbMs) << int(c.profile);
        EXPECT_EQ(link->eth().receiveTimeoutMs, c.ethMs) << int(c.profile);
    }
}

TEST_F(Routing, TimeoutScaleShortensEveryProfile)
{
    // The scale multiplies every profile: Normal gives 300 × 0.01 = 3 ms for USB and 3000 × 0.01 =
    // 30 ms for Ethernet.
    link->setTimeoutScale(0.01);
    link->CommSetTimeout(STimeout::Normal);
    EXPECT_EQ(link->usb().attemptMs, 3u);
    EXPECT_EQ(link->eth().receiveTimeoutMs, 30u);
    link->setTimeoutScale(0.0001);  // never below 1 ms
    // With Short, 100 × 0.0001 = 0.01 and 3000 × 0.0001 = 0.3 both fall below 1 ms, and both are
    // raised to 1.
    link->CommSetTimeout(STimeout::Short);
    EXPECT_EQ(link->usb().attemptMs, 1u);
    EXPECT_EQ(link->eth().receiveTimeoutMs, 1u);
}

// --- link failure ----------------------------------------------------------------------

class CommErrorTest : public LinkFixture {
protected:
    // All three flags start true and the USB device starts open, so each test can see what
    // CommError clears. The bridge calls are cleared so that only the calls made by CommError
    // remain.
    CommErrorTest()
    {
        state.serviceComOk = state.bootloaderComOk = state.wrongVersionConnected = true;
        EXPECT_TRUE(link->usb().open(0, 57600));
        bridge->calls.clear();
    }
};

// With no link open, CommError must leave flags, observer and device exactly as they were.
TEST_F(CommErrorTest, WhileNotConnectedChangesNothing)
{
    state.linkOpen = false;
    link->CommError();
    EXPECT_TRUE(state.serviceComOk);
    EXPECT_TRUE(state.bootloaderComOk);
    EXPECT_TRUE(state.wrongVersionConnected);
    EXPECT_TRUE(observer.losses.empty());
    EXPECT_TRUE(bridge->isOpen());
    EXPECT_TRUE(bridge->calls.empty());
}

// The USB device is reset before it is closed, and a single Failure loss is reported.
TEST_F(CommErrorTest, DropsTheLinkClosesTheUsbDeviceAndReportsAFailure)
{
    link->CommError();
    EXPECT_FALSE(state.linkOpen);
    EXPECT_FALSE(state.serviceComOk);
    EXPECT_FALSE(state.bootloaderComOk);
    EXPECT_FALSE(state.wrongVersionConnected);
    EXPECT_EQ(bridge->calls, (std::vector<std::string>{"reset", "close"}));
    EXPECT_EQ(observer.losses, std::vector<LinkLoss>{LinkLoss::Failure});
}

// A pending reset still clears the link flags but keeps the transport open, and the loss is
// reported as ResetExpected instead of Failure.
TEST_F(CommErrorTest, WithResetPendingKeepsTheTransportOpen)
{
    state.resetPending = true;
    link->CommError();
    EXPECT_FALSE(state.linkOpen);
    EXPECT_FALSE(state.serviceComOk);
    EXPECT_TRUE(bridge->isOpen());
    EXPECT_EQ(observer.losses, std::vector<LinkLoss>{LinkLoss::ResetExpected});
}

// Over Ethernet the USB device is not touched, though the failure is still reported.
TEST_F(CommErrorTest, OverEthernetLeavesTheUsbDeviceAlone)
{
    state.ethernetSelected = true;
    link->CommError();
    EXPECT_FALSE(state.linkOpen);
    EXPECT_TRUE(bridge->isOpen());
    EXPECT_EQ(observer.losses, std::vector<LinkLoss>{LinkLoss::Failure});
}

// --- waits -----------------------------------------------------------------------------

TEST_F(Routing, ConnectionWaits)
{
    EXPECT_EQ(link->retryWaitMs(), 2000);
    bool sawLow = false, sawHigh = false;
    // Each of 2000 draws must fall in 100..199 ms, and the loop also requires draws in both halves
    // of that range rather than one fixed value.
    for (int k = 0; k < 2000; ++k) {
        const int wait = link->randomScanWaitMs();
        ASSERT_GE(wait, 100);
        ASSERT_LE(wait, 199);
        sawLow |= wait < 150;
        sawHigh |= wait >= 150;
    }
    EXPECT_TRUE(sawLow && sawHigh);
    // The waits come from the replaceable generator: the same seed, the same waits.
    link->seedScanWaits(42);
    const int first = link->randomScanWaitMs();
    link->seedScanWaits(42);
    EXPECT_EQ(link->randomScanWaitMs(), first);
    // With noScanDelay both waits become 1 ms.
    state.noScanDelay = true;
    EXPECT_EQ(link->retryWaitMs(), 1);
    EXPECT_EQ(link->randomScanWaitMs(), 1);
}

}  // namespace
}  // namespace kelvix::link::test
