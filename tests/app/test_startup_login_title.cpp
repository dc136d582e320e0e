// Start-up, login, window title and shutdown of the real program logic (no device).

#include "FakeTimerPlatform.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"

#include <gtest/gtest.h>

namespace kelvix::app {
namespace {

// `window` is declared before `kelvix`, and members are destroyed in reverse order, so the window
// is still alive while `kelvix` is destroyed.
class Program : public ::testing::Test {
protected:
    Program() { app::buildMainWindow(window); }

    // The raw pointer to the fake timer is taken before ownership moves into `KelvixPlatform`, so
    // tests can still read `begun` and `ended`. The default caps {1, 1000000} let a requested
    // period of 1 pass unchanged.
    Kelvix& start(const QStringList& options = {}, std::optional<TimerCaps> caps = TimerCaps{1, 1000000})
    {
        auto fake = std::make_unique<test::FakeTimerPlatform>();
        fake->caps = caps;
        platform = fake.get();
        KelvixPlatform p;
        p.timer = std::move(fake);
        kelvix = std::make_unique<Kelvix>(window, KelvixSettings{}, std::move(p));
        kelvix->load(QStringList{"/usr/local/bin/kelvix"} + options);
        return *kelvix;
    }

    QStringList tabRow() const { return window["tabControl1"].pages(); }
    QString title() const { return window["Form1"].text(); }

