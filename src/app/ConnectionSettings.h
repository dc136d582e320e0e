#pragma once
// The connection settings as the user (or the command line, or a remote command) typed them:
// device address, interface, host, line speeds and the two service switches. Kept current
// from every change of their window elements, whoever made it, so the connection steps read
// plain values instead of the window.

#include "link/LinkState.h"
#include "ui/model/WindowModel.h"

#include <QString>

namespace kelvix::app {

class ConnectionSettings {
public:
    // The window must hold the connection elements (buildMainWindow). The switch that turns
    // the service communication off is mirrored into the link state, which routes by it.
    ConnectionSettings(ui::WindowModel& window, link::LinkState& link);
    ~ConnectionSettings();
    ConnectionSettings(const ConnectionSettings&) = delete;
    ConnectionSettings& operator=(const ConnectionSettings&) = delete;

    QString addressText;              // textBox_DeviceAddressForServiceCom
    QString interfaceText;            // comboBox_ServiceSoftware_Connection: "USB" or "Ethernet"
    QString hostText;                 // textBox_Ethernet_IP
    QString initialSpeedText;         // textBox_InitialComSpeed
    QString highSpeedText;            // textBox_HiComSpeed
    bool serviceComDisabled = false;  // checkBox_DisableSericeCom
    bool addressAssignment = false;   // checkBox_Enable_SetAddress

private:
    void read();

    ui::WindowModel& window_;
    link::LinkState& link_;
    const ui::Element& address_;
    const ui::Element& interface_;
    const ui::Element& host_;
    const ui::Element& initialSpeed_;
    const ui::Element& highSpeed_;
    const ui::Element& serviceComDisabled_;
    const ui::Element& addressAssignment_;
    int subscription_ = 0;
};

}  // namespace kelvix::app
