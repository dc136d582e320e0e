#include "link/ConnectionManager.h"

#include <algorithm>

namespace kelvix::link {

ConnectionManager::ConnectionManager(ui::WindowModel& window, LinkState& link, ui::PeriodicTimer& timer_com,
                                     Hooks hooks)
    : window_(window), link_(link), timer_com_(timer_com), hooks_(std::move(hooks)) {}

void ConnectionManager::ChangeServiceCommunication() {
    timer_com_.disable();

    const QString addressText = window_["textBox_DeviceAddressForServiceCom"].text();
    bool addressRejected = false;
    if (!addressText.isEmpty()) {
        bool ok = false;
        const qlonglong address = addressText.trimmed().toLongLong(&ok);
        if (ok)
            link_.ServiceSWAddress = static_cast<std::int32_t>(std::clamp<qlonglong>(address, 0, 255));
        else
            addressRejected = true;  // not a decimal number: the previous address stays
    }

    link_.dropLink();
    window_["panel_connect"].setBackColor(ui::colors::Red);

    if (link_.ConETH) {
        if (hooks_.closeEthernet)
            hooks_.closeEthernet();
    } else if (hooks_.closeUsb) {
        hooks_.closeUsb();
    }

    timer_com_.setInterval(500);

    const QString address = QString::number(link_.ServiceSWAddress);
    window_["label_DeviceAddressForServiceCom"].setText(address);
    const QString interface = window_["comboBox_ServiceSoftware_Connection"].selectedText();
    window_["label_ServiceSoftware_Connection"].setText(interface);
    link_.ConETH = interface == QLatin1String("Ethernet");
    const QString host = window_["textBox_Ethernet_IP"].text();
    window_["label_Ethernet_IP"].setText(host);

    QString arguments = programName_;
    if (link_.ConETH)
        arguments += QStringLiteral(" /IP ") + host;
    if (link_.ServiceSWAddress != 0)
        arguments += QStringLiteral(" /DevAddr ") + address;
    window_["textBox_ApplicationArguments"].setText(arguments);

    timer_com_.enable();
    QString status = link_.ConETH ? QStringLiteral("Connecting Ehernet: ...") : QStringLiteral("Scanning USB: ...");
    if (addressRejected)
        status += QStringLiteral("   Device address \"%1\" is not a number, address %2 kept").arg(addressText, address);
    window_["label_status"].setText(status);
    if (hooks_.ChangeSoftwareTitle)
        hooks_.ChangeSoftwareTitle();
}

}  // namespace kelvix::link
