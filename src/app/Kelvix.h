#pragma once
// The composition of the program's logic: every component, wired together, and the main
// cycle's entry points forwarded to their owners. Lives on the engine thread.

#include "app/ActionFlags.h"
#include "app/ConnectionManager.h"
#include "app/ConnectionSettings.h"
#include "app/CycleSteps.h"
#include "app/DebugTrace.h"
#include "app/LinkFailureDisplay.h"
#include "app/MainCycle.h"
#include "app/TimerResolution.h"
#include "link/BridgeDriver.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "monitor/DeviceStatusDisplay.h"
#include "monitor/TrendChart.h"
#include "params/BindingEngine.h"
#include "params/DeviceCommands.h"
#include "ui/model/WindowModel.h"

#include <QLocale>

#include <memory>
#include <optional>

namespace kelvix::app {

struct KelvixSettings {
    QString accessCode = QStringLiteral("tupsa");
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
    ActionFlags& flags() { return flags_; }
    DebugTrace& trace() { return trace_; }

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
    void SetStateInfo() override;
    void CalculateMonitorCHxActualOutputPower() override;
    void ChartInit() override;
    void GraphFunctions_Run() override;

    monitor::TrendChart& trendChart() { return chart_; }

private:
    ui::WindowModel& window_;
    std::unique_ptr<TimerPlatform> timerPlatform_;
    link::LinkState state_;
    ActionFlags flags_;
    DebugTrace trace_;
    MainCycle mainCycle_;
    LinkFailureDisplay linkDisplay_;
    link::Link link_;
    ConnectionSettings settings_;
    params::DeviceCommands commands_;
    ConnectionManager connection_;
    QLocale locale_;
    params::BindingEngine binding_;
    monitor::DeviceStatusDisplay status_;
    monitor::TrendChart chart_;
    bool portsAdded_ = false;
};

}  // namespace kelvix::app
