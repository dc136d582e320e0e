/*
 * Builds the program's logic as one object: the constructor's initializer list creates every
 * component in the member order of Kelvix.h and hands each one the window, the shared LinkState
 * and ActionFlags, the locale and the parts built before it. Cross-links are lambdas that capture
 * this, so a hook may name a member declared later (mainCycle_, binding_, configFiles_ and others)
 * and must not run until that member exists. The constructor body then fills the main cycle's
 * click and change tables, and cycleProcedures() gives the cycle its ordered work lists. load()
 * starts the program from its arguments, and closing() hands the shut-down to the cycle.
 */
#include "app/Kelvix.h"

#include "app/DisplayPage.h"
#include "link/BridgeDriver.h"
#include "link/UsbTransport.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kelvix::app {

// A null platform.timer falls back to LinuxTimerPlatform and an empty platform.locale to a
// default-constructed QLocale. locale_ is declared before parameters_, so the number format built
// from it is already set up when it is read here.
Kelvix::Kelvix(ui::WindowModel& window, KelvixSettings settings, KelvixPlatform platform)
    : window_(window),
      timerPlatform_(platform.timer ? std::move(platform.timer) : std::make_unique<LinuxTimerPlatform>()),
      trace_(window),
      locale_(platform.locale.value_or(QLocale())),
      parameters_(params::NumberFormat(locale_)),
      rackAddressCheck_(window, parameters_),
      linkDisplay_(window, timer_com_, [this](const QString& t) { trace_.DebugMsg(t); }),
      link_(state_, linkDisplay_, std::move(platform.bridge), std::move(platform.link)),
      settings_(window, state_),
      commands_(
          link_, [this] { return state_.serviceComDisabled; }, [this](const QString& t) { trace_.DebugMsg(t); }),
      connection_(
          window, link_, settings_, timer_com_,
          ConnectionManager::Hooks{
              .ChangeSoftwareTitle = [this](const QString& host) { mainCycle_.ChangeSoftwareTitle(host); },
              .PAR_Config = [this](params::WalkMode mode) { binding_.PAR_Config(mode); },
              .ExpObjectRCurrent_Run = [this] { measurementDefaults_.ExpObjectRCurrent_Run(); },
              .ExpTempLoadDefault_FillDropdown = [this] { measurementDefaults_.ExpTempLoadDefault_FillDropdown(); },
              .UpdateUniqueId = [this] { specialFunctions_.UpdateUniqueId(); },
              .SetAddressFeature = [this] { specialFunctions_.SetAddressFeature(); },
              // A failed reset has already run CommError; the connection machine takes it from there.
              .ResetTheDevice = [this] { static_cast<void>(commands_.ResetTheDevice()); },
              .FirmwareVersionRead =
                  [this](std::uint32_t version, std::uint32_t build) {
                      // Known from the identification before any parameter is read.
                      const QString versionText = QString::number(version * 0.01, 'f', 2);
                      // Both values are shown before any parameter walk runs. A version of 123
                      // becomes the text "1.23" and the value 1.23.
                      parameters_.setShown(params::ParameterModel::seqOf("label_uc_Version"), versionText,
                                           version * 0.01);
                      // The build number is shown unscaled: build 4071 is shown as "4071".
                      parameters_.setShown(params::ParameterModel::seqOf("label_uc_BuildNumber"),
                                           QString::number(build), build);
                  },
          }),
      binding_(
          window, parameters_, commands_, state_, [this] { link_.CommError(); },
          [this](const QString& t) { trace_.DebugMsg(t); }),
      status_(window, parameters_, commands_, state_, locale_),
      derivedFreshness_(window, parameters_),
      lutDevice_(link_),
      lut_(window, parameters_, lutDevice_, flags_, locale_),
      serviceValues_(link_),
      measurementDefaults_(window, parameters_, serviceValues_, locale_,
                           [this](const QString& t) { trace_.DebugMsg(t); }),
      specialFunctions_(window, parameters_, commands_, serviceValues_, flags_),
      autoTuning_(window, parameters_, serviceValues_, flags_, locale_,
                  {.readConfig = [this] { flags_.button_ReadConfig_Clicked = true; },
                   .writeConfig =
                       [this] {
                           // Writing from the auto-tuning page takes the same route as the Write
                           // Configuration button in MainCycle: the rack address question comes
                           // first, and only then is the write flag raised for the cycle to take.
                           rackAddressCheck_.AskIfDeviceAddressShouldBeChangedInRCKSituation();
                           flags_.button_WriteConfig_Clicked = true;
                       }}),
      sampleBuffer_(link_),
      samples_(
          window, parameters_, sampleBuffer_, state_, [this](const QString& t) { trace_.DebugMsg(t); }, locale_),
      fastChart_(
          window, samples_, [this](const QString& t) { trace_.DebugMsg(t); }, locale_),
      monitorLogger_(
          window, [this] { binding_.PAR_Config(params::WalkMode::Logger); }, locale_),
      rawLog_(window, parameters_),
      firmware_(window, link_, timer_com_, flags_.button_Bootloader,
                maintenance::FirmwareUpdateSettings{
                    .programDirectory = settings.programDirectory.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                            : settings.programDirectory,
                    .developerDirectory = settings.firmwareDeveloperDirectory,
                }),
      remoteEngine_(window, flags_, state_, link_, binding_,
                    {.configFiles = &configFiles_,
                     .samples = &samples_,
                     .firmware = &firmware_,
                     .measurementDefaults = &measurementDefaults_,
                     .specialFunctions = &specialFunctions_,
                     .deviceStatus = &status_,
                     .branchId = [this] { return connection_.usb().branchId(); }}),
      remoteCommands_(remoteEngine_, locale_),
      remoteServer_(
          remoteCommands_,
          [this] {
              // Each call takes a fresh snapshot of the link state, so the remote server sees the
              // flags as they are at the moment of sending.
              return remote::LinkAtSend{.serviceComOk = state_.serviceComOk,
                                        .wrongVersionConnected = state_.wrongVersionConnected};
          },
          [&statusLine = window["label_status"]](const QString& t) { statusLine.setText(t); },
          [this](const QString& t) { trace_.DebugMsg(t); }),
      configFiles_(window, binding_, link_),
      genericTool_(window, link_, binding_.numberFormat()),
      chart_(window, parameters_, state_, locale_),
      mainCycle_(window, state_, flags_, timer_com_, connection_, genericTool_, cycleProcedures(), *timerPlatform_,
                 settings.accessCode)
{
    // MainCycle keeps one handler per element, so if a later registration names the same element,
    // it replaces the chart's handler.
    for (auto& [element, run] : chart_.changeHandlers())
        mainCycle_.registerChange(element, std::move(run));
    for (auto& [element, run] : chart_.clickHandlers())
        mainCycle_.registerClick(element, std::move(run));
    // linkDisplay_ is built before link_ and cannot read its retry wait at construction. Until
    // this runs, a lost link waits 2000 ms.
    linkDisplay_.setRetryWait([this] { return link_.retryWaitMs(); });
    // These run when a binding walk ends, so GPIO states, ADS self tests and sink filter resets
    // only happen after the walk has read or written the parameters.
    binding_.setWalkEndHooks({
        .showGpioInputStates = [this] { specialFunctions_.showGpioInputStates(); },
        .sendRequestedAdsSelfTests = [this] { specialFunctions_.sendRequestedAdsSelfTests(); },
        .sendRequestedSinkFilterReset = [this] { specialFunctions_.sendRequestedSinkFilterReset(); },
    });
    // These buttons act on the engine thread at once, without the device. They do not raise an
    // ActionFlags request.
    mainCycle_.registerClick("button_ExpertTempLoadDefault",
                             [this] { measurementDefaults_.ExpTempLoadDefault_CopySettings(); });
    mainCycle_.registerClick(QStringLiteral("button_LUT_LoadCSVFile"), [this] { lut_.LUT_OpenCSVFile(); });
    mainCycle_.registerClick(QStringLiteral("button_DiscardNewValues"), [this] { parameters_.discardStaged(); });
    registerSampleAndLoggerInput();
    mainCycle_.registerClick("button_LoadHex", [this] { firmware_.LoadHexFile(); });
    mainCycle_.registerClick("button_ImportConfig", [this] { configFiles_.ImportIniConfig(); });
    mainCycle_.registerClick("button_ExportConfig", [this] { configFiles_.ExportIniConfig(); });
    mainCycle_.registerClick("button_create_zoparFile", [this] { configFiles_.CreateFile_zopar(); });
    // Registered last, so for any element named both here and earlier, the display page's handler
    // is the one that stays.
    registerDisplayPageClicks(window_, parameters_, mainCycle_);
}

