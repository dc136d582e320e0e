#pragma once
// Finds, identifies and supervises the one device, and applies the connection settings.

#include "link/LinkState.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#include <functional>

namespace kelvix::link {

class ConnectionManager {
public:
    struct Hooks {
        std::function<void()> ChangeSoftwareTitle;
        std::function<void()> closeEthernet;  // ETH_CommError: closes the TCP client
        std::function<void()> closeUsb;       // FTDI_CommError: closes the USB device
    };

    ConnectionManager(ui::WindowModel& window, LinkState& link, ui::PeriodicTimer& timer_com, Hooks hooks);

    // The program's file name, shown in the line of application arguments.
    void setProgramName(const QString& name) { programName_ = name; }

    void ChangeServiceCommunication();

private:
    ui::WindowModel& window_;
    LinkState& link_;
    ui::PeriodicTimer& timer_com_;
    Hooks hooks_;
    QString programName_;
};

}  // namespace kelvix::link
