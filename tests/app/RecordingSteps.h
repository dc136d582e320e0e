#pragma once
// A stand-in for the main cycle's collaborators that records every call in order and can
// change the link state or fail a generic-tool request on cue.

#include "app/CycleSteps.h"
#include "link/LinkState.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <set>

namespace kelvix::test {

class RecordingSteps : public app::CycleSteps {
public:
    QStringList calls;
    std::set<QString> failing;                   // generic-tool calls that report failure
    std::function<void(const QString&)> onCall;  // runs after a call is recorded

    void ChangeServiceCommunication() override { record("ChangeServiceCommunication"); }
    void BootloaderPresetHexFile() override { record("BootloaderPresetHexFile"); }
    void ChartInit() override { record("ChartInit"); }
    void PAR_LimitStoreInitialize() override { record("PAR_LimitStoreInitialize"); }
    void closeUsbDevice() override { record("closeUsbDevice"); }
    void ETH_ComManagement() override { record("ETH_ComManagement"); }
    void USB_ComManagement() override { record("USB_ComManagement"); }
    void PAR_Config(params::WalkMode mode) override
    {
        record(QStringLiteral("PAR_Config(%1)").arg(params::modeNumber(mode)));
    }
    void BootloaderRun() override { record("BootloaderRun"); }
    void CommSetTimeout(link::STimeout t) override { record(QStringLiteral("CommSetTimeout(%1)").arg(int(t))); }
    void ResetTheDevice() override { record("ResetTheDevice"); }
    void ServiceSpecialFunctions() override { record("ServiceSpecialFunctions"); }
    void AutoTune_Run() override { record("AutoTune_Run"); }
    void LUT_Run() override { record("LUT_Run"); }
    void GetFlashStatus() override { record("GetFlashStatus"); }
    void FastGraph_Run() override { record("FastGraph_Run"); }
    void Debug_WriteMonitorDataToFile() override { record("Debug_WriteMonitorDataToFile"); }
    bool Control_ReadParameter() override { return recordResult("Control_ReadParameter"); }
    bool Control_SetAsFloatParameter() override { return recordResult("Control_SetAsFloatParameter"); }
    bool Control_SetAsintParameter() override { return recordResult("Control_SetAsintParameter"); }
    bool Control_SendReset() override { return recordResult("Control_SendReset"); }
    bool Control_ReadLimit() override { return recordResult("Control_ReadLimit"); }
    bool Send_zopar_FileString() override { return recordResult("Send_zopar_FileString"); }
    void DSO_Run() override { record("DSO_Run"); }
    void SetStateInfo() override { record("SetStateInfo"); }
    void RimoTCP_Run() override { record("RimoTCP_Run"); }
    void CalculateMonitorCHxActualOutputPower() override { record("CalculateMonitorCHxActualOutputPower"); }
    void AskIfDeviceAddressShouldBeChangedInRCKSituation() override
    {
        record("AskIfDeviceAddressShouldBeChangedInRCKSituation");
    }
    void GraphFunctions_Run() override { record("GraphFunctions_Run"); }
    void CSV_SaveMonitorData_Run() override { record("CSV_SaveMonitorData_Run"); }

private:
    void record(const QString& call)
    {
        calls << call;
        if (onCall)
            onCall(call);
    }
    bool recordResult(const QString& call)
    {
        record(call);
        return failing.count(call) > 0;
    }
};

}  // namespace kelvix::test