// Members are destroyed in reverse order, so mainCycle_ goes first. Its destructor stops
// timer_com_ and clears the tick before any component that the cycle calls is destroyed.
Kelvix::~Kelvix() = default;

// Called while mainCycle_ is being initialized, after every other member exists. Within each list,
// entries run in the order written here. service runs only while the service link is up and not
// disabled, serviceLinkEnd runs whenever the service link is up, and everyCycle runs on every
// tick.
CycleProcedures Kelvix::cycleProcedures()
{
    return {
        .BootloaderPresetHexFile = [this] { firmware_.BootloaderPresetHexFile(); },
        .ChartInit = [this] { chart_.ChartInit(); },
        .PAR_LimitStoreInitialize = [this] { binding_.PAR_LimitStoreInitialize(); },
        .PAR_Config = [this](params::WalkMode mode) { binding_.PAR_Config(mode); },
        .AskIfDeviceAddressShouldBeChangedInRCKSituation =
            [this] { rackAddressCheck_.AskIfDeviceAddressShouldBeChangedInRCKSituation(); },
        .BootloaderRun = [this] { firmware_.BootloaderRun(); },
        .service =
            {
                {"ServiceSpecialFunctions", [this] { specialFunctions_.ServiceSpecialFunctions(); }},
                {"AutoTune_Run", [this] { autoTuning_.AutoTune_Run(); }},
                {"LUT_Run", [this] { lut_.LUT_Run(); }},
                {"GetFlashStatus", [this] { specialFunctions_.GetFlashStatus(); }},
                {"FastGraph_Run",
                 [this] {
                     // The fast chart loads only when its button flag was raised. The flag is
                     // taken here, inside the service list, so a request made while service
                     // communication is off stays pending.
                     if (maintenance::ActionFlags::take(flags_.button_FastChart_GetData))
                         fastChart_.load();
                 }},
            },
        .Send_zopar_FileString = [this] { static_cast<void>(configFiles_.Send_zopar_FileString()); },
        .serviceLinkEnd = {{"Debug_WriteMonitorDataToFile", [this] { rawLog_.Debug_WriteMonitorDataToFile(); }}},
        .everyCycle =
            {
                {"DSO_Run", [this] { samples_.DSO_Run(); }},
                {"SetStateInfo", [this] { status_.SetStateInfo(); }},
                {"serveStep", [this] { remoteServer_.serveStep(); }},
                {"CalculateMonitorCHxActualOutputPower", [this] { status_.CalculateMonitorCHxActualOutputPower(); }},
            },
        .GraphFunctions_Run = [this] { chart_.GraphFunctions_Run(); },
        .CSV_SaveMonitorData_Run = [this] { monitorLogger_.CSV_SaveMonitorData_Run(); },
    };
}

