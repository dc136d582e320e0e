// The main cycle's order and conditions, the consumers of the action flags and the
// re-arming of the communication timer, with recording stand-ins for every collaborator.

#include "FakeTimerPlatform.h"
#include "RecordingSteps.h"
#include "app/Form1.h"
#include "ui/model/MainWindowLayout.h"

#include <gtest/gtest.h>

namespace kelvix::app {
namespace {

class ScriptedDialogs : public ui::DialogHost {
public:
    QStringList shown;
    ui::DialogResult messageBox(const ui::MessageBoxRequest& r) override {
        shown << r.caption + ": " + r.text;
        return ui::DialogResult::OK;
    }
    std::optional<QString> fileDialog(const ui::FileDialogRequest&) override { return std::nullopt; }
};

class MainCycle : public ::testing::Test {
protected:
    MainCycle() {
        ui::buildMainWindow(window);
        window.setDialogHost(&dialogs);
    }

    QStringList cycle() {
        steps.calls.clear();
        form.CommunicationManagement();
        return steps.calls;
    }

    ui::WindowModel window;
    ScriptedDialogs dialogs;
    link::LinkState link;
    ActionFlags flags;
    test::RecordingSteps steps;
    test::FakeTimerPlatform platform;
    Form1 form{window, link, flags, steps, platform, "tupsa"};
};

const QStringList kEveryCycleTail = {"DSO_Run", "SetStateInfo", "RimoTCP_Run", "CalculateMonitorCHxActualOutputPower"};

TEST_F(MainCycle, WithoutLinkRunsOnlyTheConnectionStepValidationAndTheEveryCycleWork) {
    EXPECT_EQ(cycle(), (QStringList{"FTDI_ComManagement", "PAR_Config(8)"} + kEveryCycleTail));
    link.ConETH = true;
    EXPECT_EQ(cycle(), (QStringList{"ETH_ComManagement", "PAR_Config(8)"} + kEveryCycleTail));
    EXPECT_FALSE(window["button_ReadConfig"].enabled());
    EXPECT_FALSE(window["button_WriteConfig"].enabled());
    EXPECT_FALSE(window["button_Send_zopar_String"].enabled());
}

TEST_F(MainCycle, ServiceLinkRunsEveryServiceInOrder) {
    link.gbServiceComOK = link.gbBootloaderComOK = true;
    EXPECT_EQ(cycle(), QStringList({"FTDI_ComManagement", "PAR_Config(8)", "BootloaderRun", "PAR_Config(4)",
                                    "ServiceSpecialFunctions", "AutoTune_Run", "LUT_Run", "GetFlashStatus",
                                    "FastGraph_Run", "Debug_WriteMonitorDataToFile"}) +
                           kEveryCycleTail);
    EXPECT_TRUE(window["button_ReadConfig"].enabled());
    EXPECT_TRUE(window["button_WriteConfig"].enabled());
    EXPECT_TRUE(window["button_Send_zopar_String"].enabled());
}

TEST_F(MainCycle, BootloaderOnlyLinkOffersUpdateAndResetButNoService) {
    link.gbBootloaderComOK = true;
    flags.gbButton_Reset = true;
    EXPECT_EQ(cycle(), QStringList({"FTDI_ComManagement", "PAR_Config(8)", "BootloaderRun", "CommSetTimeout(1)",
                                    "ResetTheDevice"}) +
                           kEveryCycleTail);
    EXPECT_FALSE(flags.gbButton_Reset);
    EXPECT_TRUE(link.RimoTCP_ResetIsPending);
}

TEST_F(MainCycle, DisabledServiceCommunicationSkipsServiceWorkButKeepsGenericTool) {
    link.gbServiceComOK = link.gbBootloaderComOK = true;
    window["checkBox_DisableSericeCom"].setChecked(true);
    flags.gbButton_ReadConfig_Clicked = true;
    flags.gbButton_ReadParameter = true;
    EXPECT_EQ(cycle(), QStringList({"FTDI_ComManagement", "PAR_Config(8)", "BootloaderRun", "Control_ReadParameter",
                                    "Debug_WriteMonitorDataToFile"}) +
                           kEveryCycleTail);
    EXPECT_TRUE(flags.gbButton_ReadConfig_Clicked) << "the read waits until service communication is back";
}

TEST_F(MainCycle, ConditionsAreTestedWithTheLinkStateOfTheMoment) {
    // The connection step brings the link up: the same cycle already serves it.
    steps.onCall = [this](const QString& call) {
        if (call == "FTDI_ComManagement")
            link.gbServiceComOK = link.gbBootloaderComOK = true;
    };
    const QStringList calls = cycle();
    EXPECT_TRUE(calls.contains("PAR_Config(4)"));
    EXPECT_TRUE(window["button_ReadConfig"].enabled());
}

TEST_F(MainCycle, ReadAndWriteRunInOneCycleReadFirst) {
    link.gbServiceComOK = link.gbBootloaderComOK = true;
    flags.gbButton_ReadConfig_Clicked = flags.gbButton_WriteConfig_Clicked = true;
    const QStringList calls = cycle();
    const auto at = [&](const char* c) { return calls.indexOf(c); };
    EXPECT_LT(at("PAR_Config(4)"), at("PAR_Config(0)"));
    EXPECT_LT(at("PAR_Config(0)"), at("PAR_Config(2)"));
    EXPECT_EQ(at("PAR_Config(2)") + 1, at("PAR_Config(1)"));
    EXPECT_LT(at("PAR_Config(1)"), at("ServiceSpecialFunctions"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(flags.gbButton_ReadConfig_Clicked || flags.gbButton_WriteConfig_Clicked);
}

TEST_F(MainCycle, FailedReadAndWriteAreReportedWithTheirOwnTexts) {
    link.gbServiceComOK = link.gbBootloaderComOK = true;
    flags.gbButton_ReadConfig_Clicked = flags.gbButton_WriteConfig_Clicked = true;
    steps.onCall = [this](const QString& call) {
        if (call == "PAR_Config(0)")
            link.dropLink();  // the read fails and takes the link down
    };
    cycle();
    EXPECT_EQ(dialogs.shown, QStringList({"Error: Read Configuration Error", "Error: Write Configuration Error"}));
}

TEST_F(MainCycle, ActionFlagsWaitWhileTheLinkIsDown) {
    flags.gbButton_ReadConfig_Clicked = true;
    cycle();
    EXPECT_TRUE(flags.gbButton_ReadConfig_Clicked);
    link.gbServiceComOK = link.gbBootloaderComOK = true;
    EXPECT_TRUE(cycle().contains("PAR_Config(0)"));
    EXPECT_FALSE(flags.gbButton_ReadConfig_Clicked);
}

struct RouterCase {
    const char* label;
    std::set<QString> failing;
    QStringList expectedCalls;
    QStringList stillPending;
};

class ControlRouter : public MainCycle, public ::testing::WithParamInterface<RouterCase> {};

TEST_P(ControlRouter, StopsAtTheFirstFailureAndKeepsTheRestPending) {
    const RouterCase& c = GetParam();
    flags.gbButton_ReadParameter = flags.gbButton_SetAsFloatParameter = flags.gbButton_SetAsintParameter = true;
    flags.gbButton_SendReset = flags.gbButton_ReadLimit = flags.bgButton_zopar_File_String = true;
    steps.failing = c.failing;
    form.ControlEvents();
    EXPECT_EQ(steps.calls, c.expectedCalls);
    const std::pair<const char*, bool*> all[] = {
        {"ReadParameter", &flags.gbButton_ReadParameter}, {"SetAsFloat", &flags.gbButton_SetAsFloatParameter},
        {"SetAsint", &flags.gbButton_SetAsintParameter},   {"SendReset", &flags.gbButton_SendReset},
        {"ReadLimit", &flags.gbButton_ReadLimit},          {"zopar", &flags.bgButton_zopar_File_String},
    };
    QStringList pending;
    for (const auto& [name, flag] : all)
        if (*flag)
            pending << name;
    EXPECT_EQ(pending, c.stillPending);
}

const QStringList kAllGeneric = {"Control_ReadParameter", "Control_SetAsFloatParameter", "Control_SetAsintParameter",
                                 "Control_SendReset", "Control_ReadLimit", "Send_zopar_FileString"};

INSTANTIATE_TEST_SUITE_P(
    Table, ControlRouter,
    ::testing::Values(RouterCase{"all_succeed", {}, kAllGeneric, {}},
                      RouterCase{"read_fails", {"Control_ReadParameter"}, {"Control_ReadParameter"},
                                 {"SetAsFloat", "SetAsint", "SendReset", "ReadLimit", "zopar"}},
                      RouterCase{"reset_fails", {"Control_SendReset"}, kAllGeneric.mid(0, 4), {"ReadLimit", "zopar"}},
                      RouterCase{"zopar_result_ignored", {"Send_zopar_FileString"}, kAllGeneric, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MainCycle, ReadParameterAndReadLimitClickedBeforeTheCycleBothRunReadFirst) {
    link.gbServiceComOK = link.gbBootloaderComOK = true;
    form.click("button_ZoParCom_ReadLimit");
    form.click("button_ParRead");
    const QStringList calls = cycle();
    EXPECT_LT(calls.indexOf("Control_ReadParameter"), calls.indexOf("Control_ReadLimit"));
}

TEST_F(MainCycle, TimerIsStoppedDuringTheCycleAndReArmedAfterIt) {
    bool enabledDuringCycle = true;
    steps.onCall = [&](const QString& call) {
        if (call == "FTDI_ComManagement")
            enabledDuringCycle = form.timer_com().enabled();
    };
    form.timer_com().enable();
    cycle();
    EXPECT_FALSE(enabledDuringCycle);
    EXPECT_TRUE(form.timer_com().enabled());
}

TEST_F(MainCycle, IntervalChangedDuringTheCycleAppliesToTheNextPause) {
    steps.onCall = [&](const QString& call) {
        if (call == "FTDI_ComManagement")
            form.timer_com().setInterval(2000);
    };
    cycle();
    EXPECT_EQ(form.timer_com().interval(), 2000);
    EXPECT_TRUE(form.timer_com().enabled());
}

TEST_F(MainCycle, ACycleNeverStartsInsideAnother) {
    int nested = 0;
    steps.onCall = [&](const QString& call) {
        if (call == "FTDI_ComManagement" && nested++ == 0)
            form.CommunicationManagement();  // e.g. a tick delivered by a dialog's nested loop
    };
    const QStringList calls = cycle();
    EXPECT_EQ(calls.count("FTDI_ComManagement"), 1);
}

TEST_F(MainCycle, WriteConfigClickRunsTheRackCheckFirst) {
    window["button_WriteConfig"].setEnabled(true);
    form.click("button_WriteConfig");
    EXPECT_EQ(steps.calls, QStringList{"AskIfDeviceAddressShouldBeChangedInRCKSituation"});
    EXPECT_TRUE(flags.gbButton_WriteConfig_Clicked);
}

TEST_F(MainCycle, DisabledButtonsIgnoreClicks) {
    ASSERT_FALSE(window["button_ReadConfig"].enabled());
    form.click("button_ReadConfig");
    EXPECT_FALSE(flags.gbButton_ReadConfig_Clicked);
}

}  // namespace
}  // namespace kelvix::app
