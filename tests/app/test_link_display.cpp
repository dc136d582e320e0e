// What the user sees of the link's reports, and the connection settings kept current from
// the window, whoever changes the elements.

#include "app/ConnectionSettings.h"
#include "app/LinkFailureDisplay.h"
#include "app/MainWindowLayout.h"

#include <gtest/gtest.h>

namespace kelvix::app {
namespace {

// The main window's elements, built before anything that looks them up.
struct MainWindow {
    // The window's elements are built in this constructor; since MainWindow is a base of
    // LinkDisplay, it runs before LinkDisplay's own members are initialised, so `display` already
    // finds every element it looks up.
    MainWindow() { app::buildMainWindow(window); }
    ui::WindowModel window;
};

class LinkDisplay : public ::testing::Test, protected MainWindow {
protected:
    // Starts from a connected look (green panel, coloured bars, a 10 ms interval that matches
    // neither retry wait), so each test can tell which of these linkLost changed and which it left
    // alone.
    LinkDisplay()
    {
        window["label_status"].setText("Connected");
        window["panel_connect"].setBackColor(ui::colors::Lime);
        window["label_Bar_ObjectTemp1"].setBackColor(ui::colors::Red);
        window["label_Bar_ObjectTemp2"].setBackColor(ui::colors::Yellow);
        timer.setInterval(10);
        // The retry wait is read through this callback when a loss is reported, not copied here,
        // so changing `retryWait` between losses takes effect on the next one.
        display.setRetryWait([this] { return retryWait; });
    }
    ui::PeriodicTimer timer{500};
    QStringList trace;
    int retryWait = 2000;
    LinkFailureDisplay display{window, timer, [this](const QString& line) { trace << line; }};
};

TEST_F(LinkDisplay, AFailureIsShownAndTheNextStepWaitsTheRetryTime)
{
    // The second pass, with a 1 ms wait, shows that the timer takes the wait current at each loss,
    // not the one from the first failure.
    for (int wait : {2000, 1}) {
        retryWait = wait;
        display.linkLost(link::LinkLoss::Failure);
        EXPECT_EQ(window["label_status"].text(), "Communication error with Device");
        EXPECT_EQ(window["panel_connect"].backColor(), ui::colors::Red);
        EXPECT_EQ(window["label_Bar_ObjectTemp1"].backColor(), ui::colors::Control);
        EXPECT_EQ(window["label_Bar_ObjectTemp2"].backColor(), ui::colors::Control);
        EXPECT_EQ(timer.interval(), wait);
    }
}

TEST_F(LinkDisplay, AnExpectedLossAfterAResetOnlyClearsTheTemperatureBars)
{
    display.linkLost(link::LinkLoss::ResetExpected);
    EXPECT_EQ(window["label_status"].text(), "Connected");
    EXPECT_EQ(window["panel_connect"].backColor(), ui::colors::Lime);
    EXPECT_EQ(window["label_Bar_ObjectTemp1"].backColor(), ui::colors::Control);
    // The interval keeps the fixture's 10 ms: an expected loss does not delay the next step by the
    // retry wait.
    EXPECT_EQ(timer.interval(), 10);
}

TEST_F(LinkDisplay, TraceLinesGoToTheDebugTrace)
{
    display.trace("Query Timeout!");
    EXPECT_EQ(trace, QStringList{"Query Timeout!"});
}

// ConnectionSettings copies the texts and switches out of the window as they change, so it reads
// the elements with no explicit refresh.
TEST(ConnectionSettingsTest, FollowEveryChangeOfTheirElementsAndMirrorTheServiceSwitch)
{
    ui::WindowModel window;
    app::buildMainWindow(window);
    link::LinkState state;
    ConnectionSettings settings(window, state);

    window["textBox_DeviceAddressForServiceCom"].setText("17");
    window["comboBox_ServiceSoftware_Connection"].selectText("Ethernet");
    // Changes made with the View origin (the user's typing) and with the default origin are both
    // followed.
    window["textBox_Ethernet_IP"].setText("192.0.2.5", ui::Origin::View);  // typed by the user
    window["textBox_InitialComSpeed"].setText("115200");
    window["textBox_HiComSpeed"].setText("2000000");
    window["checkBox_Enable_SetAddress"].setChecked(true);
    EXPECT_EQ(settings.addressText, "17");
    EXPECT_EQ(settings.interfaceText, "Ethernet");
    EXPECT_EQ(settings.hostText, "192.0.2.5");
    EXPECT_EQ(settings.initialSpeedText, "115200");
    EXPECT_EQ(settings.highSpeedText, "2000000");
    EXPECT_TRUE(settings.addressAssignment);

    EXPECT_FALSE(state.serviceComDisabled);
    // The service switch is mirrored into the shared LinkState, which starts false and then
    // follows the box in both directions.
    window["checkBox_DisableSericeCom"].setChecked(true);
    EXPECT_TRUE(settings.serviceComDisabled);
    EXPECT_TRUE(state.serviceComDisabled);
    window["checkBox_DisableSericeCom"].setChecked(false, ui::Origin::View);
    EXPECT_FALSE(state.serviceComDisabled);
}

}  // namespace
}  // namespace kelvix::app
