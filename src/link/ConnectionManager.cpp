/*
 * Drives the connection to the one device from the periodic communication timer: each call of
 * FTDI_ComManagement or ETH_ComManagement runs one step of a state machine, and the step often
 * sets the timer's next interval. The USB machine walks the bridges by index, opens each at the
 * initial speed, asks for the identification and then the version, and may switch the line to the
 * high speed. The Ethernet machine connects, empties the input, then runs the same identification
 * and version check. Both share the link state with Link, whose service flags keep the Connected
 * and UpdateOnly states or send them back to reconnecting. ChangeServiceCommunication applies the
 * connection settings from the window, and the rack check guards two parameter entries.
 */
#include "link/ConnectionManager.h"

#include "link/EthTransport.h"
#include "link/HexCodec.h"
#include "link/Link.h"
#include "link/UsbTransport.h"
#include "params/Payloads.h"

#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace kelvix::link {

namespace pl = params::payload;

// Ranges are inclusive, in hundredths of a version: 505 is Supported, 480 Updatable, 69 TooOld and
// 510 TooNew.
VersionClass classifyVersion(std::uint32_t v) {
    if (v >= 500 && v <= 509)
        return VersionClass::Supported;
    if (v >= 70 && v <= 499)
        return VersionClass::Updatable;
    return v < 70 ? VersionClass::TooOld : VersionClass::TooNew;
}

// The number is shown as v divided by 100 with two decimals; Supported has no message and yields
// an empty string.
QString versionMessage(VersionClass c, std::uint32_t v) {
    const QString version = QString::asprintf("%02.2f", Round(v / 100.0, 2));
    switch (c) {
    case VersionClass::Updatable:
        return QStringLiteral("The Device Firmware V %1 is too old. Please update the Device Firmware by using this "
                              "Software or use an older Service Software version!")
            .arg(version);
    case VersionClass::TooOld:
        return QStringLiteral("The Device Firmware V %1 is too old. Please use an older Service Software version!")
            .arg(version);
    case VersionClass::TooNew:
        return QStringLiteral("The Device Firmware V %1 is too new. Please use an newer Service Software version!")
            .arg(version);
    case VersionClass::Supported:
        break;
    }
    return {};
}

// state_ is the link's own state object, so flags set here are the ones Link and the transports
// read and clear.
ConnectionManager::ConnectionManager(ui::WindowModel& window, Link& link, ui::PeriodicTimer& timer_com, Hooks hooks)
    : window_(window), link_(link), state_(link.state()), timer_com_(timer_com), hooks_(std::move(hooks)) {}

void ConnectionManager::indicator(ui::Rgb c) {
    window_["panel_connect"].setBackColor(c);
}

void ConnectionManager::status(const QString& text) {
    window_["label_status"].setText(text);
}

void ConnectionManager::statusAndTrace(const QString& text) {
    status(text);
    if (link_.env().DebugMsg)
        link_.env().DebugMsg(text);
}

