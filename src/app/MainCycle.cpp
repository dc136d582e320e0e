#include "app/MainCycle.h"

namespace kelvix::app {

MainCycle::MainCycle(ui::WindowModel& window, link::LinkState& link, ActionFlags& flags, CycleSteps& steps,
                     TimerPlatform& timerPlatform, QString accessCode)
    : window_(window),
      link_(link),
      flags_(flags),
      steps_(steps),
      timerPlatform_(timerPlatform),
      accessCode_(std::move(accessCode))
{
    timer_com_.onTick([this] { CommunicationManagement(); });
    timer_ChartRun_.onTick([this] { steps_.GraphFunctions_Run(); });
    timer_SaveMoniData_.onTick([this] { steps_.CSV_SaveMonitorData_Run(); });
    registerFlagButtons();
}

void MainCycle::registerFlagButtons()
{
    // Buttons that need the device only raise a flag; the main cycle does the work.
    const std::pair<const char*, bool ActionFlags::*> flagButtons[] = {
        {"button_ReadConfig", &ActionFlags::button_ReadConfig_Clicked},
        {"button_Reset", &ActionFlags::button_Reset},
        {"button_UpdateDevice", &ActionFlags::button_Bootloader},
        {"button_ParRead", &ActionFlags::button_ReadParameter},
        {"button_SetAsFloat32Param", &ActionFlags::button_SetAsFloatParameter},
        {"button_SetAsint32Param", &ActionFlags::button_SetAsintParameter},
        {"button_ResetDevice", &ActionFlags::button_SendReset},
        {"button_ZoParCom_ReadLimit", &ActionFlags::button_ReadLimit},
        {"button_Send_zopar_String", &ActionFlags::button_zopar_File_String},
        {"button_AutoTune_Tuning_Start", &ActionFlags::button_ATune_Start},
        {"button_AutoTune_Tuning_Stop", &ActionFlags::button_ATune_Stop},
        {"button_AutoTune_Copy", &ActionFlags::button_ATune_CopyValues},
        {"button_LUT1_Start", &ActionFlags::button_LUT1_Start},
        {"button_LUT1_Cancel", &ActionFlags::button_LUT1_Cancel},
        {"button_LUT2_Start", &ActionFlags::button_LUT2_Start},
        {"button_LUT2_Cancel", &ActionFlags::button_LUT2_Cancel},
        {"button_LUT_Download", &ActionFlags::button_LUT_Download},
        {"button_SetAddress_Set", &ActionFlags::button_SetAddressAction},
        {"button_FastChartLoadData", &ActionFlags::button_FastChart_GetData},
        {"button_PAR_ADS_SELFT_TRIGGER1", &ActionFlags::button_AdsSelfTest1_Start},
        {"button_PAR_ADS_SELFT_TRIGGER2", &ActionFlags::button_AdsSelfTest2_Start},
        {"button_PAR_SINK_FILTER_RESET", &ActionFlags::button_SinkFilterReset_Start},
    };
    for (const auto& [name, flag] : flagButtons)
        registerClick(name, [this, flag = flag] { flags_.*flag = true; });

    registerClick("button_WriteConfig", [this] {
        steps_.AskIfDeviceAddressShouldBeChangedInRCKSituation();
        flags_.button_WriteConfig_Clicked = true;
    });
    registerClick("button_SetDeviceAddressForServiceCom", [this] { steps_.ChangeServiceCommunication(); });
    registerClick("button_login", [this] { button_login_Click(); });
}

void MainCycle::registerClick(const QString& element, std::function<void()> handler)
{
    clickHandlers_[element] = std::move(handler);
}

void MainCycle::click(const QString& element)
{
    const ui::Element* e = window_.find(element);
    if (e && !e->enabled())
        return;  // a disabled control cannot be clicked
    auto it = clickHandlers_.find(element);
    if (it != clickHandlers_.end())
        it->second();
}

void MainCycle::keyDown(const QString& element, int keyCode)
{
    const ui::Element* e = window_.find(element);
    if (e && !e->enabled())
        return;
    if (element == QLatin1String("textBox_login") && keyCode == kKeyEnter)
        button_login_Click();
}

void MainCycle::registerChange(const QString& element, std::function<void()> handler)
{
    changeHandlers_[element] = std::move(handler);
}

void MainCycle::changed(const QString& element)
{
    auto it = changeHandlers_.find(element);
    if (it != changeHandlers_.end())
        it->second();
}

void MainCycle::textEdited(const QString& element, const QString& text)
{
    if (ui::Element* e = window_.find(element)) {
        e->setText(text, ui::Origin::View);
        changed(element);
    }
}

void MainCycle::checkedChanged(const QString& element, bool checked)
{
    if (ui::Element* e = window_.find(element)) {
        e->setChecked(checked, ui::Origin::View);
        changed(element);
    }
}

void MainCycle::selectionChanged(const QString& element, int index)
{
    if (ui::Element* e = window_.find(element)) {
        e->setSelectedIndex(index, ui::Origin::View);
        changed(element);
    }
}

void MainCycle::load(const QStringList& args)
{
    steps_.BootloaderPresetHexFile();
    programTitle_ = window_["Form1"].text();
    window_["comboBox_ServiceSoftware_Connection"].selectText("USB");
    window_["comboBox_AutoTune_ThermalModelSpeed"].selectText("Fast Model");
    parseOptions(args, window_, options_, link_);
    steps_.ChangeServiceCommunication();
    timerResolution_ = raiseTimerResolution(timerPlatform_);
    timer_com_.enable();
    ui::Element& tabs = window_["tabControl1"];
    for (const char* page : {"tabPage_Debug", "tabPage_ZO", "tabPage_Control"})
        tabs.removePage(page);
    steps_.ChartInit();
    window_["comboBox_AutoTune_TEC_Instance"].setSelectedIndex(0);
    window_["comboBox_FastChartNrOfPoints"].setSelectedIndex(0);
    AutoADC_Cal_Status = QStringLiteral("Idle");
    steps_.PAR_LimitStoreInitialize();
    timer_ChartRun_.enable();
    timer_SaveMoniData_.enable();
}

void MainCycle::closing()
{
    timer_com_.disable();
    timer_ChartRun_.disable();
    timer_SaveMoniData_.disable();
    if (timerResolution_ != kNoTimerResolution) {
        timerPlatform_.endPeriod(timerResolution_);
        timerResolution_ = kNoTimerResolution;
    }
    steps_.closeUsbDevice();
}

void MainCycle::CommunicationManagement()
{
    if (inCycle_)
        return;  // a cycle never starts while another one runs (a nested dialog loop may tick)
    inCycle_ = true;
    timer_com_.disable();

    if (link_.ethernetSelected)
        steps_.ETH_ComManagement();
    else
        steps_.USB_ComManagement();

    const bool service = link_.serviceComOk;
    for (const char* button : {"button_ReadConfig", "button_WriteConfig", "button_Send_zopar_String"})
        window_[button].setEnabled(service);

    steps_.PAR_Config(params::WalkMode::Validate);

    if (link_.serviceComOk || link_.bootloaderComOk) {
        steps_.BootloaderRun();
        if (ActionFlags::take(flags_.button_Reset)) {
            link_.resetPending = true;
            link_.resetAwaitingService = true;
            steps_.CommSetTimeout(link::STimeout::Short);
            steps_.ResetTheDevice();
        }
        if (link_.serviceComOk) {
            if (!window_["checkBox_DisableSericeCom"].checked()) {
                steps_.PAR_Config(params::WalkMode::Monitor);
                ServiceEvents();
                steps_.ServiceSpecialFunctions();
                steps_.AutoTune_Run();
                steps_.LUT_Run();
                steps_.GetFlashStatus();
                steps_.FastGraph_Run();
            }
            ControlEvents();
            steps_.Debug_WriteMonitorDataToFile();
        }
    }

    steps_.DSO_Run();
    steps_.SetStateInfo();
    steps_.RimoTCP_Run();
    steps_.CalculateMonitorCHxActualOutputPower();

    if (autoRestartTimer_)
        timer_com_.enable();
    inCycle_ = false;
}

void MainCycle::ServiceEvents()
{
    if (ActionFlags::take(flags_.button_ReadConfig_Clicked)) {
        steps_.PAR_Config(params::WalkMode::Read);
        if (!link_.serviceComOk)
            window_.messageBox("Read Configuration Error", "Error", ui::Buttons::OK, ui::Icon::Error);
    }
    if (ActionFlags::take(flags_.button_WriteConfig_Clicked)) {
        steps_.PAR_Config(params::WalkMode::None);
        steps_.PAR_Config(params::WalkMode::Write);
        if (!link_.serviceComOk)
            window_.messageBox("Write Configuration Error", "Error", ui::Buttons::OK, ui::Icon::Error);
    }
}

void MainCycle::ControlEvents()
{
    // The generic-tool requests run in this order; a failure leaves the later ones pending.
    const std::pair<bool ActionFlags::*, bool (CycleSteps::*)()> route[] = {
        {&ActionFlags::button_ReadParameter, &CycleSteps::Control_ReadParameter},
        {&ActionFlags::button_SetAsFloatParameter, &CycleSteps::Control_SetAsFloatParameter},
        {&ActionFlags::button_SetAsintParameter, &CycleSteps::Control_SetAsintParameter},
        {&ActionFlags::button_SendReset, &CycleSteps::Control_SendReset},
        {&ActionFlags::button_ReadLimit, &CycleSteps::Control_ReadLimit},
    };
    for (const auto& [flag, function] : route) {
        if (!ActionFlags::take(flags_.*flag))
            continue;
        if ((steps_.*function)())
            return;
    }
    if (ActionFlags::take(flags_.button_zopar_File_String))
        steps_.Send_zopar_FileString();
}

void MainCycle::ChangeSoftwareTitle()
{
    QString title = programTitle_;
    title += QStringLiteral("          V ") + QString::asprintf("%0.2f", kSoftwareVersion);
    const QString addressPiece = QStringLiteral("   #") + window_["label_DeviceAddressForServiceCom"].text();
    if (link_.ethernetSelected) {
        title += QStringLiteral("          Ethernet:   ") + window_["label_Ethernet_IP"].text();
        if (link_.deviceAddress != 0)
            title += addressPiece;
    } else if (link_.deviceAddress != 0) {
        title += QStringLiteral("          USB:") + addressPiece;
    }
    window_["Form1"].setText(title);
}

void MainCycle::button_login_Click()
{
    ui::Element& box = window_["textBox_login"];
    if (box.text() == accessCode_ && !LoginLevelZO) {
        ui::Element& tabs = window_["tabControl1"];
        for (const char* page : {"tabPage_ZO", "tabPage_Control", "tabPage_Debug"})
            tabs.appendPage(page);
        for (const char* group :
             {"groupBox_TEC1_DriverDebugVal", "groupBox_TEC2_DriverDebugVal", "groupBox_SystemDebugValues"})
            window_[group].setVisible(true);
        LoginLevelZO = true;
        window_["button_login"].setEnabled(false);
        box.setEnabled(false);
    } else if (!LoginLevelZO && !box.text().isEmpty()) {
        // The box is emptied either way; a wrong code says so, or the user cannot tell a typo
        // from a click that did not arrive.
        window_["label_status"].setText(QStringLiteral("Wrong access code"));
    }
    box.setText(QString());
}

}  // namespace kelvix::app
