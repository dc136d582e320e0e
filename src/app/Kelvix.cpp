#include "app/Kelvix.h"

#include "app/DisplayPage.h"
#include "link/BridgeDriver.h"
#include "link/UsbTransport.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kelvix::app {

Kelvix::Kelvix(ui::WindowModel& window, KelvixSettings settings, KelvixPlatform platform)
    : window_(window),
      timerPlatform_(platform.timer ? std::move(platform.timer) : std::make_unique<LinuxTimerPlatform>()),
      trace_(window),
      locale_(platform.locale.value_or(QLocale())),
      parameters_(params::NumberFormat(locale_)),
      mainCycle_(window, state_, flags_, *this, *timerPlatform_, settings.accessCode),
      linkDisplay_(window, mainCycle_.timer_com(), [this](const QString& t) { trace_.DebugMsg(t); }),
      link_(state_, linkDisplay_, std::move(platform.bridge), std::move(platform.link)),
      settings_(window, state_),
      commands_(
          link_, [this] { return state_.serviceComDisabled; }, [this](const QString& t) { trace_.DebugMsg(t); }),
      connection_(
          window, link_, settings_, mainCycle_.timer_com(),
          ConnectionManager::Hooks{
              .ChangeSoftwareTitle = [this] { mainCycle_.ChangeSoftwareTitle(); },
              .PAR_Config = [this](params::WalkMode mode) { PAR_Config(mode); },
              .ExpObjectRCurrent_Run = [this] { measurementDefaults_.ExpObjectRCurrent_Run(); },
              .ExpTempLoadDefault_FillDropdown = [this] { measurementDefaults_.ExpTempLoadDefault_FillDropdown(); },
              .UpdateUniqueId = [this] { specialFunctions_.UpdateUniqueId(); },
              .SetAddressFeature = [this] { specialFunctions_.SetAddressFeature(); },
          }),
      binding_(
          window, parameters_, commands_, state_, [this] { link_.CommError(); },
          [this](const QString& t) { trace_.DebugMsg(t); }),
      status_(window, parameters_, commands_, state_, locale_),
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
                           AskIfDeviceAddressShouldBeChangedInRCKSituation();
                           flags_.button_WriteConfig_Clicked = true;
                       }}),
      sampleBuffer_(link_),
      samples_(
          window, parameters_, sampleBuffer_, state_, [this](const QString& t) { trace_.DebugMsg(t); }, locale_),
      fastChart_(
          window, samples_, [this](const QString& t) { trace_.DebugMsg(t); }, locale_),
      monitorLogger_(
          window, [this] { PAR_Config(params::WalkMode::Logger); }, locale_),
      rawLog_(window, parameters_),
      firmware_(window, link_, mainCycle_.timer_com(), flags_.button_Bootloader,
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
                     .specialFunctions = &specialFunctions_}),
      remoteCommands_(remoteEngine_, locale_),
      remoteServer_(
          remoteCommands_,
          [this] {
              return remote::LinkAtSend{.serviceComOk = state_.serviceComOk,
                                        .wrongVersionConnected = state_.wrongVersionConnected};
          },
          [&statusLine = window["label_status"]](const QString& t) { statusLine.setText(t); },
          [this](const QString& t) { trace_.DebugMsg(t); }),
      configFiles_(window, binding_, link_),
      genericTool_(window, link_, binding_.numberFormat()),
      chart_(window, parameters_, state_, locale_)
{
    for (auto& [element, run] : chart_.changeHandlers())
        mainCycle_.registerChange(element, std::move(run));
    for (auto& [element, run] : chart_.clickHandlers())
        mainCycle_.registerClick(element, std::move(run));
    linkDisplay_.setRetryWait([this] { return link_.retryWaitMs(); });
    binding_.setWalkEndHooks({
        .ServiceCom_UpdatePbcResxPins = [this] { specialFunctions_.ServiceCom_UpdatePbcResxPins(); },
        .ChekAdsSelfTestTriggerButtons = [this] { specialFunctions_.ChekAdsSelfTestTriggerButtons(); },
        .ChekSinkFilterResetButton = [this] { specialFunctions_.ChekSinkFilterResetButton(); },
    });
    mainCycle_.registerClick("button_ExpertTempLoadDefault",
                             [this] { measurementDefaults_.ExpTempLoadDefault_CopySettings(); });
    mainCycle_.registerClick(QStringLiteral("button_LUT_LoadCSVFile"), [this] { lut_.LUT_OpenCSVFile(); });
    mainCycle_.registerClick(QStringLiteral("button_DiscardNewValues"), [this] { parameters_.discardStaged(); });
    registerSampleAndLoggerInput();
    mainCycle_.registerClick("button_LoadHex", [this] { firmware_.LoadHexFile(); });
    mainCycle_.registerClick("button_ImportConfig", [this] { configFiles_.ImportIniConfig(); });
    mainCycle_.registerClick("button_ExportConfig", [this] { configFiles_.ExportIniConfig(); });
    mainCycle_.registerClick("button_create_zoparFile", [this] { configFiles_.CreateFile_zopar(); });
    registerDisplayPageClicks(window_, mainCycle_);
}

