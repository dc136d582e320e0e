#pragma once
// The work the main cycle hands out, one entry point per owner. The cycle itself only
// decides order and conditions; the owners do the work. Entry points of components that
// have nothing to do yet keep the default (no work); tests record the order with a fake.

#include "link/STimeout.h"
#include "params/WalkMode.h"

namespace kelvix::app {

class CycleSteps {
public:
    virtual ~CycleSteps() = default;

    // Start-up and shutdown.
    virtual void BootloaderPresetHexFile() {}
    virtual void ChangeServiceCommunication() {}
    virtual void ChartInit() {}
    virtual void PAR_LimitStoreInitialize() {}
    virtual void closeUsbDevice() {}

    // Connection state machines: one step per cycle.
    virtual void ETH_ComManagement() {}
    virtual void USB_ComManagement() {}

    // Binding walk.
    virtual void PAR_Config(params::WalkMode /*mode*/) {}

    // While the service or the bootloader link is up.
    virtual void BootloaderRun() {}
    virtual void CommSetTimeout(link::STimeout) {}
    virtual void ResetTheDevice() {}

    // While the service link is up.
    virtual void ServiceSpecialFunctions() {}
    virtual void AutoTune_Run() {}
    virtual void LUT_Run() {}
    virtual void GetFlashStatus() {}
    virtual void FastGraph_Run() {}
    virtual void Debug_WriteMonitorDataToFile() {}

    // Generic tool: true means the request failed.
    virtual bool Control_ReadParameter() { return false; }
    virtual bool Control_SetAsFloatParameter() { return false; }
    virtual bool Control_SetAsintParameter() { return false; }
    virtual bool Control_SendReset() { return false; }
    virtual bool Control_ReadLimit() { return false; }
    virtual bool Send_zopar_FileString() { return false; }

    // Every cycle.
    virtual void DSO_Run() {}
    virtual void SetStateInfo() {}
    virtual void RimoTCP_Run() {}
    virtual void CalculateMonitorCHxActualOutputPower() {}

    // Called by the "Write Config" click before the write is requested.
    virtual void AskIfDeviceAddressShouldBeChangedInRCKSituation() {}

    // The other two periodic timers.
    virtual void GraphFunctions_Run() {}
    virtual void CSV_SaveMonitorData_Run() {}
};

}  // namespace kelvix::app
