#pragma once
// What the main cycle drives, by role. The cycle decides order and conditions; each owner does
// its work:
// - the connection (`ConnectionRole`): the connection settings, the USB and Ethernet connection
//   machines, the link's timeout profile, the device reset;
// - the generic tool (`GenericToolRole`): its requests, run in a fixed order until one fails;
// - the procedures (`CycleProcedures`): the binding walk, the start-up pieces, and ordered lists
//   of work run while the link is up and on every cycle.
// The composition hands the owners in; tests hand in stand-ins that record the order.

#include "link/STimeout.h"
#include "params/WalkMode.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kelvix::app {

class ConnectionRole {
public:
    virtual ~ConnectionRole() = default;

    // Start-up: serial ports named on the command line join the scan (before the first connection).
    virtual void addSerialPorts(const QStringList& ports) = 0;
    // Applies the connection settings and starts the connection over.
    virtual void ChangeServiceCommunication() = 0;
    // One step of the selected interface's connection machine.
    virtual void USB_ComManagement() = 0;
    virtual void ETH_ComManagement() = 0;
    virtual void CommSetTimeout(link::STimeout profile) = 0;
    virtual void ResetTheDevice() = 0;
    // Shutdown.
    virtual void closeUsbDevice() = 0;
};

// The generic tool's requests; true means the request failed.
class GenericToolRole {
public:
    virtual ~GenericToolRole() = default;
    virtual bool Control_ReadParameter() = 0;
    virtual bool Control_SetAsFloatParameter() = 0;
    virtual bool Control_SetAsintParameter() = 0;
    virtual bool Control_SendReset() = 0;
    virtual bool Control_ReadLimit() = 0;
};

// One piece of work the cycle runs; the name is for traces and tests.
struct Procedure {
    QString name;
    std::function<void()> run;
};
using Procedures = std::vector<Procedure>;

// The work handed to the cycle as functions. An empty function or list is no work.
struct CycleProcedures {
    // Start-up: before the options are read, after the timers are prepared, last.
    std::function<void()> BootloaderPresetHexFile;
    std::function<void()> ChartInit;
    std::function<void()> PAR_LimitStoreInitialize;

    // The binding walk.
    std::function<void(params::WalkMode)> PAR_Config;
    // Asked by "Write Config" before the write is requested (a device in a rack).
    std::function<void()> AskIfDeviceAddressShouldBeChangedInRCKSituation;

    // While the service or the bootloader link is up, first.
    std::function<void()> BootloaderRun;
    // While the service link is up and service communication is on, after the configuration
    // read and write, in this order.
    Procedures service;
    // The generic tool's last request (the dump-file string); its result ends nothing.
    std::function<void()> Send_zopar_FileString;
    // While the service link is up, after the generic tool.
    Procedures serviceLinkEnd;
    // Every cycle, last, in this order.
    Procedures everyCycle;

    // The other two periodic timers.
    std::function<void()> GraphFunctions_Run;
    std::function<void()> CSV_SaveMonitorData_Run;
};

}  // namespace kelvix::app
