#pragma once
// The composition of the program's logic: every component, wired together, and the main
// cycle's roles handed to their owners (the connection, the generic tool, the procedures).
// Lives on the engine thread.

#include "app/ConnectionManager.h"
#include "app/ConnectionSettings.h"
#include "app/CycleSteps.h"
#include "app/DebugTrace.h"
#include "app/GenericTool.h"
#include "app/LinkFailureDisplay.h"
#include "app/MainCycle.h"
#include "app/RackAddressCheck.h"
#include "app/TimerResolution.h"
#include "binding/BindingEngine.h"
#include "link/BridgeDriver.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "maintenance/ActionFlags.h"
#include "maintenance/AutoTuning.h"
#include "maintenance/ConfigFiles.h"
#include "maintenance/FirmwareUpdate.h"
#include "maintenance/LookupTable.h"
#include "maintenance/LutDevice.h"
#include "maintenance/MeasurementDefaults.h"
#include "maintenance/SpecialFunctions.h"
#include "monitor/DerivedFreshness.h"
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

class Kelvix final {
public:
    Kelvix(ui::WindowModel& window, KelvixSettings settings, KelvixPlatform platform = {});
    ~Kelvix();
    Kelvix(const Kelvix&) = delete;
    Kelvix& operator=(const Kelvix&) = delete;

    void load(const QStringList& args);
    void closing();

    // The components the view, the headless runner and the tests reach.
    MainCycle& mainCycle() { return mainCycle_; }
    link::LinkState& linkState() { return state_; }
    link::Link& link() { return link_; }
    ConnectionManager& connection() { return connection_; }
    params::DeviceCommands& commands() { return commands_; }
    params::BindingEngine& binding() { return binding_; }
    params::ParameterModel& parameters() { return parameters_; }
    maintenance::ActionFlags& flags() { return flags_; }
    DebugTrace& trace() { return trace_; }
    maintenance::LookupTable& lookupTable() { return lut_; }
    monitor::SampleRecorder& samples() { return samples_; }
    monitor::MonitorLogger& monitorLogger() { return monitorLogger_; }
    maintenance::FirmwareUpdate& firmwareUpdate() { return firmware_; }
    remote::RemoteServer& remoteServer() { return remoteServer_; }
    remote::KelvixRemoteEngine& remoteEngine() { return remoteEngine_; }
    maintenance::ConfigFiles& configFiles() { return configFiles_; }
    GenericTool& genericTool() { return genericTool_; }
    monitor::TrendChart& trendChart() { return chart_; }

private:
    // The main cycle's work in its order, bound to the owners.
    CycleProcedures cycleProcedures();
    void registerSampleAndLoggerInput();

    ui::WindowModel& window_;
    std::unique_ptr<TimerPlatform> timerPlatform_;
    link::LinkState state_;
    maintenance::ActionFlags flags_;
    DebugTrace trace_;
    QLocale locale_;
    // The device's side of every catalogue row; the binding walk fills it, the window mirrors it.
    params::ParameterModel parameters_;
    RackAddressCheck rackAddressCheck_;
    ui::PeriodicTimer timer_com_{500};  // the main cycle's timer
    LinkFailureDisplay linkDisplay_;
    link::Link link_;
    ConnectionSettings settings_;
    params::DeviceCommands commands_;
    ConnectionManager connection_;
    params::BindingEngine binding_;
    monitor::DeviceStatusDisplay status_;
    // Power, value strip, error description and the like greyed with the values they come from.
    monitor::DerivedFreshness derivedFreshness_;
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
    maintenance::ConfigFiles configFiles_;
    GenericTool genericTool_;
    monitor::TrendChart chart_;
    // Last: the cycle is handed its roles (the connection, the generic tool) once they are built.
    MainCycle mainCycle_;
};

}  // namespace kelvix::app
