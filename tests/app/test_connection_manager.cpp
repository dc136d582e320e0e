// The USB connection steps against a scripted bridge: how many attempts each identification
// request gets and which timeout profile each step selects, read from what the bridge saw
// (each request's writes and the time between them on the bridge's clock), and the status
// texts of the identification.

#include "app/ConnectionManager.h"
#include "app/MainWindowLayout.h"
#include "link/LinkFixture.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvix::app {
namespace {

using link::test::FakeBridge;
using link::test::parseRequest;
using link::test::Req;
using UsbState = UsbConnection::State;

constexpr const char* kIdentity = "4790-TEC SW G01     ";

// One frame the bridge was given, with the transport's settings at that moment.
struct Written {
    std::string payload;
    std::int64_t atUs;
    std::uint32_t attempts;
    std::uint32_t attemptMs;
};

class UsbConnection : public ::testing::Test {
protected:
    UsbConnection()
    {
        buildMainWindow(window);
        auto fake = std::make_unique<FakeBridge>();
        bridge = fake.get();
        link = std::make_unique<link::Link>(
            state, observer, std::move(fake),
            link::LinkPlatform{.sleep = [](int) {}, .seed = {}, .random = [] { return 0u; }});
        settings = std::make_unique<ConnectionSettings>(window, state);
        manager = std::make_unique<ConnectionManager>(window, *link, *settings, timer, ConnectionManager::Hooks{});
        bridge->onWrite = [this](FakeBridge& b, std::string_view frame) { answer(b, parseRequest(frame)); };
    }

    // The device: answers "?IF" with `identity` and "?VI" with version 5.01, acknowledges
    // sets, ignores broadcasts; silent while `silent` is set or for a missing identity.
    void answer(FakeBridge& b, const Req& r)
    {
        written.push_back({r.payload, b.nowUs, link->usb().attempts, link->usb().attemptMs});
        if (silent || r.address == link::kBroadcastAddress)
            return;
        if (r.payload == "?IF") {
            if (identity)
                b.queue(link::test::answerTo(r, *identity));
        } else if (r.payload == "?VI") {
            b.queue(link::test::answerTo(r, "01F50010"));
        } else if (r.payload == "?BI") {
            b.queue(link::test::answerTo(r, "0007"));
        } else if (!r.payload.starts_with('?')) {
            b.queue(link::test::ackTo(r));
        }
    }

    void step(int times = 1)
    {
        for (int k = 0; k < times; ++k)
            manager->USB_ComManagement();
    }
    // From the scan to the identification step: ScanStart, OpenDevice.
    void openFirstDevice()
    {
        step(2);
        ASSERT_EQ(manager->usb().state(), UsbState::Identify);
    }
    void connect()
    {
        openFirstDevice();
        step(2);  // Identify, CheckVersion
        ASSERT_EQ(manager->usb().state(), UsbState::Connected);
        ASSERT_TRUE(state.serviceComOk);
    }
    // The writes of one payload, and the time from each to the next write (or to now).
    std::vector<const Written*> writesOf(const std::string& payload) const
    {
        std::vector<const Written*> out;
        for (const Written& w : written)
            if (w.payload == payload)
                out.push_back(&w);
        return out;
    }
    std::int64_t lastedUs(const Written* w) const
    {
        for (std::size_t k = 0; k + 1 < written.size(); ++k)
            if (&written[k] == w)
                return written[k + 1].atUs - w->atUs;
        return bridge->nowUs - w->atUs;
    }

    ui::WindowModel window;
    link::LinkState state;
    link::test::RecordingObserver observer;
    ui::PeriodicTimer timer{500};
    FakeBridge* bridge = nullptr;
    std::unique_ptr<link::Link> link;
    std::unique_ptr<ConnectionSettings> settings;
    std::unique_ptr<ConnectionManager> manager;