    ui::WindowModel window;
    test::FakeTimerPlatform* platform = nullptr;
    std::unique_ptr<Kelvix> kelvix;
};

TEST_F(Program, StartUpPreparesTheWindowAndTheTimers)
{
    Kelvix& k = start();
    EXPECT_EQ(tabRow().size(), 10);
    EXPECT_EQ(tabRow().back(), "tabPage_Advanced");
    EXPECT_EQ(window["comboBox_ServiceSoftware_Connection"].selectedText(), "USB");
    EXPECT_EQ(window["comboBox_AutoTune_ThermalModelSpeed"].selectedText(), "Fast Model");
    EXPECT_EQ(window["comboBox_AutoTune_TEC_Instance"].selectedText(), "CH 1");
    EXPECT_EQ(window["comboBox_FastChartNrOfPoints"].selectedText(), "100");
    EXPECT_EQ(window["label_status"].text(), "Scanning USB: ...");
    EXPECT_EQ(window["panel_connect"].backColor(), ui::colors::Red);
    // The argument field shows "kelvix" rather than the full path "/usr/local/bin/kelvix" passed
    // to load.
    EXPECT_EQ(window["textBox_ApplicationArguments"].text(), "kelvix");
    EXPECT_TRUE(k.mainCycle().timer_com().enabled());
    EXPECT_EQ(k.mainCycle().timer_com().interval(), 500);
    EXPECT_EQ(k.mainCycle().AutoADC_Cal_Status, "Idle");
    // The caps minimum of 1 gives a resolution of 1.
    EXPECT_EQ(k.mainCycle().timerResolution(), 1u);
    EXPECT_FALSE(window["button_ReadConfig"].enabled());
    EXPECT_FALSE(window["button_WriteConfig"].enabled());
    EXPECT_FALSE(window["button_ExportConfig"].enabled());
    EXPECT_TRUE(window["button_ImportConfig"].enabled());
}

// The composition's procedure lists, in the order the cycle runs them.
TEST_F(Program, TheCycleIsHandedEveryProcedureInItsOrder)
{
    const CycleProcedures& p = start().mainCycle().procedures();
    const auto names = [](const Procedures& list) {
        QStringList out;
        for (const Procedure& procedure : list)
            out << procedure.name;
        return out;
    };
    EXPECT_EQ(names(p.service),
              QStringList({"ServiceSpecialFunctions", "AutoTune_Run", "LUT_Run", "GetFlashStatus", "FastGraph_Run"}));
    EXPECT_EQ(names(p.serviceLinkEnd), QStringList({"Debug_WriteMonitorDataToFile"}));
    EXPECT_EQ(names(p.everyCycle),
              QStringList({"DSO_Run", "SetStateInfo", "serveStep", "CalculateMonitorCHxActualOutputPower"}));
    // Each hook must hold a callable; the test only checks that the function object converts to
    // true.
    for (const auto* f : {&p.BootloaderPresetHexFile, &p.ChartInit, &p.PAR_LimitStoreInitialize, &p.BootloaderRun,
                          &p.Send_zopar_FileString, &p.GraphFunctions_Run, &p.CSV_SaveMonitorData_Run})
        EXPECT_TRUE(*f);
    EXPECT_TRUE(p.PAR_Config);
}

TEST_F(Program, EthernetOptionSelectsTheHostAndItsArguments)
{
    Kelvix& k = start({"/IP", "10.1.2.3", "/DevAddr", "7"});
    EXPECT_TRUE(k.linkState().ethernetSelected);
    EXPECT_EQ(k.linkState().deviceAddress, 7);
    EXPECT_EQ(window["label_Ethernet_IP"].text(), "10.1.2.3");
    EXPECT_EQ(window["label_status"].text(), "Connecting Ehernet: ...");
    EXPECT_EQ(window["textBox_ApplicationArguments"].text(), "kelvix /IP 10.1.2.3 /DevAddr 7");
}

struct TitleCase {
    const char* label;
    QStringList options;
    QString expected;
};

// Combines the fixture's `start()` and window with a row from the title table.
class Title : public Program, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(Title, IsComposedFromInterfaceAndAddress)
{
    start(GetParam().options);
    EXPECT_EQ(title(), GetParam().expected);
}

// At address 0 the USB title carries no interface part, while Ethernet always shows the host. "#n"
// is appended only for a nonzero address, and "/DevAddr 300" shows as 255.
INSTANTIATE_TEST_SUITE_P(
    Table, Title,
    ::testing::Values(
        TitleCase{"usb_address_0", {}, "Kelvix           V 5.01"},
        TitleCase{"usb_address_3", {"/DevAddr", "3"}, "Kelvix           V 5.01          USB:   #3"},
        TitleCase{"usb_address_clamped", {"/DevAddr", "300"}, "Kelvix           V 5.01          USB:   #255"},
        TitleCase{"ethernet_address_0", {"/IP", "dev.local"}, "Kelvix           V 5.01          Ethernet:   dev.local"},
        TitleCase{"ethernet_address_9",
                  {"/IP", "dev.local", "/DevAddr", "9"},
                  "Kelvix           V 5.01          Ethernet:   dev.local   #9"}),
    [](const auto& info) { return std::string(info.param.label); });

struct AddressCase {
    QString field;
    int expected;
};

TEST_F(Program, AddressFieldIsClampedOrKept)
{
    Kelvix& k = start({"/DevAddr", "17"});
    // The cases are traced in order. "300" is clamped to 255 and "-5" to 0. An empty field keeps
    // the current address: 0 after "-5", and 42 later. "abc" also keeps 42 and writes a status
    // message.
    const AddressCase cases[] = {{"300", 255}, {"-5", 0}, {"", 0}, {"42", 42}, {"", 42}, {"abc", 42}};
    for (const AddressCase& c : cases) {
        window["textBox_DeviceAddressForServiceCom"].setText(c.field);
        k.mainCycle().click("button_SetDeviceAddressForServiceCom");
        EXPECT_EQ(k.linkState().deviceAddress, c.expected) << "field \"" << c.field.toStdString() << "\"";
        // The label mirrors the address that is now in effect, not the text that was typed.
        EXPECT_EQ(window["label_DeviceAddressForServiceCom"].text(), QString::number(c.expected));
    }
    EXPECT_TRUE(window["label_status"].text().contains("\"abc\" is not a number"))
        << window["label_status"].text().toStdString();
}

// A wrong code empties the field and says so in the status line; an empty field says nothing.
TEST_F(Program, WrongLoginCodeEmptiesTheFieldWithAHint)
{
    Kelvix& k = start();
    // The code is compared exactly, so a shorter code, other letter case or a trailing space all
    // fail.
    for (const char* wrong : {"tups", "TUPSA", "tupsa "}) {
        window["label_status"].setText("");
        window["textBox_login"].setText(wrong);
        k.mainCycle().click("button_login");
        EXPECT_EQ(window["textBox_login"].text(), "");
        EXPECT_EQ(window["label_status"].text(), "Wrong access code") << wrong;
    }
    // An empty field is neither a failed nor a successful login: the status stays empty and the
    // ten tabs stay unchanged.
    window["label_status"].setText("");
    window["textBox_login"].setText("");
    k.mainCycle().click("button_login");
    EXPECT_EQ(window["label_status"].text(), "");
    EXPECT_EQ(tabRow().size(), 10);
    EXPECT_FALSE(k.mainCycle().loginLevelZO());
    EXPECT_FALSE(window["groupBox_SystemDebugValues"].visible());
    EXPECT_TRUE(window["button_login"].enabled());
}

TEST_F(Program, RightLoginCodeByEnterAppendsTheThreeTabsOnce)
{
    Kelvix& k = start();
    window["textBox_login"].setText("tupsa");
    // Pressing Enter in the field logs in just as the button does. The three extra tabs are
    // appended after the first ten top-level pages.
    k.mainCycle().keyDown("textBox_login", kKeyEnter);
    QStringList expected = app::topLevelPages().mid(0, 10);
    expected << "tabPage_ZO"
             << "tabPage_Control"
             << "tabPage_Debug";
    EXPECT_EQ(tabRow(), expected);
    EXPECT_TRUE(k.mainCycle().loginLevelZO());
    EXPECT_EQ(window["textBox_login"].text(), "");
    for (const char* g : {"groupBox_TEC1_DriverDebugVal", "groupBox_TEC2_DriverDebugVal", "groupBox_SystemDebugValues"})
        EXPECT_TRUE(window[g].visible()) << g;
    EXPECT_FALSE(window["button_login"].enabled());
    EXPECT_FALSE(window["textBox_login"].enabled());

    // The login cannot happen twice.
    window["textBox_login"].setText("tupsa");
    k.mainCycle().click("button_login");
    k.mainCycle().keyDown("textBox_login", kKeyEnter);
    EXPECT_EQ(tabRow(), expected);
}

TEST_F(Program, AccessCodeIsASetting)
{
    // A configured `accessCode` makes the usual code "tupsa" fail and only the configured one
    // succeed.
    KelvixSettings settings;
    settings.accessCode = "other";
    KelvixPlatform p;
    p.timer = std::make_unique<test::FakeTimerPlatform>();
    Kelvix k(window, settings, std::move(p));
    k.load({"kelvix"});
    window["textBox_login"].setText("tupsa");
    k.mainCycle().click("button_login");
    EXPECT_FALSE(k.mainCycle().loginLevelZO());
    window["textBox_login"].setText("other");
    k.mainCycle().click("button_login");
    EXPECT_TRUE(k.mainCycle().loginLevelZO());
}

TEST_F(Program, DebugTraceFollowsItsCheckBox)
{
    // "first" is shown, so debug output starts enabled; "hidden" is dropped while the box is
    // unchecked.
    Kelvix& k = start();
    k.trace().DebugMsg("first");
    window["checkBox_EnableDebugOutput"].setChecked(false);
    k.trace().DebugMsg("hidden");
    window["checkBox_EnableDebugOutput"].setChecked(true);
    k.trace().DebugMsg("second");
    EXPECT_EQ(window["textBox_debug"].lines(), QStringList({"first", "second"}));
}

TEST_F(Program, ShutdownReleasesTheRequestedTimerPeriod)
{
    // Caps {0, 16} admit the requested period of 1, so exactly that period is begun and later
    // ended by `closing()`.
    Kelvix& k = start({}, TimerCaps{0, 16});
    EXPECT_EQ(platform->begun, std::vector<std::uint32_t>{1});
    k.closing();
    EXPECT_EQ(platform->ended, std::vector<std::uint32_t>{1});
    EXPECT_FALSE(k.mainCycle().timer_com().enabled());
}

TEST_F(Program, TimerPeriodIsClampedIntoTheSupportedRange)
{
    // A minimum of 5 raises the requested period of 1 to 5.
    Kelvix& k = start({}, TimerCaps{5, 16});
    EXPECT_EQ(k.mainCycle().timerResolution(), 5u);
}

TEST_F(Program, FailedTimerQueryRequestsAndReleasesNothing)
{
    // With no caps, the resolution is the `kNoTimerResolution` marker, and neither begin nor end
    // is called on the platform.
    Kelvix& k = start({}, std::nullopt);
    EXPECT_EQ(k.mainCycle().timerResolution(), kNoTimerResolution);
    k.closing();
    EXPECT_TRUE(platform->begun.empty());
    EXPECT_TRUE(platform->ended.empty());
}

}  // namespace
}  // namespace kelvix::app
