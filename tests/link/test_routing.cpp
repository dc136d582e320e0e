// Request routing, timeout profiles, the link-failure handler and the connection waits.

#include "LinkFixture.h"

#include "link/UsbTransport.h"

#include <functional>

namespace kelvix::link::test {
namespace {

using Route = std::function<int(Link&, std::uint8_t address)>;

struct RouteCase {
    const char* name;
    Route call;
    bool serviceComDisabled;
    std::uint8_t givenAddress;
    char expectedType;
    std::uint8_t expectedAddress;  // ServiceSWAddress is 5
};

const RouteCase kRoutes[] = {
    {"Service_Query", [](Link& l, std::uint8_t a) { return int(l.Service_Query(a, "?IF")); }, false, 7, '%', 5},
    {"Service_Query ignores 255", [](Link& l, std::uint8_t a) { return int(l.Service_Query(a, "?IF")); }, false, 255, '%', 5},
    {"Service_Set", [](Link& l, std::uint8_t a) { return int(l.Service_Set(a, "PS")); }, false, 7, '%', 5},
    {"Service_Set broadcast", [](Link& l, std::uint8_t a) { return int(l.Service_Set(a, "CS")); }, false, 255, '%', 255},
    {"Control_Query", [](Link& l, std::uint8_t a) { return int(l.Control_Query(a, "?IF")); }, false, 0, '#', 5},
    {"Control_Set", [](Link& l, std::uint8_t a) { return int(l.Control_Set(a, "PS")); }, false, 0, '#', 5},
    {"Control_Set broadcast", [](Link& l, std::uint8_t a) { return int(l.Control_Set(a, "CS")); }, false, 255, '#', 255},
    {"ZO_Query service", [](Link& l, std::uint8_t a) { return int(l.ZO_Query(a, "?IF")); }, false, 0, '%', 5},
    {"ZO_Query disabled service", [](Link& l, std::uint8_t a) { return int(l.ZO_Query(a, "?IF")); }, true, 0, '#', 5},
    {"ZO_Set service", [](Link& l, std::uint8_t a) { return int(l.ZO_Set(a, "PS")); }, false, 9, '%', 5},
    {"ZO_Set disabled service broadcast", [](Link& l, std::uint8_t a) { return int(l.ZO_Set(a, "CS")); }, true, 255, '#', 255},
    {"BL_Query service", [](Link& l, std::uint8_t a) { return int(l.BL_Query(a, "?IF")); }, false, 0, '%', 5},
    {"BL_Query disabled service", [](Link& l, std::uint8_t a) { return int(l.BL_Query(a, "?IF")); }, true, 0, '#', 5},
};

class Routing : public LinkFixture {};

TEST_F(Routing, FrameTypeAndAddressFollowTheTable)
{
    for (const RouteCase& c : kRoutes) {
        SCOPED_TRACE(c.name);
        bridge->writes.clear();
        answerEverything();
        window["checkBox_DisableSericeCom"].setChecked(c.serviceComDisabled);
        EXPECT_EQ(c.call(*link, c.givenAddress), 0);
        ASSERT_EQ(bridge->writes.size(), 1u);
        const Req r = parseRequest(bridge->writes[0]);
        EXPECT_EQ(r.type, c.expectedType);
        EXPECT_EQ(r.address, c.expectedAddress);
    }
}

TEST_F(Routing, NoLinkFailsAtOnceWithoutTransfer)
{
    answerEverything();
    state.FTDI_Connected = false;
    for (bool eth : {false, true}) {
        state.ConETH = eth;
        for (const RouteCase& c : kRoutes) {
            SCOPED_TRACE(c.name);
            window["checkBox_DisableSericeCom"].setChecked(c.serviceComDisabled);
            EXPECT_EQ(c.call(*link, c.givenAddress), 1);
        }
    }
    EXPECT_TRUE(bridge->writes.empty());
    EXPECT_EQ(link->communicationSequenceNumber, 0x1000);
    EXPECT_TRUE(trace.isEmpty());
}

TEST_F(Routing, AnswerPayloadIsAvailableAfterAQuery)
{
    answerEverything("4790-TEC SW G01     X");
    ASSERT_FALSE(link->Service_Query(0, "?IF"));
    EXPECT_EQ(link->answer(), "4790-TEC SW G01     X");
}

// --- timeout profiles ------------------------------------------------------------------

TEST_F(Routing, CommSetTimeoutSelectsTheProfile)
{
    struct {
        int profile;
        std::uint32_t rounds, ms;
    } const cases[] = {{0, 300, 3000}, {1, 100, 3000}, {2, 10000, 32000}};
    for (const auto& c : cases) {
        link->CommSetTimeout(c.profile);
        EXPECT_EQ(link->FTDI_QueryTimeout, c.rounds) << c.profile;
        EXPECT_EQ(link->ETH_QueryTimeout, c.ms) << c.profile;
    }
    link->CommSetTimeout(STimeout::Short);
    EXPECT_EQ(link->FTDI_QueryTimeout, 100u);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Routing, CommSetTimeoutRejectsOtherValuesAndKeepsTheTimeouts)
{
    link->CommSetTimeout(STimeout::Long);
    for (int bad : {-1, 3, 255}) {
        link->CommSetTimeout(bad);
        EXPECT_EQ(link->FTDI_QueryTimeout, 10000u);
        EXPECT_EQ(link->ETH_QueryTimeout, 32000u);
    }
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[0].text, "CommSetTimeout: unexpected case!");
    EXPECT_EQ(dialogs.boxes[0].caption, "Kelvix");
    EXPECT_EQ(dialogs.boxes[0].icon, ui::Icon::Error);
    EXPECT_EQ(dialogs.boxes[0].buttons, ui::Buttons::OK);
}

TEST_F(Routing, TimeoutScaleShortensEveryProfile)
{
    link->setTimeoutScale(0.01);
    link->CommSetTimeout(STimeout::Normal);
    EXPECT_EQ(link->FTDI_QueryTimeout, 3u);
    EXPECT_EQ(link->ETH_QueryTimeout, 30u);
    link->setTimeoutScale(0.0001);  // never below one round / one ms
    link->CommSetTimeout(STimeout::Short);
    EXPECT_EQ(link->FTDI_QueryTimeout, 1u);
    EXPECT_EQ(link->ETH_QueryTimeout, 1u);
}

// --- link failure ----------------------------------------------------------------------

class CommErrorTest : public LinkFixture {
protected:
    CommErrorTest() {
        state.gbServiceComOK = state.gbBootloaderComOK = state.gbWrongVersionConnected = true;
        window["label_status"].setText("Connected");
        window["panel_connect"].setBackColor(ui::colors::Lime);
        window["label_Bar_ObjectTemp1"].setBackColor(ui::colors::Red);
        window["label_Bar_ObjectTemp2"].setBackColor(ui::colors::Yellow);
        timer.setInterval(10);
        link->usb().open(0, 57600);
        bridge->calls.clear();
    }
};

TEST_F(CommErrorTest, WhileNotConnectedChangesNothing)
{
    state.FTDI_Connected = false;
    link->CommError();
    EXPECT_TRUE(state.gbServiceComOK);
    EXPECT_TRUE(state.gbBootloaderComOK);
    EXPECT_TRUE(state.gbWrongVersionConnected);
    EXPECT_EQ(window["label_status"].text(), "Connected");
    EXPECT_EQ(window["panel_connect"].backColor(), ui::colors::Lime);
    EXPECT_EQ(window["label_Bar_ObjectTemp1"].backColor(), ui::colors::Red);
    EXPECT_EQ(timer.interval(), 10);
    EXPECT_TRUE(bridge->isOpen());
    EXPECT_TRUE(bridge->calls.empty());
}

TEST_F(CommErrorTest, DropsTheLinkAndClosesTheUsbDevice)
{
    for (bool noDelay : {false, true}) {
        SCOPED_TRACE(noDelay);
        state.FTDI_Connected = true;
        state.RimoTCP_NoUSBDelay = noDelay;
        link->usb().open(0, 57600);
        bridge->calls.clear();
        link->CommError();
        EXPECT_FALSE(state.FTDI_Connected);
        EXPECT_FALSE(state.gbServiceComOK);
        EXPECT_FALSE(state.gbBootloaderComOK);
        EXPECT_FALSE(state.gbWrongVersionConnected);
        EXPECT_EQ(window["label_status"].text(), "Communication error with Device");
        EXPECT_EQ(window["panel_connect"].backColor(), ui::colors::Red);
        EXPECT_EQ(window["label_Bar_ObjectTemp1"].backColor(), ui::colors::Control);
        EXPECT_EQ(window["label_Bar_ObjectTemp2"].backColor(), ui::colors::Control);
        EXPECT_EQ(bridge->calls, (std::vector<std::string>{"reset", "close"}));
        EXPECT_EQ(timer.interval(), noDelay ? 1 : 2000);
    }
}

TEST_F(CommErrorTest, WithResetPendingKeepsTheTransportAndTheStatusLine)
{
    state.RimoTCP_ResetIsPending = true;
    link->CommError();
    EXPECT_FALSE(state.FTDI_Connected);
    EXPECT_FALSE(state.gbServiceComOK);
    EXPECT_EQ(window["label_Bar_ObjectTemp1"].backColor(), ui::colors::Control);
    EXPECT_EQ(window["label_status"].text(), "Connected");
    EXPECT_EQ(window["panel_connect"].backColor(), ui::colors::Lime);
    EXPECT_TRUE(bridge->isOpen());
    EXPECT_EQ(timer.interval(), 10);
}

TEST_F(CommErrorTest, OverEthernetLeavesTheUsbDeviceAlone)
{
    state.ConETH = true;
    link->CommError();
    EXPECT_FALSE(state.FTDI_Connected);
    EXPECT_TRUE(bridge->isOpen());
    EXPECT_EQ(window["label_status"].text(), "Communication error with Device");
}

// --- waits -----------------------------------------------------------------------------

TEST_F(Routing, ConnectionWaits)
{
    EXPECT_EQ(link->FTDI_GetTimeToWaitForUSB(), 2000);
    bool sawLow = false, sawHigh = false;
    for (int k = 0; k < 2000; ++k) {
        const int wait = link->FTDI_GetRandomTimeToWaitForUSB();
        ASSERT_GE(wait, 100);
        ASSERT_LE(wait, 199);
        sawLow |= wait < 150;
        sawHigh |= wait >= 150;
    }
    EXPECT_TRUE(sawLow && sawHigh);
    state.RimoTCP_NoUSBDelay = true;
    EXPECT_EQ(link->FTDI_GetTimeToWaitForUSB(), 1);
    EXPECT_EQ(link->FTDI_GetRandomTimeToWaitForUSB(), 1);
}

}  // namespace
}  // namespace kelvix::link::test
