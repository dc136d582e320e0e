#pragma once
// The composition of the program's logic: every component, wired together, and the main
// cycle's entry points forwarded to their owners. Lives on the engine thread.

#include "app/ActionFlags.h"
#include "app/ConfigFiles.h"
#include "app/ConnectionManager.h"
#include "app/ConnectionSettings.h"
#include "app/CycleSteps.h"
#include "app/DebugTrace.h"
#include "app/GenericTool.h"
#include "app/LinkFailureDisplay.h"
#include "app/MainCycle.h"
#include "app/TimerResolution.h"
#include "binding/BindingEngine.h"
#include "link/BridgeDriver.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "maintenance/AutoTuning.h"
#include "maintenance/FirmwareUpdate.h"
#include "maintenance/LookupTable.h"
#include "maintenance/LutDevice.h"
#include "maintenance/MeasurementDefaults.h"
#include "maintenance/SpecialFunctions.h"
#include "monitor/DeviceStatusDisplay.h"
#include "monitor/FastChart.h"
#include "monitor/MonitorLogger.h"
#include "monitor/RawLogFile.h"
#include "monitor/SampleBuffer.h"
#include "monitor/SampleRecorder.h"
#include "monitor/TrendChart.h"
#include "params/DeviceCommands.h"
#include "params/ParameterModel.h"
#include "remote/KelvixRemoteEngine.h"
#include "remote/RemoteCommands.h"
#include "remote/RemoteServer.h"
#include "ui/model/WindowModel.h"

#include <QLocale>

#include <memory>
#include <optional>

namespace kelvix::app {

struct KelvixSettings {
    QString accessCode = QStringLiteral("tupsa");
    // The firmware update's default path search: the program's directory (empty: where the
    // executable lies) and a developer directory searched last for "*Y.hex" (empty: none).
    QString programDirectory;
    QString firmwareDeveloperDirectory;
};

// What the composition can be given instead of the platform's own pieces (tests).
struct KelvixPlatform {
    std::unique_ptr<TimerPlatform> timer;        // default: LinuxTimerPlatform
    std::unique_ptr<link::BridgeDriver> bridge;  // default: the system's serial bridges
    link::LinkPlatform link;                     // default: real sleeps, a seeded random generator
    std::optional<QLocale> locale;               // default: the user's regional format
};

class Kelvix final : public CycleSteps {
public:
    Kelvix(ui::WindowModel& window, KelvixSettings settings, KelvixPlatform platform = {});
    ~Kelvix() override;

    void load(const QStringList& args);
    void closing();

    MainCycle& mainCycle() { return mainCycle_; }
    link::LinkState& linkState() { return state_; }
    link::Link& link() { return link_; }
    ConnectionManager& connection() { return connection_; }
    ConnectionSettings& connectionSettings() { return settings_; }
    params::DeviceCommands& commands() { return commands_; }
    params::BindingEngine& binding() { return binding_; }
    params::ParameterModel& parameters() { return parameters_; }
    ActionFlags& flags() { return flags_; }
    DebugTrace& trace() { return trace_; }
    maintenance::LookupTable& lookupTable() { return lut_; }
    monitor::SampleRecorder& samples() { return samples_; }
    monitor::MonitorLogger& monitorLogger() { return monitorLogger_; }
    monitor::RawLogFile& rawLog() { return rawLog_; }
    maintenance::FirmwareUpdate& firmwareUpdate() { return firmware_; }
    remote::RemoteServer& remoteServer() { return remoteServer_; }
    remote::KelvixRemoteEngine& remoteEngine() { return remoteEngine_; }
    ConfigFiles& configFiles() { return configFiles_; }
    GenericTool& genericTool() { return genericTool_; }

    // Main-cycle entry points.
    void ChangeServiceCommunication() override;
    void closeUsbDevice() override;
    void ETH_ComManagement() override;
    void USB_ComManagement() override;
    void CommSetTimeout(link::STimeout profile) override;
    void ResetTheDevice() override;
    void AskIfDeviceAddressShouldBeChangedInRCKSituation() override;
    void PAR_Config(params::WalkMode mode) override;
    void PAR_LimitStoreInitialize() override;
    void BootloaderPresetHexFile() override;
    void BootloaderRun() override;
    void SetStateInfo() override;
    void CalculateMonitorCHxActualOutputPower() override;
    void LUT_Run() override;
    void ServiceSpecialFunctions() override;
    void AutoTune_Run() override;
    void GetFlashStatus() override;

    maintenance::MeasurementDefaults& measurementDefaults() { return measurementDefaults_; }
    maintenance::SpecialFunctions& specialFunctions() { return specialFunctions_; }
    void DSO_Run() override;
    void FastGraph_Run() override;
    void Debug_WriteMonitorDataToFile() override;
    void CSV_SaveMonitorData_Run() override;
    void RimoTCP_Run() override;
    bool Control_ReadParameter() override { return genericTool_.Control_ReadParameter(); }
    bool Control_SetAsFloatParameter() override { return genericTool_.Control_SetAsFloatParameter(); }
    bool Control_SetAsintParameter() override { return genericTool_.Control_SetAsintParameter(); }
    bool Control_SendReset() override { return genericTool_.Control_SendReset(); }
    bool Control_ReadLimit() override { return genericTool_.Control_ReadLimit(); }
    bool Send_zopar_FileString() override { return configFiles_.Send_zopar_FileString(); }
    maintenance::AutoTuning& autoTuning() { return autoTuning_; }
    void ChartInit() override;
    void GraphFunctions_Run() override;

    monitor::TrendChart& trendChart() { return chart_; }

private:
    void registerSampleAndLoggerInput();

    ui::WindowModel& window_;
    std::unique_ptr<TimerPlatform> timerPlatform_;
    link::LinkState state_;
    ActionFlags flags_;
    DebugTrace trace_;
    QLocale locale_;
    // The device's side of every catalogue row; the binding walk fills it, the window mirrors it.
    params::ParameterModel parameters_;
    MainCycle mainCycle_;
    LinkFailureDisplay linkDisplay_;
    link::Link link_;
    ConnectionSettings settings_;
    params::DeviceCommands commands_;
    ConnectionManager connection_;
    params::BindingEngine binding_;
    monitor::DeviceStatusDisplay status_;
    maintenance::LinkLutDevice lutDevice_;
    maintenance::LookupTable lut_;
    params::DeviceServiceValues serviceValues_;
    maintenance::MeasurementDefaults measurementDefaults_;
    maintenance::SpecialFunctions specialFunctions_;
    maintenance::AutoTuning autoTuning_;
    monitor::LinkSampleBuffer sampleBuffer_;
    monitor::SampleRecorder samples_;
    monitor::FastChart fastChart_;
    monitor::MonitorLogger monitorLogger_;
    monitor::RawLogFile rawLog_;
    maintenance::FirmwareUpdate firmware_;
    remote::KelvixRemoteEngine remoteEngine_;
    remote::RemoteCommands remoteCommands_;
    remote::RemoteServer remoteServer_;
    ConfigFiles configFiles_;
    GenericTool genericTool_;
    monitor::TrendChart chart_;
    bool portsAdded_ = false;
};

}  // namespace kelvix::app
