// The main cycle's order and conditions, the consumers of the action flags and the
// re-arming of the communication timer, with recording stand-ins for every collaborator.

#include "FakeTimerPlatform.h"
#include "RecordingSteps.h"
#include "app/ConnectionSettings.h"
#include "app/MainCycle.h"
#include "app/MainWindowLayout.h"
#include "binding/WindowMirror.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace kelvix::app {
namespace {

using maintenance::ActionFlags;

// Dialog host that never blocks: each message box is recorded as "caption: text" and answered OK,
// and each file dialog is cancelled.
class ScriptedDialogs : public ui::DialogHost {
public:
    QStringList shown;
    ui::DialogResult messageBox(const ui::MessageBoxRequest& r) override
    {
        shown << r.caption + ": " + r.text;
        return ui::DialogResult::OK;
    }
    std::optional<QString> fileDialog(const ui::FileDialogRequest&) override { return std::nullopt; }
};

class CycleOrder : public ::testing::Test {
protected:
    CycleOrder() { window.setDialogHost(&dialogs); }

    // Runs exactly one main cycle and returns the steps it called, in call order, with the record
    // of earlier cycles cleared first.
    QStringList cycle()
    {
        steps.calls.clear();
        form.CommunicationManagement();
        return steps.calls;
    }