Kelvix::~Kelvix() = default;

void Kelvix::registerSampleAndLoggerInput()
{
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
    for (const auto& [name, handler] : clicks)
        mainCycle_.registerClick(QString::fromLatin1(name), handler);
    fastChart_.registerHandlers(
        [this](const QString& name, std::function<void()> handler) { mainCycle_.registerChange(name, handler); });
}

void Kelvix::DSO_Run()
{
    samples_.DSO_Run();
}

void Kelvix::FastGraph_Run()
{
    if (ActionFlags::take(flags_.button_FastChart_GetData))
        fastChart_.load();
}

void Kelvix::Debug_WriteMonitorDataToFile()
{
    rawLog_.Debug_WriteMonitorDataToFile();
}

void Kelvix::CSV_SaveMonitorData_Run()
{
    monitorLogger_.CSV_SaveMonitorData_Run();
}

void Kelvix::load(const QStringList& args)
{
    fastChart_.init();
    connection_.setProgramName(args.isEmpty() ? QString() : QFileInfo(args.front()).fileName());
    mainCycle_.load(args);
    const ProgramOptions& options = mainCycle_.options();
    remoteServer_.configure({.enabled = options.RimoTCP_Enabled,
                             .port = static_cast<std::uint16_t>(options.RimoTCP_Port),
                             .bindAddress = options.RimoTCP_Bind});
}

void Kelvix::closing()
{
    mainCycle_.closing();
}

void Kelvix::ChangeServiceCommunication()
{
    // Serial ports named on the command line join the scan once, before the first connection.
    if (!portsAdded_) {
        portsAdded_ = true;
        for (const QString& port : mainCycle_.options().serialPorts)
            link_.usb().driver().addPort(port.toStdString());
    }
    connection_.ChangeServiceCommunication();
}

void Kelvix::closeUsbDevice()
{
    link_.usb().closeAfterFailure();
}

void Kelvix::ETH_ComManagement()
{
    connection_.ETH_ComManagement();
}

void Kelvix::USB_ComManagement()
{
    connection_.USB_ComManagement();
}

void Kelvix::CommSetTimeout(link::STimeout profile)
{
    link_.CommSetTimeout(profile);
}

void Kelvix::PAR_Config(params::WalkMode mode)
{
    binding_.PAR_Config(mode);
}

void Kelvix::PAR_LimitStoreInitialize()
{
    binding_.PAR_LimitStoreInitialize();
}

void Kelvix::BootloaderPresetHexFile()
{
    firmware_.BootloaderPresetHexFile();
}

void Kelvix::BootloaderRun()
{
    firmware_.BootloaderRun();
}

void Kelvix::SetStateInfo()
{
    status_.SetStateInfo();
}

void Kelvix::CalculateMonitorCHxActualOutputPower()
{
    status_.CalculateMonitorCHxActualOutputPower();
}

void Kelvix::LUT_Run()
{
    lut_.LUT_Run();
}

void Kelvix::ServiceSpecialFunctions()
{
    specialFunctions_.ServiceSpecialFunctions();
}

void Kelvix::AutoTune_Run()
{
    autoTuning_.AutoTune_Run();
}

void Kelvix::GetFlashStatus()
{
    specialFunctions_.GetFlashStatus();
}

void Kelvix::RimoTCP_Run()
{
    remoteServer_.RimoTCP_Run();
}

void Kelvix::ChartInit()
{
    chart_.ChartInit();
}

void Kelvix::GraphFunctions_Run()
{
    chart_.GraphFunctions_Run();
}

void Kelvix::ResetTheDevice()
{
    // A failed reset has already run CommError; the connection manager takes it from there.
    static_cast<void>(commands_.ResetTheDevice());
}

void Kelvix::AskIfDeviceAddressShouldBeChangedInRCKSituation()
{
    connection_.AskIfDeviceAddressShouldBeChangedInRCKSituation();
}

}  // namespace kelvix::app
