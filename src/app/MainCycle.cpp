/*
 * Drives the program from timer_com_. Each tick runs CommunicationManagement, which advances the
 * USB or Ethernet connection, walks the parameters, takes the button requests raised as
 * ActionFlags, and runs the procedure lists the owner supplied. View events (clicks, Enter, edits,
 * checks, selections) are routed through handler maps keyed by element address. Flag buttons only
 * raise a flag and show a pending caption until a cycle takes the flag. load() sets up the window
 * and starts the three timers, and closing() stops them and gives back the raised timer
 * resolution.
 */
#include "app/MainCycle.h"

#include "binding/WindowMirror.h"

namespace kelvix::app {

using maintenance::ActionFlags;

// Only tick handlers are attached here. No timer runs until load() enables them.
MainCycle::MainCycle(ui::WindowModel& window, link::LinkState& link, ActionFlags& flags, ui::PeriodicTimer& timer_com,
                     ConnectionRole& connection, GenericToolRole& genericTool, CycleProcedures procedures,
                     TimerPlatform& timerPlatform, QString accessCode)
    : window_(window),
      link_(link),
      flags_(flags),
      timer_com_(timer_com),
      connection_(connection),
      genericTool_(genericTool),
      procedures_(std::move(procedures)),
      timerPlatform_(timerPlatform),
      accessCode_(std::move(accessCode)),
      form_(window["Form1"]),
      tabs_(window["tabControl1"]),
      interface_(window["comboBox_ServiceSoftware_Connection"]),
      thermalModelSpeed_(window["comboBox_AutoTune_ThermalModelSpeed"]),
      tuningInstance_(window["comboBox_AutoTune_TEC_Instance"]),
      fastChartPoints_(window["comboBox_FastChartNrOfPoints"]),
      readConfig_(window["button_ReadConfig"]),
      writeConfig_(window["button_WriteConfig"]),
      sendDumpString_(window["button_Send_zopar_String"]),
      loginBox_(window["textBox_login"]),
      loginButton_(window["button_login"]),
      debugGroups_{&window["groupBox_TEC1_DriverDebugVal"], &window["groupBox_TEC2_DriverDebugVal"],
                   &window["groupBox_SystemDebugValues"]}
{
    timer_com_.onTick([this] { CommunicationManagement(); });
    timer_ChartRun_.onTick([this] {
        if (procedures_.GraphFunctions_Run)
            procedures_.GraphFunctions_Run();
    });
    timer_SaveMoniData_.onTick([this] {
        if (procedures_.CSV_SaveMonitorData_Run)
            procedures_.CSV_SaveMonitorData_Run();
    });
    registerFlagButtons();
}

// timer_com_ belongs to the owner and outlives the cycle. Clearing its tick keeps it from calling
// CommunicationManagement on a destroyed object.
MainCycle::~MainCycle()
{
    timer_com_.disable();
    timer_com_.onTick({});
}

namespace {

// Runs every entry in list order, with no check for an unset run function.
void runAll(const Procedures& procedures)
{
    for (const Procedure& p : procedures)
        p.run();
}

// Procedures the owner left unset are skipped rather than called.
void runIfSet(const std::function<void()>& f)
{
    if (f)
        f();
}

}  // namespace

// Every parameter walk goes through the owner's PAR_Config; without it, walks do nothing.
void MainCycle::walk(params::WalkMode mode)
{
    if (procedures_.PAR_Config)
        procedures_.PAR_Config(mode);
}

void MainCycle::registerFlagButtons()
{
    // Buttons that need the device only raise a flag; the main cycle does the work. A request
    // that can wait for the link (or for a busy cycle) says so on its button meanwhile; the
    // update, the address broadcast and the self tests show their course elsewhere or do not wait.
    struct FlagButton {
        const char* name;
        // A pointer to the ActionFlags member, so one lambda per row can raise the right flag.
        bool ActionFlags::*flag;
        const char* pending;  // nullptr: the button keeps its caption
    };
    const FlagButton flagButtons[] = {
        {"button_ReadConfig", &ActionFlags::button_ReadConfig_Clicked, "Read pending…"},
        {"button_Reset", &ActionFlags::button_Reset, "Reset pending…"},
        {"button_UpdateDevice", &ActionFlags::button_Bootloader, nullptr},
        {"button_ParRead", &ActionFlags::button_ReadParameter, "Read pending…"},
        {"button_SetAsFloat32Param", &ActionFlags::button_SetAsFloatParameter, "Set pending…"},
        {"button_SetAsint32Param", &ActionFlags::button_SetAsintParameter, "Set pending…"},
        {"button_ResetDevice", &ActionFlags::button_SendReset, "Reset pending…"},
        {"button_ZoParCom_ReadLimit", &ActionFlags::button_ReadLimit, "Read pending…"},
        {"button_Send_zopar_String", &ActionFlags::button_zopar_File_String, "Send pending…"},
        {"button_AutoTune_Tuning_Start", &ActionFlags::button_ATune_Start, "Start pending…"},
        {"button_AutoTune_Tuning_Stop", &ActionFlags::button_ATune_Stop, "Cancel pending…"},
        {"button_AutoTune_Copy", &ActionFlags::button_ATune_CopyValues, "Write pending…"},
        {"button_LUT1_Start", &ActionFlags::button_LUT1_Start, "Start pending…"},
        {"button_LUT1_Cancel", &ActionFlags::button_LUT1_Cancel, "Cancel pending…"},
        {"button_LUT2_Start", &ActionFlags::button_LUT2_Start, "Start pending…"},
        {"button_LUT2_Cancel", &ActionFlags::button_LUT2_Cancel, "Cancel pending…"},
        {"button_LUT_Download", &ActionFlags::button_LUT_Download, "Download pending…"},
        {"button_SetAddress_Set", &ActionFlags::button_SetAddressAction, nullptr},
        {"button_FastChartLoadData", &ActionFlags::button_FastChart_GetData, "Load pending…"},
        {"button_PAR_ADS_SELFT_TRIGGER1", &ActionFlags::button_AdsSelfTest1_Start, nullptr},
        {"button_PAR_ADS_SELFT_TRIGGER2", &ActionFlags::button_AdsSelfTest2_Start, nullptr},
        {"button_PAR_SINK_FILTER_RESET", &ActionFlags::button_SinkFilterReset_Start, nullptr},
    };
    for (const FlagButton& b : flagButtons) {
        ui::Element& button = window_[QString::fromLatin1(b.name)];
        // The member pointer is captured by value, and only the flag is set here. The work waits
        // for the next cycle that takes it.
        registerClick(button, [this, flag = b.flag] { flags_.*flag = true; });
        // The caption is read once, at registration; it is restored whenever the flag is clear.
        if (b.pending)
            pendingLooks_.push_back({b.flag, &button, button.text(), QString::fromUtf8(b.pending)});
    }

    // The rack address question is asked at click time, before the flag is raised, so it is
    // answered before any cycle writes the configuration.
    registerClick(writeConfig_, [this] {
        if (procedures_.AskIfDeviceAddressShouldBeChangedInRCKSituation)
            procedures_.AskIfDeviceAddressShouldBeChangedInRCKSituation();
        flags_.button_WriteConfig_Clicked = true;
    });
    pendingLooks_.push_back({&ActionFlags::button_WriteConfig_Clicked, &writeConfig_, writeConfig_.text(),
                             QString::fromUtf8("Write pending…")});
    registerClick(QStringLiteral("button_SetDeviceAddressForServiceCom"),
                  [this] { connection_.ChangeServiceCommunication(); });
    registerClick(loginButton_, [this] { button_login_Click(); });
}

// Sets every registered button from its flag on each call, so a flag taken anywhere restores the
// caption the next time this runs.
void MainCycle::showPendingActions()
{
    for (const PendingLook& look : pendingLooks_) {
        const bool waits = flags_.*look.flag;
        look.button->setText(waits ? look.pending : look.caption);
        // In the colour of the "New" values that wait for a write, disabled (no link) or not.
        look.button->setForeColor(waits ? params::shades::Pending : ui::colors::ControlText);
    }
}

// One handler per element: a second registration for the same element replaces the first.
void MainCycle::registerClick(ui::Element& element, std::function<void()> handler)
{
    clickHandlers_[&element] = std::move(handler);
}

void MainCycle::registerClick(const QString& element, std::function<void()> handler)
{
    registerClick(window_[element], std::move(handler));
}

void MainCycle::registerChange(ui::Element& element, std::function<void()> handler)
{
    changeHandlers_[&element] = std::move(handler);
}

void MainCycle::registerChange(const QString& element, std::function<void()> handler)
{
    registerChange(window_[element], std::move(handler));
}

// Unknown or disabled elements are ignored. Pending captions are refreshed only when a handler
// ran.
void MainCycle::click(const QString& element)
{
    const ui::Element* e = window_.find(element);
    if (!e || !e->enabled())
        return;  // a disabled control cannot be clicked
    auto it = clickHandlers_.find(e);
    if (it != clickHandlers_.end()) {
        it->second();
        showPendingActions();  // a request raised now is shown before the cycle takes it
    }
}

// The only key handled is Enter in the login box, which acts like the login button.
void MainCycle::keyDown(const QString& element, int keyCode)
{
    const ui::Element* e = window_.find(element);
    if (!e || !e->enabled())
        return;
    if (e == &loginBox_ && keyCode == kKeyEnter)
        button_login_Click();
}

// Elements without a registered handler are ignored.
void MainCycle::changed(const ui::Element& element)
{
    auto it = changeHandlers_.find(&element);
    if (it != changeHandlers_.end())
        it->second();
}

// The text is stored with Origin::View before the handler runs, so the handler reads the new
// value.
void MainCycle::textEdited(const QString& element, const QString& text)
{
    if (ui::Element* e = window_.find(element)) {
        e->setText(text, ui::Origin::View);
        changed(*e);
    }
}

void MainCycle::checkedChanged(const QString& element, bool checked)
{
    if (ui::Element* e = window_.find(element)) {
        e->setChecked(checked, ui::Origin::View);
        changed(*e);
    }
}

void MainCycle::selectionChanged(const QString& element, int index)
{
    if (ui::Element* e = window_.find(element)) {
        e->setSelectedIndex(index, ui::Origin::View);
        changed(*e);
    }
}

// The order matters: the window title is read before any ChangeSoftwareTitle call, parseOptions
// fills the options and link state before the serial ports and service communication are set up,
// and timer_com_ starts only after the timer resolution has been raised.
void MainCycle::load(const QStringList& args)
{
    runIfSet(procedures_.BootloaderPresetHexFile);
    programTitle_ = form_.text();
    interface_.selectText("USB");
    thermalModelSpeed_.selectText("Fast Model");
    parseOptions(args, window_, options_, link_);
    connection_.addSerialPorts(options_.serialPorts);
    connection_.ChangeServiceCommunication();
    timerResolution_ = raiseTimerResolution(timerPlatform_);
    timer_com_.enable();
    for (const char* page : {"tabPage_Debug", "tabPage_ZO", "tabPage_Control"})
        tabs_.removePage(page);
    runIfSet(procedures_.ChartInit);
    tuningInstance_.setSelectedIndex(0);
    fastChartPoints_.setSelectedIndex(0);
    AutoADC_Cal_Status = QStringLiteral("Idle");
    runIfSet(procedures_.PAR_LimitStoreInitialize);
    timer_ChartRun_.enable();
    timer_SaveMoniData_.enable();
}

// The resolution is ended at most once: the reset to kNoTimerResolution makes a second closing()
// skip it.
void MainCycle::closing()
{
    timer_com_.disable();
    timer_ChartRun_.disable();
    timer_SaveMoniData_.disable();
    if (timerResolution_ != kNoTimerResolution) {
        timerPlatform_.endPeriod(timerResolution_);
        timerResolution_ = kNoTimerResolution;
    }
    connection_.closeUsbDevice();
}

// timer_com_ is disabled for the whole cycle, so a long cycle does not pile up ticks. It is
// re-enabled at the end only while autoRestartTimer_ is set.
void MainCycle::CommunicationManagement()
{
    if (inCycle_)
        return;  // a cycle never starts while another one runs (a nested dialog loop may tick)
    inCycle_ = true;
    timer_com_.disable();

    if (link_.ethernetSelected)
        connection_.ETH_ComManagement();
    else
        connection_.USB_ComManagement();

    // The three configuration buttons follow the service link on every cycle.
    const bool service = link_.serviceComOk;
    for (ui::Element* button : {&readConfig_, &writeConfig_, &sendDumpString_})
        button->setEnabled(service);

    // The Validate walk runs every cycle, whether or not there is a link.
    walk(params::WalkMode::Validate);

    // A reset request is taken only while a service or bootloader link exists, so without one it
    // stays pending.
    if (link_.serviceComOk || link_.bootloaderComOk) {
        runIfSet(procedures_.BootloaderRun);
        if (ActionFlags::take(flags_.button_Reset)) {
            link_.resetPending = true;
            link_.resetAwaitingService = true;
            connection_.CommSetTimeout(link::STimeout::Short);
            connection_.ResetTheDevice();
        }
        if (link_.serviceComOk) {
            // The switch as the connection settings keep it (ConnectionSettings mirrors it here).
            if (!link_.serviceComDisabled) {
                walk(params::WalkMode::Monitor);
                ServiceEvents();
                runAll(procedures_.service);
            }
            ControlEvents();
            runAll(procedures_.serviceLinkEnd);
        }
    }

    // These run on every tick, with or without a link; remote serving and status updates rely on
    // that.
    runAll(procedures_.everyCycle);
    showPendingActions();  // what this cycle took, and what was raised during it (remote commands)

    if (autoRestartTimer_)
        timer_com_.enable();
    inCycle_ = false;
}

void MainCycle::ServiceEvents()
{
    // The flag is taken and the caption restored before the read, because the walk may take a
    // while.
    if (ActionFlags::take(flags_.button_ReadConfig_Clicked)) {
        showPendingActions();  // the read starts now: no longer pending
        walk(params::WalkMode::Read);
        if (!link_.serviceComOk)
            window_.messageBox("Read Configuration Error", "Error", ui::Buttons::OK, ui::Icon::Error);
    }
    if (ActionFlags::take(flags_.button_WriteConfig_Clicked)) {
        showPendingActions();
        // A None walk runs right before the Write walk.
        walk(params::WalkMode::None);
        walk(params::WalkMode::Write);
        if (!link_.serviceComOk)
            window_.messageBox("Write Configuration Error", "Error", ui::Buttons::OK, ui::Icon::Error);
    }
}

// A true result from a generic-tool call ends this cycle's control work. Flags not yet reached are
// not taken, and the zopar send waits too.
void MainCycle::ControlEvents()
{
    // The generic-tool requests run in this order; a failure leaves the later ones pending.
    const std::pair<bool ActionFlags::*, bool (GenericToolRole::*)()> route[] = {
        {&ActionFlags::button_ReadParameter, &GenericToolRole::Control_ReadParameter},
        {&ActionFlags::button_SetAsFloatParameter, &GenericToolRole::Control_SetAsFloatParameter},
        {&ActionFlags::button_SetAsintParameter, &GenericToolRole::Control_SetAsintParameter},
        {&ActionFlags::button_SendReset, &GenericToolRole::Control_SendReset},
        {&ActionFlags::button_ReadLimit, &GenericToolRole::Control_ReadLimit},
    };
    for (const auto& [flag, function] : route) {
        if (!ActionFlags::take(flags_.*flag))
            continue;
        if ((genericTool_.*function)())
            return;
    }
    if (ActionFlags::take(flags_.button_zopar_File_String))
        runIfSet(procedures_.Send_zopar_FileString);
}

// For example, with address 3 over USB, "          USB:   #3" follows the version, shown with two
// decimals. With address 0, no address piece is added, though an Ethernet title still shows the
// host.
void MainCycle::ChangeSoftwareTitle(const QString& host)
{
    QString title = programTitle_;
    title += QStringLiteral("          V ") + QString::asprintf("%0.2f", kSoftwareVersion);
    const QString addressPiece = QStringLiteral("   #") + QString::number(link_.deviceAddress);
    if (link_.ethernetSelected) {
        title += QStringLiteral("          Ethernet:   ") + host;
        if (link_.deviceAddress != 0)
            title += addressPiece;
    } else if (link_.deviceAddress != 0) {
        title += QStringLiteral("          USB:") + addressPiece;
    }
    form_.setText(title);
}

// The right code, entered while logged out, adds the three hidden pages and shows the debug
// groups, then disables the login controls, so logging in happens at most once. A wrong non-empty
// code only sets the status line.
void MainCycle::button_login_Click()
{
    if (loginBox_.text() == accessCode_ && !LoginLevelZO) {
        for (const char* page : {"tabPage_ZO", "tabPage_Control", "tabPage_Debug"})
            tabs_.appendPage(page);
        for (ui::Element* group : debugGroups_)
            group->setVisible(true);
        LoginLevelZO = true;
        loginButton_.setEnabled(false);
        loginBox_.setEnabled(false);
    } else if (!LoginLevelZO && !loginBox_.text().isEmpty()) {
        // The box is emptied either way; a wrong code says so, or the user cannot tell a typo
        // from a click that did not arrive.
        window_["label_status"].setText(QStringLiteral("Wrong access code"));
    }
    loginBox_.setText(QString());
}

}  // namespace kelvix::app
