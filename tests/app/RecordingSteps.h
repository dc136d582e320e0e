/*
 * Each role method turns its call into one text, with any arguments formatted in, and hands it to
 * record; the generic-tool methods also return whether that text is listed in failing, and
 * procedures() builds closures that record their own names the same way.
 */
#pragma once
// A stand-in for the main cycle's roles (connection, generic tool, procedures) that records
// every call in order and can change the link state or fail a generic-tool request on cue.

#include "app/CycleSteps.h"
#include "link/LinkState.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <set>

namespace kelvix::test {

class RecordingSteps : public app::ConnectionRole, public app::GenericToolRole {
public:
    QStringList calls;
    std::set<QString> failing;                   // generic-tool calls that report failure
    std::function<void(const QString&)> onCall;  // runs after a call is recorded

    // The connection role.
    void addSerialPorts(const QStringList& ports) override
    {
        // The ports are joined with commas, so {"COM1", "COM2"} is recorded as
        // "addSerialPorts(COM1,COM2)".
        record(QStringLiteral("addSerialPorts(%1)").arg(ports.join(',')));
    }
    void ChangeServiceCommunication() override { record("ChangeServiceCommunication"); }
    void USB_ComManagement() override { record("USB_ComManagement"); }
    void ETH_ComManagement() override { record("ETH_ComManagement"); }
    // The timeout is recorded by its integer value, not by name.
    void CommSetTimeout(link::STimeout t) override { record(QStringLiteral("CommSetTimeout(%1)").arg(int(t))); }
    void ResetTheDevice() override { record("ResetTheDevice"); }
    void closeUsbDevice() override { record("closeUsbDevice"); }

    // The generic tool role.
    bool Control_ReadParameter() override { return recordResult("Control_ReadParameter"); }
    bool Control_SetAsFloatParameter() override { return recordResult("Control_SetAsFloatParameter"); }
    bool Control_SetAsintParameter() override { return recordResult("Control_SetAsintParameter"); }
    bool Control_SendReset() override { return recordResult("Control_SendReset"); }
    bool Control_ReadLimit() override { return recordResult("Control_ReadLimit"); }

    // The procedures, each recording its name.
    app::CycleProcedures procedures()
    {
        // Each closure holds only this and the literal's pointer, so it outlives the procedures()
        // call.
        const auto named = [this](const char* name) { return [this, name] { record(name); }; };
        // list captures named by reference, which holds because it runs only inside procedures().
        const auto list = [&](std::initializer_list<const char*> names) {
            app::Procedures out;
            for (const char* name : names)
                out.push_back({name, named(name)});
            return out;
        };
        // Designated initializers must follow the declaration order of the fields of
        // app::CycleProcedures.
        return {
            .BootloaderPresetHexFile = named("BootloaderPresetHexFile"),
            .ChartInit = named("ChartInit"),
            .PAR_LimitStoreInitialize = named("PAR_LimitStoreInitialize"),
            .PAR_Config =
                [this](params::WalkMode mode) {
                    // The walk mode is recorded by the number params::modeNumber gives it.
                    record(QStringLiteral("PAR_Config(%1)").arg(params::modeNumber(mode)));
                },
            .AskIfDeviceAddressShouldBeChangedInRCKSituation = named("AskIfDeviceAddressShouldBeChangedInRCKSituation"),
            .BootloaderRun = named("BootloaderRun"),
            .service = list({"ServiceSpecialFunctions", "AutoTune_Run", "LUT_Run", "GetFlashStatus", "FastGraph_Run"}),
            .Send_zopar_FileString = named("Send_zopar_FileString"),
            .serviceLinkEnd = list({"Debug_WriteMonitorDataToFile"}),
            .everyCycle = list({"DSO_Run", "SetStateInfo", "serveStep", "CalculateMonitorCHxActualOutputPower"}),
            .GraphFunctions_Run = named("GraphFunctions_Run"),
            .CSV_SaveMonitorData_Run = named("CSV_SaveMonitorData_Run"),
        };
    }

private:
    void record(const QString& call)
    {
        calls << call;
        // onCall runs once the call is already in calls, so a handler that changes state affects
        // only the calls after it.
        if (onCall)
            onCall(call);
    }
    bool recordResult(const QString& call)
    {
        record(call);
        // The call is recorded either way; true comes back only when its exact text is in failing.
        return failing.count(call) > 0;
    }
};

}  // namespace kelvix::test