// The hook, when set, replaces the real sleep, so the short settling pauses cost nothing.
void ConnectionManager::sleep(int ms) {
    if (hooks_.sleep)
        hooks_.sleep(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

// ---------------------------------------------------------------------------------------------
// Connection settings

void ConnectionManager::ChangeServiceCommunication() {
    // The timer stays off until the new settings are applied, so no connection step runs in
    // between.
    timer_com_.disable();

    const QString addressText = window_["textBox_DeviceAddressForServiceCom"].text();
    bool addressRejected = false;
    // An empty entry leaves the address as it was and adds no message; "300" is clamped to 255 and
    // "-4" to 0.
    if (!addressText.isEmpty()) {
        bool ok = false;
        const qlonglong address = addressText.trimmed().toLongLong(&ok);
        if (ok)
            state_.ServiceSWAddress = static_cast<std::int32_t>(std::clamp<qlonglong>(address, 0, 255));
        else
            addressRejected = true;  // not a decimal number: the previous address stays
    }

    // ConETH still holds the previous interface here, so the communication error goes to the
    // transport that was in use before the new selection is read below.
    state_.dropLink();
    indicator(ui::colors::Red);

    if (state_.ConETH)
        link_.eth().ETH_CommError();
    else
        link_.usb().FTDI_CommError();

    // Interval of the first step that runs once the timer is enabled again.
    timer_com_.setInterval(500);

    const QString address = QString::number(state_.ServiceSWAddress);
    window_["label_DeviceAddressForServiceCom"].setText(address);
    const QString interface = window_["comboBox_ServiceSoftware_Connection"].selectedText();
    window_["label_ServiceSoftware_Connection"].setText(interface);
    // Any selection other than the exact text "Ethernet" means USB.
    state_.ConETH = interface == QLatin1String("Ethernet");
    const QString host = window_["textBox_Ethernet_IP"].text();
    window_["label_Ethernet_IP"].setText(host);

    // The arguments mirror the settings just applied: programName_, then " /IP" and the host for
    // Ethernet, then " /DevAddr" only for a non-zero address; address 0 adds nothing.
    QString arguments = programName_;
    if (state_.ConETH)
        arguments += QStringLiteral(" /IP ") + host;
    if (state_.ServiceSWAddress != 0)
        arguments += QStringLiteral(" /DevAddr ") + address;
    window_["textBox_ApplicationArguments"].setText(arguments);

    timer_com_.enable();
    QString text = state_.ConETH ? QStringLiteral("Connecting Ehernet: ...") : QStringLiteral("Scanning USB: ...");
    if (addressRejected)
        text += QStringLiteral("   Device address \"%1\" is not a number, address %2 kept").arg(addressText, address);
    status(text);
    if (hooks_.ChangeSoftwareTitle)
        hooks_.ChangeSoftwareTitle();
}

// ---------------------------------------------------------------------------------------------
// USB connection step
//
//   ScanStart --devices listed--> OpenDevice --opened--> Identify --right id--> CheckVersion
//      ^  |                          |                     |  |                    |
//      |  +--no driver/no device     +--not free--+        |  +--address mode--> AddressAssignment
//      |     (retry wait, stay)                   v        |  +--service off---> Connected
//      +-----------last index tried---------- NextDevice <-+--no answer/wrong id
//
//   CheckVersion: 500..509 -> Connected; 70..499 -> UpdateOnly; others stay;
//                 no answer or speed change failed -> OpenDevice after CommError
//   Connected:    flag cleared -> Identify (reset pending, same device) or OpenDevice (300 ms)
//   UpdateOnly:   bootloader flag cleared -> OpenDevice (500 ms)

void ConnectionManager::readSpeeds() {
    // Both speeds are read on every step; if either entry is not an unsigned number, both fall
    // back to 57600 and 1000000 together, so a valid entry is never paired with a default.
    bool okLo = false, okHi = false;
    const std::uint32_t lo = window_["textBox_InitialComSpeed"].text().toUInt(&okLo);
    const std::uint32_t hi = window_["textBox_HiComSpeed"].text().toUInt(&okHi);
    if (okLo && okHi) {
        initialSpeed_ = lo;
        highSpeed_ = hi;
    } else {
        initialSpeed_ = 57600;
        highSpeed_ = 1000000;
    }
}

void ConnectionManager::FTDI_ComManagement() {
    readSpeeds();
    UsbTransport& usb = link_.usb();

    switch (usbState_) {
    case ScanStart: {
        // The seed adds the service address to the time, so two instances started in the same
        // second with different addresses seed differently.
        std::srand(static_cast<unsigned>(std::time(nullptr)) + static_cast<unsigned>(state_.ServiceSWAddress));
        timer_com_.setInterval(link_.FTDI_GetRandomTimeToWaitForUSB());
        status(QStringLiteral("Scanning USB: ..."));
        const UsbTransport::DeviceCount devices = usb.deviceCount();
        const char* failure = nullptr;
        // The checks run in this order, so a missing driver is reported before a failed count, and
        // an empty list before a failed listing.
        if (devices.status == BridgeStatus::DriverUnavailable)
            failure = "Cannot open the FTDI driver. Please Install the driver or connect over ethernet.";
        else if (devices.status == BridgeStatus::Failed)
            failure = "Error while searching number of connected USB devices";
        else if (devices.count == 0)
            failure = "No compatible USB device connected";
        else if (!usb.listDevices())
            failure = "Error while searching devices";
        // On any failure the state stays ScanStart and the next scan waits the longer, non-random
        // time.
        if (failure) {
            indicator(ui::colors::Red);
            status(QString::fromLatin1(failure));
            timer_com_.setInterval(link_.FTDI_GetTimeToWaitForUSB());
            break;
        }
        // The count taken here bounds usbIndex_ until the next scan.
        usbCount_ = devices.count;
        usbIndex_ = 0;
        usbState_ = OpenDevice;
        break;
    }
    case NextDevice:
        timer_com_.setInterval(link_.FTDI_GetRandomTimeToWaitForUSB());
        usb.close();
        // With three devices and usbIndex_ 2, 2 + 1 < 3 fails, so the scan starts over from
        // ScanStart.
        if (usbIndex_ + 1 < usbCount_) {
            ++usbIndex_;
            usbState_ = OpenDevice;
        } else {
            indicator(ui::colors::Red);
            status(QStringLiteral("No compatible device free"));
            timer_com_.setInterval(link_.FTDI_GetTimeToWaitForUSB());
            usbState_ = ScanStart;
        }
        break;
    case OpenDevice:
        // Every open uses the initial speed, so a device left at the high speed is met again at
        // the speed it starts with.
        if (!usb.open(usbIndex_, initialSpeed_)) {
            statusAndTrace(QString::asprintf("Scanning USB: %d/%d Device not free", usbIndex_ + 1, usbCount_));
            usb.close();
            usbState_ = NextDevice;
            break;
        }
        usbState_ = Identify;
        // FTDI_Connected is set before identification, as soon as the port is open.
        state_.FTDI_Connected = true;
        link_.CommSetTimeout(STimeout::Short);
        break;
    case Identify:
        usbIdentify();
        break;
    case CheckVersion:
        usbCheckVersion();
        break;
    case Connected:
        // Nothing to do while both service flags hold; clearing either one ends the connected
        // phase.
        if (state_.gbServiceComOK && state_.gbBootloaderComOK)
            break;
        // After a pending reset the port stays open: the normal timeout and the initial baud rate
        // are restored and the same device is identified again.
        if (state_.RimoTCP_ResetIsPending) {
            link_.CommSetTimeout(STimeout::Normal);
            usb.setBaudRate(initialSpeed_);
            state_.FTDI_Connected = true;
            usbState_ = Identify;
        } else {
            // Otherwise the same index is reopened after 300 ms, without a new scan.
            timer_com_.setInterval(300);
            usbState_ = OpenDevice;
        }
        break;
    // In update-only mode only the bootloader flag keeps the state.
    case UpdateOnly:
        if (!state_.gbBootloaderComOK) {
            timer_com_.setInterval(500);
            usbState_ = OpenDevice;
        }
        break;
    // Nothing in this class leaves AddressAssignment; the hook runs on every step, and the status
    // text shown on entry asks for a restart.
    case AddressAssignment:
        if (hooks_.SetAddressFeature)
            hooks_.SetAddressFeature();
        break;
    }
}

// The address-assignment box takes priority over the disable-service box; both skip
// identification.
void ConnectionManager::usbIdentify() {
    if (window_["checkBox_Enable_SetAddress"].checked()) {
        usbState_ = AddressAssignment;
        indicator(ui::colors::Lime);
        status(QStringLiteral("Connected to FTDI: Service functions disabled! Restart Service SW to re Enable!"));
        link_.CommSetTimeout(STimeout::Normal);
    } else if (window_["checkBox_DisableSericeCom"].checked()) {
        usbState_ = Connected;
        // Setting both flags keeps the Connected state from reconnecting while service is
        // disabled.
        state_.gbServiceComOK = state_.gbBootloaderComOK = true;
        indicator(ui::colors::Lime);
        status(QStringLiteral("Connected: Service functions disabled!"));
        link_.CommSetTimeout(STimeout::Normal);
    } else {
        // Run before each query: it clears the received-frame flag and allows 6 tries only when a
        // reset is pending, 1 otherwise. It also clears the pending flag, so when the branch-id
        // query runs first, it alone gets the 6 tries and the identification gets 1.
        const auto attempts = [this] {
            link_.parser().USB_FrameReceived = false;
            link_.FTDI_NrOfTries = state_.RimoTCP_ResetIsPending ? 6 : 1;
            state_.RimoTCP_ResetIsPending = false;
        };
        if (state_.QueryDummyBranchId) {
            attempts();
            if (!link_.Service_Query(0, pl::BI()))
                window_["label_ComBranchId"].setText(QString::number(HexToUi(link_.answer(), 0)));
            else
                window_["label_ComBranchId"].setText(QStringLiteral("NoAnswer"));
            // The raw value is set to whatever text the label now shows, number or "NoAnswer".
            window_["label_ComBranchId"].setRaw(window_["label_ComBranchId"].text());
        }
        attempts();
        // Service_Query returns true on failure, as its use here and below shows.
        const bool failed = link_.Service_Query(0, pl::IF());
        const QString answer = QString::fromLatin1(link_.answer());
        const int index = static_cast<int>(usbIndex_ + 1), count = static_cast<int>(usbCount_);
        // No answer drops the link state as well; a wrong identification only moves on to the next
        // device.
        if (failed) {
            state_.dropLink();
            statusAndTrace(QString::asprintf("Scanning USB: %d/%d Current Device:  No Answer! (Device Address does "
                                             "not match or device is powered off)",
                                             index, count));
            usbState_ = NextDevice;
        } else if (!IsArrayEqual(20, link_.answer(), kFirmwareIdentification)) {
            statusAndTrace(QStringLiteral("Scanning USB: %1/%2 Current Device %3   Expected: %4")
                               .arg(index)
                               .arg(count)
                               .arg(answer, QString::fromLatin1(kFirmwareIdentification)));
            usbState_ = NextDevice;
        } else {
            statusAndTrace(QStringLiteral("Scanning USB: %1/%2 Current Device %3   OK").arg(index).arg(count).arg(answer));
            link_.parser().truncateAnswer(20);
            // A 10 ms interval makes the version check follow almost at once.
            timer_com_.setInterval(10);
            usbState_ = CheckVersion;
        }
    }
    // Every branch leaves the try count at 3 for later requests.
    link_.FTDI_NrOfTries = 3;
}

// The speed command is broadcast at the current speed, and the host's baud rate changes only after
// the device acknowledges it; on any failure the line stays at the initial speed.
bool ConnectionManager::switchToHighSpeed() {
    if (initialSpeed_ == highSpeed_)
        return true;
    if (link_.Service_Set(kBroadcastAddress, pl::CS(highSpeed_)) != kSetAcknowledged)
        return false;
    link_.usb().setBaudRate(highSpeed_);
    return true;
}

void ConnectionManager::usbCheckVersion() {
    // With RimoTCP_NoUSBDelay set the following steps run every 10 ms instead of 100 ms.
    timer_com_.setInterval(state_.RimoTCP_NoUSBDelay ? 10 : 100);
    link_.CommSetTimeout(STimeout::Normal);
    // A failed version query reports a communication error and reopens the same device at the
    // initial speed.
    if (link_.Service_Query(0, pl::VI())) {
        usbState_ = OpenDevice;
        link_.CommError();
        return;
    }
    // The version number is read at offset 0 of the answer and the build number at offset 4.
    const std::uint32_t v = HexToUi(link_.answer(), 0);
    const std::uint32_t build = HexToUi(link_.answer(), 4);
    // A version of 505 is shown as "5.05".
    const QString versionText = QString::number(v * 0.01, 'f', 2);
    window_["label_uc_Version"].setText(versionText);
    window_["label_uc_Version"].setRaw(versionText);
    window_["label_uc_BuildNumber"].setText(QString::number(build));
    window_["label_uc_BuildNumber"].setRaw(QString::number(build));

    const VersionClass c = classifyVersion(v);
    switch (c) {
    case VersionClass::Supported:
        if (!switchToHighSpeed()) {
            usbState_ = OpenDevice;
            link_.CommError();
            return;
        }
        usbState_ = Connected;
        startService();
        break;
    // An updatable firmware still gets the high speed, but only the bootloader flag is set, so the
    // service start is skipped.
    case VersionClass::Updatable:
        showUnsupportedVersion(c, v);
        state_.gbWrongVersionConnected = true;
        if (!switchToHighSpeed()) {
            usbState_ = OpenDevice;
            link_.CommError();
            return;
        }
        usbState_ = UpdateOnly;
        state_.gbBootloaderComOK = true;
        sleep(100);
        break;
    // TooOld and TooNew leave the state at CheckVersion, so the query and the message repeat on
    // each step.
    case VersionClass::TooOld:
    case VersionClass::TooNew:
        showUnsupportedVersion(c, v);
        state_.gbWrongVersionConnected = true;
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Ethernet connection step
//
//   Connect --started--> WaitForConnection --connected, stream emptied--> Identify
//     ^  ^                  |  (11 steps, then back to Connect)             |  |
//     |  +------------------+                                service off ---+  |   (wrong id: stay)
//     |                                                                right id v
//     +--- no answer (CommError) -------------------------------------- CheckVersion
//   CheckVersion: 500..509 -> Connected; 70..499 -> UpdateOnly; others stay
//   Connected / UpdateOnly: a flag cleared -> Connect (500 ms)

void ConnectionManager::ETH_ComManagement() {
    EthTransport& eth = link_.eth();
    switch (ethState_) {
    case EthConnect:
        // The error call comes first, so a previous connection is ended before a new one starts.
        eth.ETH_CommError();
        // The host comes from the label that ChangeServiceCommunication fills, so only applied
        // settings are used.
        if (!eth.startConnect(window_["label_Ethernet_IP"].text().toStdString(), ethPort_)) {
            status(QStringLiteral("Device DataLink Error"));
            break;
        }
        // With the countdown at 10 the wait lasts 11 unconnected steps: ten decrements to 0, then
        // the step that finds 0 goes back to EthConnect.
        ethCountdown_ = 10;
        ethState_ = EthWaitForConnection;
        break;
    case EthWaitForConnection:
        if (!eth.isConnected()) {
            if (ethCountdown_ == 0)
                ethState_ = EthConnect;
            else
                --ethCountdown_;
            break;
        }
        // Bytes waiting from before the connection are emptied so the identification answer is not
        // mixed with them.
        if (!eth.drainInput()) {
            status(QStringLiteral("Device DataLink Error"));
            ethState_ = EthConnect;
            break;
        }
        status(QStringLiteral("Device DataLink connected"));
        // The same connected flag as USB is set, so shared code sees an open link on either
        // interface.
        state_.FTDI_Connected = true;
        ethState_ = EthIdentify;
        link_.CommSetTimeout(STimeout::Normal);
        break;
    case EthIdentify:
        ethIdentify();
        break;
    case EthCheckVersion:
        ethCheckVersion();
        break;
    case EthConnected:
        // Clearing either service flag reconnects after 500 ms.
        if (!(state_.gbServiceComOK && state_.gbBootloaderComOK)) {
            timer_com_.setInterval(500);
            ethState_ = EthConnect;
        }
        break;
    case EthUpdateOnly:
        if (!state_.gbBootloaderComOK) {
            timer_com_.setInterval(500);
            ethState_ = EthConnect;
        }
        break;
    }
}

// Unlike USB there is no address-assignment mode and no try count, and a wrong identification does
// not move on.
void ConnectionManager::ethIdentify() {
    if (window_["checkBox_DisableSericeCom"].checked()) {
        ethState_ = EthConnected;
        state_.gbServiceComOK = state_.gbBootloaderComOK = true;
        indicator(ui::colors::Lime);
        status(QStringLiteral("Connected: Serice functions disabled!"));
        return;
    }
    link_.parser().USB_FrameReceived = false;
    // No answer ends the connection and starts over at EthConnect.
    if (link_.Service_Query(0, pl::IF())) {
        ethState_ = EthConnect;
        link_.CommError();
        return;
    }
    // A wrong identification leaves the state at EthIdentify with a black indicator, so the query
    // repeats each step.
    if (!IsArrayEqual(20, link_.answer(), kFirmwareIdentification)) {
        status(QStringLiteral("The Firmware Identification String is not correct! %1 | Expected: %2")
                   .arg(QString::fromLatin1(link_.answer()), QString::fromLatin1(kFirmwareIdentification)));
        indicator(ui::colors::Black);
        return;
    }
    link_.parser().truncateAnswer(20);
    timer_com_.setInterval(100);
    ethState_ = EthCheckVersion;
}

// Unlike USB there is no speed switch and no version labels; otherwise the same classes lead to
// the same outcomes.
void ConnectionManager::ethCheckVersion() {
    if (link_.Service_Query(0, pl::VI())) {
        ethState_ = EthConnect;
        link_.CommError();
        return;
    }
    const std::uint32_t v = HexToUi(link_.answer(), 0);
    const VersionClass c = classifyVersion(v);
    switch (c) {
    case VersionClass::Supported:
        ethState_ = EthConnected;
        startService();
        break;
    case VersionClass::Updatable:
        showUnsupportedVersion(c, v);
        ethState_ = EthUpdateOnly;
        state_.gbBootloaderComOK = true;
        break;
    case VersionClass::TooOld:
    case VersionClass::TooNew:
        showUnsupportedVersion(c, v);
        break;
    }
}

// ---------------------------------------------------------------------------------------------

void ConnectionManager::startService() {
    // The flags are set before the settling sleep and the service start, so the Connected state
    // already holds while the start runs.
    state_.gbServiceComOK = state_.gbBootloaderComOK = true;
    sleep(100);
    initialise_service();
}

// Orange marks a firmware that can still be updated; black marks one that cannot be used.
void ConnectionManager::showUnsupportedVersion(VersionClass c, std::uint32_t v) {
    status(versionMessage(c, v));
    indicator(c == VersionClass::Updatable ? ui::colors::Orange : ui::colors::Black);
}

// Each hook runs only when set, in this order.
void ConnectionManager::initialise_service() {
    indicator(ui::colors::Lime);
    status(QStringLiteral("Connected"));
    if (hooks_.ExpObjectRCurrent_Run)
        hooks_.ExpObjectRCurrent_Run();
    if (hooks_.ExpTempLoadDefault_FillDropdown)
        hooks_.ExpTempLoadDefault_FillDropdown();
    // Limits are walked before values are read.
    if (hooks_.PAR_Config) {
        hooks_.PAR_Config(params::WalkMode::Limits);
        hooks_.PAR_Config(params::WalkMode::Read);
    }
    if (hooks_.UpdateUniqueId)
        hooks_.UpdateUniqueId();
    window_["button_ExportConfig"].setEnabled(true);
    window_["button_create_zoparFile"].setEnabled(true);
    // Clearing the pending reset means a later loss of the flags reopens the device instead of
    // re-identifying it.
    state_.RimoTCP_ResetIsPending = false;
}

void ConnectionManager::AskIfDeviceAddressShouldBeChangedInRCKSituation() {
    // ok is false when the element is missing or its trimmed text is not an integer; the value is
    // then 0.
    const auto integerOf = [this](const char* name, bool& ok) -> qlonglong {
        const ui::Element* e = window_.find(name);
        ok = false;
        return e ? e->text().trimmed().toLongLong(&ok) : 0;
    };
    bool ok = false;
    const qlonglong rack = integerOf("label_PAR_RACK_OUTPUT_CH1", ok);
    // Rack entries that are 0 or unreadable end the check without touching either entry.
    if (!ok || rack == 0)
        return;  // not in a rack, or the rack terminal was never read

    // Entries are compared as integers; a current value that was never read counts as different.
    ui::Element* newAddress = window_.find("textBox_PAR_RS485_1_ADDRESS");
    // An empty entry means no change is staged, so no question is asked.
    if (newAddress && !newAddress->text().isEmpty()) {
        bool okNew = false, okOld = false;
        const qlonglong wanted = newAddress->text().trimmed().toLongLong(&okNew);
        const qlonglong current = integerOf("label_PAR_RS485_1_ADDRESS", okOld);
        // New "12" against a current "12" asks nothing; new "12" against an empty current label
        // asks.
        if (!okNew || !okOld || wanted != current) {
            const ui::DialogResult answer = window_.messageBox(
                QStringLiteral("Changing the 'Device Address' will result in an RCK-7400 communication error! "
                               "Rebooting the RCK-7400 will be required.\nPlease make sure that the new "
                               "\u2018Device Address\u2019 is only used once in this RCK-7400.\nDo you really want "
                               "to change the Device Address?"),
                QStringLiteral("Device Address Warning"), ui::Buttons::YesNo, ui::Icon::Warning);
            // Any answer but Yes empties the entry, withdrawing the change.
            if (answer != ui::DialogResult::Yes)
                newAddress->setText(QString());
        }
    }
    ui::Element* newBaud = window_.find("textBox_PAR_UART_BAUDRATE3");
    if (newBaud && !newBaud->text().isEmpty()) {
        bool okNew = false, okOld = false;
        const qlonglong wanted = newBaud->text().trimmed().toLongLong(&okNew);
        const qlonglong current = integerOf("label_PAR_UART_BAUDRATE3", okOld);
        // An unchanged baud rate is let through; any other value, or one that cannot be compared,
        // is refused.
        if (okNew && okOld && wanted == current)
            return;
        window_.messageBox(QStringLiteral("Changing the 'Base Baud Rate' on this interface will result in an "
                                          "RCK-7400 communication error! Changing is not allowed!."),
                           QStringLiteral("Base Baud Rate Error"), ui::Buttons::OK, ui::Icon::Error);
        // The refused entry is emptied after the error message.
        newBaud->setText(QString());
    }
}

}  // namespace kelvix::link
