#pragma once
// The connection as the main cycle drives it: applies the connection settings, owns the USB and
// the Ethernet connection machines (UsbConnection, EthConnection) and the identification step
// both share (DeviceIdentification), and serves the link's timeout profile, the device reset,
// the serial ports to scan and the shutdown.

#include "app/ConnectionSettings.h"
#include "app/CycleSteps.h"
#include "app/DeviceIdentification.h"
#include "app/EthConnection.h"
#include "app/UsbConnection.h"
#include "link/LinkState.h"
#include "params/WalkMode.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kelvix::link {
class Link;
}

namespace kelvix::app {

class ConnectionManager final : public ConnectionRole {
public:
    // What the settings, the service start and the special modes call in other components.
    struct Hooks {
        std::function<void(const QString& host)> ChangeSoftwareTitle;
        std::function<void(params::WalkMode)> PAR_Config;
        std::function<void()> ExpObjectRCurrent_Run;
        std::function<void()> ExpTempLoadDefault_FillDropdown;
        std::function<void()> UpdateUniqueId;
        std::function<void()> SetAddressFeature;
        std::function<void()> ResetTheDevice;
        // The firmware version (hundredths) and build number the USB identification read.
        std::function<void(std::uint32_t versionHundredths, std::uint32_t build)> FirmwareVersionRead;
    };

    // The window must hold the main window's elements (buildMainWindow).
    ConnectionManager(ui::WindowModel& window, link::Link& link, const ConnectionSettings& settings,
                      ui::PeriodicTimer& timer_com, Hooks hooks);

    void setProgramName(const QString& name) { programName_ = name; }
    void setEthernetPort(std::uint16_t port) { eth_.setPort(port); }  // the device port; tests use a free one

    // The connection role.
    void addSerialPorts(const QStringList& ports) override;
    void ChangeServiceCommunication() override;
    void USB_ComManagement() override { usb_.USB_ComManagement(); }
    void ETH_ComManagement() override { eth_.ETH_ComManagement(); }
    void CommSetTimeout(link::STimeout profile) override;
    void ResetTheDevice() override;
    void closeUsbDevice() override;

    const UsbConnection& usb() const { return usb_; }
    const EthConnection& eth() const { return eth_; }

private:
    ui::WindowModel& window_;
    link::Link& link_;
    link::LinkState& state_;
    const ConnectionSettings& settings_;
    ui::PeriodicTimer& timer_com_;
    Hooks hooks_;
    QString programName_;

    ui::Element& addressLabel_;
    ui::Element& interfaceLabel_;
    ui::Element& hostLabel_;
    ui::Element& applicationArguments_;

    DeviceIdentification identification_;
    UsbConnection usb_;
    EthConnection eth_;
};

}  // namespace kelvix::app
