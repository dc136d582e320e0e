#pragma once
// The remote commands' operations over the program itself: the same window fields, action
// flags and link the user works with, so a remote client sees the program state the window
// shows. The procedures the commands start (configuration files, the sample cache, the
// firmware update, the hardware-dependent defaults, the unique identifier) are the program's
// own components, handed in by the composition; one that is absent fails with a clear
// "not available" description.

#include "binding/BindingEngine.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "maintenance/ActionFlags.h"
#include "maintenance/ConfigFiles.h"
#include "maintenance/FirmwareUpdate.h"
#include "maintenance/MeasurementDefaults.h"
#include "maintenance/SpecialFunctions.h"
#include "monitor/DeviceStatusDisplay.h"
#include "monitor/SampleRecorder.h"
#include "params/ParameterModel.h"
#include "remote/RemoteEngine.h"
#include "ui/model/WindowModel.h"

#include <functional>
#include <unordered_map>

namespace kelvix::remote {

// The components behind the commands that start a procedure, and the owners of the values a
// client reads that are no catalogue rows.
struct RemoteComponents {
    maintenance::ConfigFiles* configFiles = nullptr;
    monitor::SampleRecorder* samples = nullptr;
    maintenance::FirmwareUpdate* firmware = nullptr;
    maintenance::MeasurementDefaults* measurementDefaults = nullptr;
    maintenance::SpecialFunctions* specialFunctions = nullptr;
    const monitor::DeviceStatusDisplay* deviceStatus = nullptr;
    std::function<QString()> branchId;  // the USB connection's answer to the branch query
};

class KelvixRemoteEngine final : public RemoteEngine {
public:
    KelvixRemoteEngine(ui::WindowModel& window, maintenance::ActionFlags& flags, link::LinkState& state,
                       link::Link& link, params::BindingEngine& binding, RemoteComponents components);

    bool serviceComOk() const override { return state_.serviceComOk; }
    bool wrongVersionConnected() const override { return state_.wrongVersionConnected; }
    bool resetIsPending() const override { return state_.resetAwaitingService; }
    void raiseFlag(RemoteFlag flag) override;

    void importIniConfig(const QString& absolutePath) override;
    void exportIniConfig(const QString& absolutePath) override;

    Staged stageText(const QString& field, const QString& text) override;
    bool selectEntry(const QString& field, const QString& text) override;
    QString rawValue(const QString& field) override;

    bool loadHardwareDefaults(const QString& entry) override;
    void setImportExpertOnlySameSerial(bool checked) override;
    bool resetButtonEnabled() override;

    void writeRecordMode(std::int32_t mode) override;
    std::vector<SamplePoint> newestSamples(int maxPoints) override;

    std::optional<ParameterMeta> readParameterMeta(std::uint16_t id, std::uint8_t instance) override;

    void bootloaderStart(const QString& hexPath) override;
    FirmwareUpdateStatus bootloaderStatus() override;

    // The device parameter "DSO|SET RECORD MODE" writes.
    static constexpr std::uint32_t kRecordModeId = 0xCC55;

private:
    // The catalogue row of a field the remote names address.
    int rowOf(const QString& name) const;

    ui::WindowModel& window_;
    maintenance::ActionFlags& flags_;
    link::LinkState& state_;
    link::Link& link_;
    params::BindingEngine& binding_;
    RemoteComponents components_;
    // The catalogue fields the remote names address, looked up once by their row in the
    // parameter model. The few values outside the catalogue (device status, branch and unique
    // identifiers) come from the components that own them (RemoteComponents).
    std::unordered_map<QString, int> rows_;
    ui::Element& resetButton_;
    ui::Element& importExpertSettings_;
    ui::Element* bootloaderProgress_;
    ui::Element* hardwareDefaults_;  // the drop-down of the hardware-dependent default settings
};

}  // namespace kelvix::remote