    ui::WindowModel window;
    // Member initialisers run in declaration order, so this comma expression builds the window
    // after `window` and before `settings` and `form`, which bind elements when they are
    // constructed; the stored value 0 is never read.
    const int windowBuilt = (app::buildMainWindow(window), 0);  // before anything binds its elements
    ScriptedDialogs dialogs;
    link::LinkState link;
    ConnectionSettings settings{window, link};
    ActionFlags flags;
    test::RecordingSteps steps;
    test::FakeTimerPlatform platform;
    ui::PeriodicTimer timerCom{500};
    MainCycle form{window, link, flags, timerCom, steps, steps, steps.procedures(), platform, "tupsa"};
};

// The calls that end every cycle, whatever the link state; the expected lists below put them after
// the state-dependent part.
const QStringList kEveryCycleTail = {"DSO_Run", "SetStateInfo", "serveStep", "CalculateMonitorCHxActualOutputPower"};

// With neither service nor bootloader link, only the connection step of the selected interface and
// PAR_Config(8) run before the tail, and the configuration buttons stay disabled.
TEST_F(CycleOrder, WithoutLinkRunsOnlyTheConnectionStepValidationAndTheEveryCycleWork)
{
    EXPECT_EQ(cycle(), (QStringList{"USB_ComManagement", "PAR_Config(8)"} + kEveryCycleTail));
    link.ethernetSelected = true;
    EXPECT_EQ(cycle(), (QStringList{"ETH_ComManagement", "PAR_Config(8)"} + kEveryCycleTail));
    EXPECT_FALSE(window["button_ReadConfig"].enabled());
    EXPECT_FALSE(window["button_WriteConfig"].enabled());
    EXPECT_FALSE(window["button_Send_zopar_String"].enabled());
}

TEST_F(CycleOrder, ServiceLinkRunsEveryServiceInOrder)
{
    link.serviceComOk = link.bootloaderComOk = true;
    EXPECT_EQ(cycle(), QStringList({"USB_ComManagement", "PAR_Config(8)", "BootloaderRun", "PAR_Config(4)",
                                    "ServiceSpecialFunctions", "AutoTune_Run", "LUT_Run", "GetFlashStatus",
                                    "FastGraph_Run", "Debug_WriteMonitorDataToFile"}) +
                           kEveryCycleTail);
    EXPECT_TRUE(window["button_ReadConfig"].enabled());
    EXPECT_TRUE(window["button_WriteConfig"].enabled());
    EXPECT_TRUE(window["button_Send_zopar_String"].enabled());
}

// The reset flag is consumed on a bootloader-only link: CommSetTimeout(1) is called just before
// ResetTheDevice, the flag is cleared and resetPending is set, so the following connection step
// can tell the silence that follows the reset apart from a failure.
TEST_F(CycleOrder, BootloaderOnlyLinkOffersUpdateAndResetButNoService)
{
    link.bootloaderComOk = true;
    flags.button_Reset = true;
    EXPECT_EQ(cycle(), QStringList({"USB_ComManagement", "PAR_Config(8)", "BootloaderRun", "CommSetTimeout(1)",
                                    "ResetTheDevice"}) +
                           kEveryCycleTail);
    EXPECT_FALSE(flags.button_Reset);
    EXPECT_TRUE(link.resetPending);
}

// The disabled-service switch drops PAR_Config(4) and the service steps but still routes the
// generic tool's Control_ReadParameter; the read flag stays set for a later cycle.
TEST_F(CycleOrder, DisabledServiceCommunicationSkipsServiceWorkButKeepsGenericTool)
{
    link.serviceComOk = link.bootloaderComOk = true;
    window["checkBox_DisableSericeCom"].setChecked(true);
    flags.button_ReadConfig_Clicked = true;
    flags.button_ReadParameter = true;
    EXPECT_EQ(cycle(), QStringList({"USB_ComManagement", "PAR_Config(8)", "BootloaderRun", "Control_ReadParameter",
                                    "Debug_WriteMonitorDataToFile"}) +
                           kEveryCycleTail);
    EXPECT_TRUE(flags.button_ReadConfig_Clicked) << "the read waits until service communication is back";
}

// The connection step raises both link flags inside this cycle; the service steps still run in it,
// so the conditions are evaluated after the connection step, not from a snapshot taken at the
// start.
TEST_F(CycleOrder, ConditionsAreTestedWithTheLinkStateOfTheMoment)
{
    // The connection step brings the link up: the same cycle already serves it.
    steps.onCall = [this](const QString& call) {
        if (call == "USB_ComManagement")
            link.serviceComOk = link.bootloaderComOk = true;
    };
    const QStringList calls = cycle();
    EXPECT_TRUE(calls.contains("PAR_Config(4)"));
    EXPECT_TRUE(window["button_ReadConfig"].enabled());
}

// PAR_Config(0) is the read, PAR_Config(2) followed at once by PAR_Config(1) is the write; both
// complete before ServiceSpecialFunctions, and success shows no dialog and clears both flags.
TEST_F(CycleOrder, ReadAndWriteRunInOneCycleReadFirst)
{
    link.serviceComOk = link.bootloaderComOk = true;
    flags.button_ReadConfig_Clicked = flags.button_WriteConfig_Clicked = true;
    const QStringList calls = cycle();
    const auto at = [&](const char* c) { return calls.indexOf(c); };
    EXPECT_LT(at("PAR_Config(4)"), at("PAR_Config(0)"));
    EXPECT_LT(at("PAR_Config(0)"), at("PAR_Config(2)"));
    EXPECT_EQ(at("PAR_Config(2)") + 1, at("PAR_Config(1)"));
    EXPECT_LT(at("PAR_Config(1)"), at("ServiceSpecialFunctions"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(flags.button_ReadConfig_Clicked || flags.button_WriteConfig_Clicked);
}

// Dropping the link in the read makes the write fail as well; each is reported in its own dialog
// with the caption "Error", read first.
TEST_F(CycleOrder, FailedReadAndWriteAreReportedWithTheirOwnTexts)
{
    link.serviceComOk = link.bootloaderComOk = true;
    flags.button_ReadConfig_Clicked = flags.button_WriteConfig_Clicked = true;
    steps.onCall = [this](const QString& call) {
        if (call == "PAR_Config(0)")
            link.dropLink();  // the read fails and takes the link down
    };
    cycle();
    EXPECT_EQ(dialogs.shown, QStringList({"Error: Read Configuration Error", "Error: Write Configuration Error"}));
}

TEST_F(CycleOrder, ActionFlagsWaitWhileTheLinkIsDown)
{
    flags.button_ReadConfig_Clicked = true;
    cycle();
    EXPECT_TRUE(flags.button_ReadConfig_Clicked);
    link.serviceComOk = link.bootloaderComOk = true;
    EXPECT_TRUE(cycle().contains("PAR_Config(0)"));
    EXPECT_FALSE(flags.button_ReadConfig_Clicked);
}

// A request that waits for the cycle says so on its button from the click on, while the link
// is down too (the button is then disabled but still shows it), and the button shows its own
// caption again once the request's owner has taken the flag.
TEST_F(CycleOrder, AWaitingRequestSaysSoOnItsButtonUntilItsFlagIsTaken)
{
    // Each case names a button, the ActionFlags member its click sets (as a pointer to member),
    // its resting caption and the caption shown while the flag is set.
    struct Case {
        const char* button;
        bool ActionFlags::*flag;
        const char* caption;
        const char* pending;
    } cases[] = {
        {"button_WriteConfig", &ActionFlags::button_WriteConfig_Clicked, "Write Config", "Write pending…"},
        {"button_ReadConfig", &ActionFlags::button_ReadConfig_Clicked, "Read Config", "Read pending…"},
        {"button_Reset", &ActionFlags::button_Reset, "Reset TEC", "Reset pending…"},
        {"button_ParRead", &ActionFlags::button_ReadParameter, "Read Parameter", "Read pending…"},
        {"button_SetAsFloat32Param", &ActionFlags::button_SetAsFloatParameter, "Set as FLOAT32 Parameter",
         "Set pending…"},
        {"button_SetAsint32Param", &ActionFlags::button_SetAsintParameter, "Set as  INT32 Parameter", "Set pending…"},
        {"button_ResetDevice", &ActionFlags::button_SendReset, "RS Reset Device", "Reset pending…"},
        {"button_ZoParCom_ReadLimit", &ActionFlags::button_ReadLimit, "Read Limit", "Read pending…"},
        {"button_Send_zopar_String", &ActionFlags::button_zopar_File_String, "Send String", "Send pending…"},
        {"button_AutoTune_Tuning_Start", &ActionFlags::button_ATune_Start, "Start", "Start pending…"},
        {"button_AutoTune_Tuning_Stop", &ActionFlags::button_ATune_Stop, "Cancel", "Cancel pending…"},
        {"button_AutoTune_Copy", &ActionFlags::button_ATune_CopyValues, "Write Auto Tuning Results to TEC",
         "Write pending…"},
        {"button_LUT1_Start", &ActionFlags::button_LUT1_Start, "Start", "Start pending…"},
        {"button_LUT2_Cancel", &ActionFlags::button_LUT2_Cancel, "Cancel", "Cancel pending…"},
        {"button_LUT_Download", &ActionFlags::button_LUT_Download, "Download", "Download pending…"},
        {"button_FastChartLoadData", &ActionFlags::button_FastChart_GetData, "Load Data", "Load pending…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ui::Element& button = window[c.button];
        ASSERT_EQ(button.text(), c.caption);
        // Enabled by hand because a click on a disabled button is ignored (see
        // DisabledButtonsIgnoreClicks), and without a link the button starts out disabled.
        button.setEnabled(true);
        form.click(c.button);
        EXPECT_EQ(button.text(), QString::fromUtf8(c.pending)) << "shown at the click, before any cycle";
        cycle();  // no link: nothing takes it
        ASSERT_TRUE(flags.*c.flag);
        EXPECT_EQ(button.text(), QString::fromUtf8(c.pending));
        EXPECT_EQ(button.foreColor(), params::shades::Pending);
        // Clearing the flag stands for the request's owner having taken it; the next cycle
        // restores the caption and the default text colour.
        flags.*c.flag = false;  // its owner took it
        cycle();
        EXPECT_EQ(button.text(), c.caption);
        EXPECT_EQ(button.foreColor(), ui::colors::ControlText);
    }
}

// A write requested by a remote client (the flag alone) while the link is down shows on the
// disabled button; once the link is up, the button reads "Write Config" again as the write walk
// starts, while a read requested beside it ran first.
TEST_F(CycleOrder, ConfigurationRequestsStopShowingPendingWhenTheirWalkStarts)
{
    ui::Element& read = window["button_ReadConfig"];
    ui::Element& write = window["button_WriteConfig"];
    // Flags set directly, without a click, as a remote client sets them; the cycle alone turns
    // them into the pending captions.
    flags.button_ReadConfig_Clicked = flags.button_WriteConfig_Clicked = true;
    cycle();
    EXPECT_FALSE(write.enabled());
    EXPECT_EQ(write.text(), QString::fromUtf8("Write pending…"));
    EXPECT_EQ(read.text(), QString::fromUtf8("Read pending…"));

    QStringList during;
    // Snapshots both captions at the moment the read step and the write step are called: the read
    // button is back to its caption during the read, the write button only once its own step
    // starts.
    steps.onCall = [&](const QString& call) {
        if (call == "PAR_Config(0)" || call == "PAR_Config(1)")
            during << call + ": " + read.text() + " / " + write.text();
    };
    link.serviceComOk = link.bootloaderComOk = true;
    cycle();
    EXPECT_EQ(during, QStringList({QString::fromUtf8("PAR_Config(0): Read Config / Write pending…"),
                                   "PAR_Config(1): Read Config / Write Config"}));
}

// One routing scenario: the steps that report failure, the calls expected in order, and the names
// of the flags still set afterwards.
struct RouterCase {
    const char* label;
    std::set<QString> failing;
    QStringList expectedCalls;
    QStringList stillPending;
};

class ControlRouter : public CycleOrder, public ::testing::WithParamInterface<RouterCase> {};

TEST_P(ControlRouter, StopsAtTheFirstFailureAndKeepsTheRestPending)
{
    const RouterCase& c = GetParam();
    // All six generic-tool flags are set, and ControlEvents is run alone, outside the full cycle.
    flags.button_ReadParameter = flags.button_SetAsFloatParameter = flags.button_SetAsintParameter = true;
    flags.button_SendReset = flags.button_ReadLimit = flags.button_zopar_File_String = true;
    steps.failing = c.failing;
    form.ControlEvents();
    EXPECT_EQ(steps.calls, c.expectedCalls);
    // Listed in the order ControlEvents takes them, so `pending` comes out in the same order as
    // the expected names.
    const std::pair<const char*, bool*> all[] = {
        {"ReadParameter", &flags.button_ReadParameter}, {"SetAsFloat", &flags.button_SetAsFloatParameter},
        {"SetAsint", &flags.button_SetAsintParameter},  {"SendReset", &flags.button_SendReset},
        {"ReadLimit", &flags.button_ReadLimit},         {"zopar", &flags.button_zopar_File_String},
    };
    QStringList pending;
    for (const auto& [name, flag] : all)
        if (*flag)
            pending << name;
    EXPECT_EQ(pending, c.stillPending);
}

const QStringList kAllGeneric = {"Control_ReadParameter", "Control_SetAsFloatParameter", "Control_SetAsintParameter",
                                 "Control_SendReset",     "Control_ReadLimit",           "Send_zopar_FileString"};

// A failing step's own flag is cleared, but the steps after it stay pending: with
// Control_SendReset failing, the first four of kAllGeneric run and only ReadLimit and zopar
// remain; the zopar string's failure changes nothing, since it is the last step.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlRouter,
    ::testing::Values(RouterCase{"all_succeed", {}, kAllGeneric, {}},
                      RouterCase{"read_fails",
                                 {"Control_ReadParameter"},
                                 {"Control_ReadParameter"},
                                 {"SetAsFloat", "SetAsint", "SendReset", "ReadLimit", "zopar"}},
                      RouterCase{"reset_fails", {"Control_SendReset"}, kAllGeneric.mid(0, 4), {"ReadLimit", "zopar"}},
                      RouterCase{"zopar_result_ignored", {"Send_zopar_FileString"}, kAllGeneric, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Clicked limit-first, yet the read still runs first: the order comes from the cycle's routing,
// not from the order of the clicks.
TEST_F(CycleOrder, ReadParameterAndReadLimitClickedBeforeTheCycleBothRunReadFirst)
{
    link.serviceComOk = link.bootloaderComOk = true;
    form.click("button_ZoParCom_ReadLimit");
    form.click("button_ParRead");
    const QStringList calls = cycle();
    EXPECT_LT(calls.indexOf("Control_ReadParameter"), calls.indexOf("Control_ReadLimit"));
}

// Read from inside the connection step: the timer is off while the cycle runs and enabled again
// when it returns.
TEST_F(CycleOrder, TimerIsStoppedDuringTheCycleAndReArmedAfterIt)
{
    bool enabledDuringCycle = true;
    steps.onCall = [&](const QString& call) {
        if (call == "USB_ComManagement")
            enabledDuringCycle = form.timer_com().enabled();
    };
    form.timer_com().enable();
    cycle();
    EXPECT_FALSE(enabledDuringCycle);
    EXPECT_TRUE(form.timer_com().enabled());
}

// Re-arming keeps an interval set during the cycle instead of restoring the one it had before.
TEST_F(CycleOrder, IntervalChangedDuringTheCycleAppliesToTheNextPause)
{
    steps.onCall = [&](const QString& call) {
        if (call == "USB_ComManagement")
            form.timer_com().setInterval(2000);
    };
    cycle();
    EXPECT_EQ(form.timer_com().interval(), 2000);
    EXPECT_TRUE(form.timer_com().enabled());
}

// A second call while a cycle is running returns without running any step, so USB_ComManagement is
// recorded once.
TEST_F(CycleOrder, ACycleNeverStartsInsideAnother)
{
    int nested = 0;
    steps.onCall = [&](const QString& call) {
        if (call == "USB_ComManagement" && nested++ == 0)
            form.CommunicationManagement();  // e.g. a tick delivered by a dialog's nested loop
    };
    const QStringList calls = cycle();
    EXPECT_EQ(calls.count("USB_ComManagement"), 1);
}

// A click on Write Config runs the rack address check at once, during the click, and leaves the
// write itself to the cycle through the flag.
TEST_F(CycleOrder, WriteConfigClickRunsTheRackCheckFirst)
{
    window["button_WriteConfig"].setEnabled(true);
    form.click("button_WriteConfig");
    EXPECT_EQ(steps.calls, QStringList{"AskIfDeviceAddressShouldBeChangedInRCKSituation"});
    EXPECT_TRUE(flags.button_WriteConfig_Clicked);
}

TEST_F(CycleOrder, DisabledButtonsIgnoreClicks)
{
    ASSERT_FALSE(window["button_ReadConfig"].enabled());
    form.click("button_ReadConfig");
    EXPECT_FALSE(flags.button_ReadConfig_Clicked);
}

// Options come as name/value pairs after the program name; /Port reaches addSerialPorts before
// ChangeServiceCommunication, /DevAddr is already in the settings, and the communication timer is
// running when load returns.
TEST_F(CycleOrder, StartUpHandsTheSerialPortsToTheConnectionBeforeItsFirstStart)
{
    form.load({"kelvix", "/Port", "/dev/ttyX", "/DevAddr", "3"});
    EXPECT_EQ(steps.calls, QStringList({"BootloaderPresetHexFile", "addSerialPorts(/dev/ttyX)",
                                        "ChangeServiceCommunication", "ChartInit", "PAR_LimitStoreInitialize"}));
    EXPECT_EQ(settings.addressText, "3") << "the options are in the settings before the connection starts";
    EXPECT_TRUE(form.timer_com().enabled());
}

// The cycle's timer belongs to the composition and outlives the cycle: a tick after the
// cycle is gone reaches nothing.
TEST_F(CycleOrder, TheTimerLeftBehindNoLongerRunsTheCycle)
{
    // A zero interval lets a single processEvents deliver a tick if the timer is still connected
    // to a cycle.
    ui::PeriodicTimer timer{0};
    {
        MainCycle other{window, link, flags, timer, steps, steps, steps.procedures(), platform, "tupsa"};
        timer.enable();
    }
    // Destroying the cycle has disabled the timer it was given; enabling it again and pumping
    // events runs no step.
    EXPECT_FALSE(timer.enabled());
    steps.calls.clear();
    timer.enable();
    QCoreApplication::processEvents();
    EXPECT_EQ(steps.calls, QStringList());
}

// Every element the cycle and its click handlers use is bound when the cycle is built: a
// window without them, or a handler registered for a misspelt name, fails right there.
TEST_F(CycleOrder, ElementsAndHandlersAreBoundWhenTheCycleIsBuilt)
{
    // Built on a window without its elements, the cycle throws logic_error from its constructor;
    // registering a handler for a name no element has throws the same way.
    ui::WindowModel empty;
    EXPECT_THROW(MainCycle(empty, link, flags, timerCom, steps, steps, steps.procedures(), platform, "tupsa"),
                 std::logic_error);
    EXPECT_THROW(form.registerClick("button_ReadConfg", [] {}), std::logic_error);
    EXPECT_THROW(form.registerChange("checkBox_NoSuchSwitch", [] {}), std::logic_error);

    // A handler runs for its own element only, also when registered by the element itself.
    int runs = 0;
    ui::Element& button = window["button_ExportConfig"];
    button.setEnabled(true);
    form.registerClick(button, [&] { ++runs; });
    // A click on another element and a click on a name with no element both leave the handler
    // unrun.
    form.click("button_ImportConfig");
    form.click("button_NoSuchButton");  // input naming nothing is ignored
    EXPECT_EQ(runs, 0);
    form.click("button_ExportConfig");
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace kelvix::app
