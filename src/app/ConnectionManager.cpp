/*
 * Implements the connection role mostly by delegation. Interface-specific steps go to
 * UsbConnection and EthConnection, while the timeout and shutdown go straight to the Link.
 * ChangeServiceCommunication re-reads ConnectionSettings, tears the current connection down and
 * restarts it. Both connection machines share one DeviceIdentification, which reports through the
 * status label and indicator and calls the service-start hooks taken from Hooks.
 */
#include "app/ConnectionManager.h"

#include "link/BridgeDriver.h"
#include "link/EthTransport.h"
#include "link/Link.h"
#include "link/UsbTransport.h"

#include <algorithm>

namespace kelvix::app {

ConnectionManager::ConnectionManager(ui::WindowModel& window, link::Link& link, const ConnectionSettings& settings,
                                     ui::PeriodicTimer& timer_com, Hooks hooks)
    : window_(window),
      link_(link),
      state_(link.state()),
      settings_(settings),
      timer_com_(timer_com),
      hooks_(std::move(hooks)),
      addressLabel_(window["label_DeviceAddressForServiceCom"]),
      interfaceLabel_(window["label_ServiceSoftware_Connection"]),
      hostLabel_(window["label_Ethernet_IP"]),
      applicationArguments_(window["textBox_ApplicationArguments"]),
      identification_(window, link,
                      {.PAR_Config = hooks_.PAR_Config,
                       .ExpObjectRCurrent_Run = hooks_.ExpObjectRCurrent_Run,
                       .ExpTempLoadDefault_FillDropdown = hooks_.ExpTempLoadDefault_FillDropdown,
                       .UpdateUniqueId = hooks_.UpdateUniqueId}),
      usb_(window, link, settings, timer_com, identification_, hooks_.SetAddressFeature, hooks_.FirmwareVersionRead),
      eth_(link, settings, timer_com, identification_)
{
}

void ConnectionManager::addSerialPorts(const QStringList& ports)
{
    // Each port is appended to the bridge driver's scan list as a std::string; an empty list adds
    // nothing.
    for (const QString& port : ports)
        link_.usb().driver().addPort(port.toStdString());
}

void ConnectionManager::CommSetTimeout(link::STimeout profile)
{
    link_.CommSetTimeout(profile);
}

void ConnectionManager::ResetTheDevice()
{
    // With no hook set, the reset does nothing.
    if (hooks_.ResetTheDevice)
        hooks_.ResetTheDevice();
}

void ConnectionManager::closeUsbDevice()
{
    link_.usb().closeAfterFailure();
}

// ---------------------------------------------------------------------------------------------
// Connection settings

void ConnectionManager::ChangeServiceCommunication()
{
    // The communication timer stays stopped for the whole reconfiguration, so no connection step
    // runs on half-updated state. It is enabled again just before the status is shown.
    timer_com_.disable();

    const QString addressText = settings_.addressText;
    bool addressRejected = false;
    if (!addressText.isEmpty()) {
        bool ok = false;
        // Clamped to 0..255: "300" becomes 255 and "-4" becomes 0. Text that is not a number, such
        // as "12a", keeps the previous address and adds a note to the status. Empty text changes
        // nothing and adds no note.
        const qlonglong address = addressText.trimmed().toLongLong(&ok);
        if (ok)
            state_.deviceAddress = static_cast<std::int32_t>(std::clamp<qlonglong>(address, 0, 255));
        else
            addressRejected = true;  // not a decimal number: the previous address stays
    }

    state_.dropLink();
    identification_.indicator(ui::colors::Red);

    // ethernetSelected still holds the previous choice here, so the old transport is the one
    // closed; the new choice is read further down.
    if (state_.ethernetSelected)
        link_.eth().close();
    else
        link_.usb().closeAfterFailure();

    timer_com_.setInterval(500);

    const QString address = QString::number(state_.deviceAddress);
    addressLabel_.setText(address);
    const QString interface = settings_.interfaceText;
    interfaceLabel_.setText(interface);
    state_.ethernetSelected = interface == QLatin1String("Ethernet");
    const QString host = settings_.hostText;
    eth_.setHost(host);
    hostLabel_.setText(host);

    // Rebuilds the equivalent command line. For example, Ethernet to HOST with address 5 gives
    // programName_ + " /IP HOST /DevAddr 5", while USB and address 0 add nothing.
    QString arguments = programName_;
    if (state_.ethernetSelected)
        arguments += QStringLiteral(" /IP ") + host;
    if (state_.deviceAddress != 0)
        arguments += QStringLiteral(" /DevAddr ") + address;
    applicationArguments_.setText(arguments);

    timer_com_.enable();
    QString text =
        state_.ethernetSelected ? QStringLiteral("Connecting Ehernet: ...") : QStringLiteral("Scanning USB: ...");
    if (addressRejected)
        text += QStringLiteral("   Device address \"%1\" is not a number, address %2 kept").arg(addressText, address);
    identification_.status(text);
    // Called with the host text even when USB is selected.
    if (hooks_.ChangeSoftwareTitle)
        hooks_.ChangeSoftwareTitle(host);
}

}  // namespace kelvix::app