    std::optional<std::string> identity = std::string(kIdentity);
    bool silent = false;
    std::vector<Written> written;
};

// Each identification request of a silent device: how often it is written and how long each
// attempt lasts. A first identification asks once with the short profile (100 ms); after a
// reset the device is asked six times with the normal profile (300 ms); the branch query,
// when asked for, goes first and takes the six attempts of a reset.
TEST_F(UsbConnection, IdentificationAttemptsAndTheirTime)
{
    struct Case {
        const char* name;
        bool afterReset;
        bool branchId;
        int branchWrites;
        int identityWrites;
        std::int64_t attemptUs;
    };
    const Case cases[] = {
        {"first identification", false, false, 0, 1, 100'000},
        {"first identification with branch id", false, true, 1, 1, 100'000},
        {"after a reset", true, false, 0, 6, 300'000},
        {"after a reset with branch id", true, true, 6, 1, 300'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = link::LinkState{};
        state.queryBranchId = c.branchId;
        manager = std::make_unique<ConnectionManager>(window, *link, *settings, timer, ConnectionManager::Hooks{});
        written.clear();
        silent = false;
        if (c.afterReset) {
            connect();
            // The reset was sent; the next request finds the device silent and drops the link
            // while the transport stays open.
            state.resetPending = true;
            silent = true;
            link->CommError();
            step();  // Connected: back to the identification of the same device
            ASSERT_EQ(manager->usb().state(), UsbState::Identify);
        } else {
            openFirstDevice();
            silent = true;
        }
        written.clear();
        step();  // Identify

        const auto branch = writesOf("?BI");
        const auto ident = writesOf("?IF");
        EXPECT_EQ(static_cast<int>(branch.size()), c.branchWrites);
        ASSERT_EQ(static_cast<int>(ident.size()), c.identityWrites);
        for (const Written* w : ident)
            EXPECT_EQ(lastedUs(w), c.attemptUs) << "each attempt lasts the profile's time";
        for (const Written* w : branch)
            EXPECT_EQ(lastedUs(w), c.attemptUs);
        EXPECT_EQ(manager->usb().state(), UsbState::NextDevice);
        EXPECT_FALSE(state.resetPending);
        EXPECT_EQ(link->usb().attempts, 3u) << "ordinary requests get three attempts again";
    }
}

// The profile each step leaves selected, and the one the requests of that step ran with.
TEST_F(UsbConnection, EachStepSelectsItsTimeoutProfile)
{
    openFirstDevice();
    EXPECT_EQ(link->usb().attemptMs, 100u) << "opened: short profile for the identification";
    step();  // Identify
    ASSERT_EQ(writesOf("?IF").size(), 1u);
    EXPECT_EQ(writesOf("?IF")[0]->attemptMs, 100u);
    EXPECT_EQ(writesOf("?IF")[0]->attempts, 1u);
    step();  // CheckVersion
    ASSERT_EQ(writesOf("?VI").size(), 1u);
    EXPECT_EQ(writesOf("?VI")[0]->attemptMs, 300u) << "the version check runs with the normal profile";
    EXPECT_EQ(writesOf("?VI")[0]->attempts, 3u);
    EXPECT_EQ(manager->usb().state(), UsbState::Connected);
    EXPECT_EQ(link->usb().attemptMs, 300u);

    // Reset recovery: the normal profile, also when the reset was sent with the short one.
    link->CommSetTimeout(link::STimeout::Short);
    state.resetPending = true;
    link->CommError();
    step();
    EXPECT_EQ(manager->usb().state(), UsbState::Identify);
    EXPECT_EQ(link->usb().attemptMs, 300u);

    // The special modes are entered with the normal profile.
    struct Mode {
        const char* checkBox;
        UsbState state;
    };
    for (const Mode m : {Mode{"checkBox_DisableSericeCom", UsbState::Connected},
                         Mode{"checkBox_Enable_SetAddress", UsbState::AddressAssignment}}) {
        SCOPED_TRACE(m.checkBox);
        window[m.checkBox].setChecked(true);
        ConnectionManager fresh(window, *link, *settings, timer, ConnectionManager::Hooks{});
        written.clear();
        fresh.USB_ComManagement();
        fresh.USB_ComManagement();
        EXPECT_EQ(link->usb().attemptMs, 100u);
        fresh.USB_ComManagement();
        EXPECT_EQ(fresh.usb().state(), m.state);
        EXPECT_EQ(link->usb().attemptMs, 300u);
        EXPECT_TRUE(written.empty()) << "no request in a special mode";
        window[m.checkBox].setChecked(false);
    }
}

TEST_F(UsbConnection, IdentifiedStatusShowsTheWholeAnswerAndKeepsTheIdentity)
{
    identity = std::string(kIdentity).append("V5.01 build 16");
    openFirstDevice();
    step();  // Identify
    ASSERT_EQ(manager->usb().state(), UsbState::CheckVersion);
    const QString expected = QStringLiteral("Scanning USB: 1/1 Current Device %1V5.01 build 16   OK").arg(kIdentity);
    EXPECT_EQ(window["label_status"].text().toStdString(), expected.toStdString());
    EXPECT_TRUE(observer.lines.contains(expected));
    EXPECT_EQ(link->answer(), kIdentity) << "the answer buffer is cut after the identity";
}

}  // namespace
}  // namespace kelvix::app