// Connects the monitor logger, the DSO sample recorder, the raw log file and the fast chart to the
// main cycle's click and change tables.
void Kelvix::registerSampleAndLoggerInput()
{
    // Each column and value that the binding engine reports during a walk is written into the
    // logger's monitor table.
    binding_.setMonitorValueSink([this](const QString& column, const QString& value) {
        monitorLogger_.CSV_SaveMonitorValueToMonitorTable(column, value);
    });
    const std::pair<const char*, std::function<void()>> clicks[] = {
        {"button_DSO_StartLogging", [this] { samples_.DSO_CsvStartLogging(); }},
        {"button_DSO_StopLogging", [this] { samples_.DSO_CsvStopLogging(); }},
        {"button_SetMonitorlogIntervall", [this] { monitorLogger_.CSV_ChangeLogInterval(); }},
        {"button_ExportLoggedDataToCSV", [this] { monitorLogger_.ExportCSV(); }},
        {"button_ClearMonitorData", [this] { monitorLogger_.CSV_ClearData(); }},
        {"button_StartLogFile", [this] { rawLog_.open_new_file(); }},
        {"button_StopLogFile", [this] { rawLog_.Stop_Log_file(); }},
    };
    // Names are Latin-1 literals, converted once at registration.
    for (const auto& [name, handler] : clicks)
        mainCycle_.registerClick(QString::fromLatin1(name), handler);
    // The fast chart names its own change handlers, and the callback enters each one into the
    // cycle's change table.
    fastChart_.registerHandlers(
        [this](const QString& name, std::function<void()> handler) { mainCycle_.registerChange(name, handler); });
}

// The order matters: mainCycle_.load parses the arguments into the options, so the remote server
// can only be configured after it.
void Kelvix::load(const QStringList& args)
{
    fastChart_.init();
    // args.front() is the program path; "/opt/tool/kelvix" becomes "kelvix". An empty list gives
    // an empty name.
    connection_.setProgramName(args.isEmpty() ? QString() : QFileInfo(args.front()).fileName());
    mainCycle_.load(args);
    const ProgramOptions& options = mainCycle_.options();
    // The port is narrowed to 16 bits, so 70000 would become 4464.
    remoteServer_.configure({.enabled = options.remoteEnabled,
                             .port = static_cast<std::uint16_t>(options.remotePort),
                             .bindAddress = options.remoteBind});
}

// All shut-down work happens in the cycle: it stops the timers, restores the timer resolution and
// closes the USB device.
void Kelvix::closing()
{
    mainCycle_.closing();
}

}  // namespace kelvix::app
