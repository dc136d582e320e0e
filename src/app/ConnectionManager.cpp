#include "app/ConnectionManager.h"

#include "link/EthTransport.h"
#include "link/HexCodec.h"
#include "link/Link.h"
#include "link/UsbTransport.h"
#include "params/AnswerDecoders.h"
#include "params/Payloads.h"

#include <algorithm>
#include <ctime>

namespace kelvix::app {

using link::BridgeStatus;
using link::EthTransport;
using link::STimeout;
using link::UsbTransport;

namespace pl = params::payload;

VersionClass classifyVersion(std::uint32_t v)
{
    if (v >= 500 && v <= 509)
        return VersionClass::Supported;
    if (v >= 70 && v <= 499)
        return VersionClass::Updatable;
    return v < 70 ? VersionClass::TooOld : VersionClass::TooNew;
}

QString versionMessage(VersionClass c, std::uint32_t v)
{
    const QString version = QString::asprintf("%02.2f", link::Round(v / 100.0, 2));
    switch (c) {
    case VersionClass::Updatable:
        return QStringLiteral(
                   "The Device Firmware V %1 is too old. Please update the Device Firmware by using this "
                   "Software or use an older Service Software version!")
            .arg(version);
    case VersionClass::TooOld:
        return QStringLiteral("The Device Firmware V %1 is too old. Please use an older Service Software version!")
            .arg(version);
    case VersionClass::TooNew:
        return QStringLiteral("The Device Firmware V %1 is too new. Please use an newer Service Software version!")
            .arg(version);
    case VersionClass::Supported: break;
    }
    return {};
}

ConnectionManager::ConnectionManager(ui::WindowModel& window, link::Link& link, const ConnectionSettings& settings,
                                     ui::PeriodicTimer& timer_com, Hooks hooks)
    : window_(window),
      link_(link),
      state_(link.state()),
      settings_(settings),
      timer_com_(timer_com),
      hooks_(std::move(hooks)),
      status_(window["label_status"]),
      indicator_(window["panel_connect"]),
      addressLabel_(window["label_DeviceAddressForServiceCom"]),
      interfaceLabel_(window["label_ServiceSoftware_Connection"]),
      hostLabel_(window["label_Ethernet_IP"]),
      applicationArguments_(window["textBox_ApplicationArguments"]),
      branchId_(window["label_ComBranchId"]),
      firmwareVersion_(window["label_uc_Version"]),
      buildNumber_(window["label_uc_BuildNumber"]),
      exportConfig_(window["button_ExportConfig"]),
      createDumpFile_(window["button_create_zoparFile"])
{
}

void ConnectionManager::indicator(ui::Rgb c)
{
    indicator_.setBackColor(c);
}

void ConnectionManager::status(const QString& text)
{
    status_.setText(text);
}

void ConnectionManager::statusAndTrace(const QString& text)
{
    status(text);
    link_.trace(text);
}

// ---------------------------------------------------------------------------------------------
// Identification, shared by both interfaces

ConnectionManager::Identification ConnectionManager::identify()
{
    link_.parser().USB_FrameReceived = false;
    const link::Answer answer = link_.Service_Query(params::payload::IF());
    if (!answer)
        return {Identification::Outcome::NoAnswer, {}};
    if (!params::answer::identityEquals(*answer, kFirmwareIdentification))
        return {Identification::Outcome::WrongIdentity, QString::fromLatin1(*answer)};
    // The status shows the whole answer; the answer buffer keeps only the identity.
    Identification id{Identification::Outcome::Identified, QString::fromLatin1(*answer)};
    link_.parser().truncateAnswer(20);
    return id;
}

std::optional<params::answer::FirmwareVersion> ConnectionManager::readVersion()
{
    const link::Answer answer = link_.Service_Query(params::payload::VI());
    if (!answer)
        return std::nullopt;
    return params::answer::firmwareVersion(*answer);
}

// ---------------------------------------------------------------------------------------------
// Connection settings

void ConnectionManager::ChangeServiceCommunication()
{
    timer_com_.disable();

    const QString addressText = settings_.addressText;
    bool addressRejected = false;
    if (!addressText.isEmpty()) {
        bool ok = false;
        const qlonglong address = addressText.trimmed().toLongLong(&ok);
        if (ok)
            state_.deviceAddress = static_cast<std::int32_t>(std::clamp<qlonglong>(address, 0, 255));
        else
            addressRejected = true;  // not a decimal number: the previous address stays
    }

    state_.dropLink();
    indicator(ui::colors::Red);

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
    appliedHost_ = settings_.hostText;
    hostLabel_.setText(appliedHost_);

    QString arguments = programName_;
    if (state_.ethernetSelected)
        arguments += QStringLiteral(" /IP ") + appliedHost_;
    if (state_.deviceAddress != 0)
        arguments += QStringLiteral(" /DevAddr ") + address;
    applicationArguments_.setText(arguments);

    timer_com_.enable();
    QString text =
        state_.ethernetSelected ? QStringLiteral("Connecting Ehernet: ...") : QStringLiteral("Scanning USB: ...");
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

void ConnectionManager::readSpeeds()
{
    bool okLo = false, okHi = false;
    const std::uint32_t lo = settings_.initialSpeedText.toUInt(&okLo);
    const std::uint32_t hi = settings_.highSpeedText.toUInt(&okHi);
    if (okLo && okHi) {
        initialSpeed_ = lo;
        highSpeed_ = hi;
    } else {
        initialSpeed_ = 57600;
        highSpeed_ = 1000000;
    }
}

void ConnectionManager::USB_ComManagement()
{
    readSpeeds();
    UsbTransport& usb = link_.usb();

    switch (usbState_) {
    case ScanStart: {
        link_.seedScanWaits(static_cast<std::uint32_t>(std::time(nullptr)) +
                            static_cast<std::uint32_t>(state_.deviceAddress));
        timer_com_.setInterval(link_.randomScanWaitMs());
        status(QStringLiteral("Scanning USB: ..."));
        const UsbTransport::DeviceCount devices = usb.deviceCount();
        const char* failure = nullptr;
        if (devices.status == BridgeStatus::DriverUnavailable)
            failure = "Cannot open the FTDI driver. Please Install the driver or connect over ethernet.";
        else if (devices.status == BridgeStatus::Failed)
            failure = "Error while searching number of connected USB devices";
        else if (devices.count == 0)
            failure = "No compatible USB device connected";
        else if (!usb.listDevices())
            failure = "Error while searching devices";
        if (failure) {
            indicator(ui::colors::Red);
            status(QString::fromLatin1(failure));
            timer_com_.setInterval(link_.retryWaitMs());
            break;
        }
        usbCount_ = devices.count;
        usbIndex_ = 0;
        usbState_ = OpenDevice;
        break;
    }
    case NextDevice:
        timer_com_.setInterval(link_.randomScanWaitMs());
        usb.close();
        if (usbIndex_ + 1 < usbCount_) {
            ++usbIndex_;
            usbState_ = OpenDevice;
        } else {
            indicator(ui::colors::Red);
            status(QStringLiteral("No compatible device free"));
            timer_com_.setInterval(link_.retryWaitMs());
            usbState_ = ScanStart;
        }
        break;
    case OpenDevice:
        if (!usb.open(usbIndex_, initialSpeed_)) {
            statusAndTrace(QString::asprintf("Scanning USB: %d/%d Device not free", usbIndex_ + 1, usbCount_));
            usb.close();
            usbState_ = NextDevice;
            break;
        }
        usbState_ = Identify;
        state_.linkOpen = true;
        link_.CommSetTimeout(STimeout::Short);
        break;
    case Identify: usbIdentify(); break;
    case CheckVersion: usbCheckVersion(); break;
    case Connected:
        if (state_.serviceComOk && state_.bootloaderComOk)
            break;
        if (state_.resetPending) {
            link_.CommSetTimeout(STimeout::Normal);
            usb.setBaudRate(initialSpeed_);
            state_.linkOpen = true;
            usbState_ = Identify;
        } else {
            timer_com_.setInterval(300);
            usbState_ = OpenDevice;
        }
        break;
    case UpdateOnly:
        if (!state_.bootloaderComOk) {
            timer_com_.setInterval(500);
            usbState_ = OpenDevice;
        }
        break;
    case AddressAssignment:
        if (hooks_.SetAddressFeature)
            hooks_.SetAddressFeature();
        break;
    }
}

void ConnectionManager::usbIdentify()
{
    if (settings_.addressAssignment) {
        usbState_ = AddressAssignment;
        indicator(ui::colors::Lime);
        status(QStringLiteral("Connected to FTDI: Service functions disabled! Restart Service SW to re Enable!"));
        link_.CommSetTimeout(STimeout::Normal);
    } else if (settings_.serviceComDisabled) {
        usbState_ = Connected;
        state_.serviceComOk = state_.bootloaderComOk = true;
        indicator(ui::colors::Lime);
        status(QStringLiteral("Connected: Service functions disabled!"));
        link_.CommSetTimeout(STimeout::Normal);
    } else {
        // Right after a reset the device needs longer to answer: six attempts instead of one.
        const auto attempts = [this] {
            link_.parser().USB_FrameReceived = false;
            link_.usb().attempts = state_.resetPending ? 6 : 1;
            state_.resetPending = false;
        };
        if (state_.queryBranchId) {
            attempts();
            const link::Answer branch = link_.Service_Query(params::payload::BI());
            branchId_.setText(branch ? QString::number(link::HexToUi(*branch, 0)) : QStringLiteral("NoAnswer"));
            branchId_.setRaw(branchId_.text());
        }
        attempts();
        const Identification id = identify();
        const int index = static_cast<int>(usbIndex_ + 1), count = static_cast<int>(usbCount_);
        switch (id.outcome) {
        case Identification::Outcome::NoAnswer:
            state_.dropLink();
            statusAndTrace(
                QString::asprintf("Scanning USB: %d/%d Current Device:  No Answer! (Device Address does "
                                  "not match or device is powered off)",
                                  index, count));
            usbState_ = NextDevice;
            break;
        case Identification::Outcome::WrongIdentity:
            statusAndTrace(QStringLiteral("Scanning USB: %1/%2 Current Device %3   Expected: %4")
                               .arg(index)
                               .arg(count)
                               .arg(id.answer, QString::fromLatin1(kFirmwareIdentification)));
            usbState_ = NextDevice;
            break;
        case Identification::Outcome::Identified:
            statusAndTrace(
                QStringLiteral("Scanning USB: %1/%2 Current Device %3   OK").arg(index).arg(count).arg(id.answer));
            timer_com_.setInterval(10);
            usbState_ = CheckVersion;
            break;
        }
    }
    link_.usb().attempts = 3;
}

bool ConnectionManager::switchToHighSpeed()
{
    if (initialSpeed_ == highSpeed_)
        return true;
    if (link_.Service_Set(link::kBroadcastAddress, pl::CS(highSpeed_)) != link::SetResult::Acknowledged)
        return false;
    link_.usb().setBaudRate(highSpeed_);
    return true;
}

void ConnectionManager::usbCheckVersion()
{
    timer_com_.setInterval(state_.noScanDelay ? 10 : 100);
    link_.CommSetTimeout(STimeout::Normal);
    const std::optional<params::answer::FirmwareVersion> firmware = readVersion();
    if (!firmware) {
        usbState_ = OpenDevice;
        link_.CommError();
        return;
    }
    const std::uint32_t v = firmware->version;
    const QString versionText = QString::number(v * 0.01, 'f', 2);
    firmwareVersion_.setText(versionText);
    firmwareVersion_.setRaw(versionText);
    buildNumber_.setText(QString::number(firmware->build));
    buildNumber_.setRaw(QString::number(firmware->build));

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
    case VersionClass::Updatable:
        showUnsupportedVersion(c, v);
        state_.wrongVersionConnected = true;
        if (!switchToHighSpeed()) {
            usbState_ = OpenDevice;
            link_.CommError();
            return;
        }
        usbState_ = UpdateOnly;
        state_.bootloaderComOk = true;
        link_.sleep(100);
        break;
    case VersionClass::TooOld:
    case VersionClass::TooNew:
        showUnsupportedVersion(c, v);
        state_.wrongVersionConnected = true;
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

void ConnectionManager::ETH_ComManagement()
{
    EthTransport& eth = link_.eth();
    switch (ethState_) {
    case EthConnect:
        eth.close();
        if (!eth.startConnect(appliedHost_.toStdString(), ethPort_)) {
            status(QStringLiteral("Device DataLink Error"));
            break;
        }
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
        if (!eth.drainInput()) {
            status(QStringLiteral("Device DataLink Error"));
            ethState_ = EthConnect;
            break;
        }
        status(QStringLiteral("Device DataLink connected"));
        state_.linkOpen = true;
        ethState_ = EthIdentify;
        link_.CommSetTimeout(STimeout::Normal);
        break;
    case EthIdentify: ethIdentify(); break;
    case EthCheckVersion: ethCheckVersion(); break;
    case EthConnected:
        if (!(state_.serviceComOk && state_.bootloaderComOk)) {
            timer_com_.setInterval(500);
            ethState_ = EthConnect;
        }
        break;
    case EthUpdateOnly:
        if (!state_.bootloaderComOk) {
            timer_com_.setInterval(500);
            ethState_ = EthConnect;
        }
        break;
    }
}

void ConnectionManager::ethIdentify()
{
    if (settings_.serviceComDisabled) {
        ethState_ = EthConnected;
        state_.serviceComOk = state_.bootloaderComOk = true;
        indicator(ui::colors::Lime);
        status(QStringLiteral("Connected: Serice functions disabled!"));
        return;
    }
    const Identification id = identify();
    switch (id.outcome) {
    case Identification::Outcome::NoAnswer:
        ethState_ = EthConnect;
        link_.CommError();
        break;
    case Identification::Outcome::WrongIdentity:
        status(QStringLiteral("The Firmware Identification String is not correct! %1 | Expected: %2")
                   .arg(id.answer, QString::fromLatin1(kFirmwareIdentification)));
        indicator(ui::colors::Black);
        break;
    case Identification::Outcome::Identified:
        timer_com_.setInterval(100);
        ethState_ = EthCheckVersion;
        break;
    }
}

void ConnectionManager::ethCheckVersion()
{
    const std::optional<params::answer::FirmwareVersion> firmware = readVersion();
    if (!firmware) {
        ethState_ = EthConnect;
        link_.CommError();
        return;
    }
    const std::uint32_t v = firmware->version;
    const VersionClass c = classifyVersion(v);
    switch (c) {
    case VersionClass::Supported:
        ethState_ = EthConnected;
        startService();
        break;
    case VersionClass::Updatable:
        showUnsupportedVersion(c, v);
        ethState_ = EthUpdateOnly;
        state_.bootloaderComOk = true;
        break;
    case VersionClass::TooOld:
    case VersionClass::TooNew: showUnsupportedVersion(c, v); break;
    }
}

// ---------------------------------------------------------------------------------------------

void ConnectionManager::startService()
{
    state_.serviceComOk = state_.bootloaderComOk = true;
    link_.sleep(100);
    initialise_service();
}

void ConnectionManager::showUnsupportedVersion(VersionClass c, std::uint32_t v)
{
    status(versionMessage(c, v));
    indicator(c == VersionClass::Updatable ? ui::colors::Orange : ui::colors::Black);
}

void ConnectionManager::initialise_service()
{
    indicator(ui::colors::Lime);
    status(QStringLiteral("Connected"));
    if (hooks_.ExpObjectRCurrent_Run)
        hooks_.ExpObjectRCurrent_Run();
    if (hooks_.ExpTempLoadDefault_FillDropdown)
        hooks_.ExpTempLoadDefault_FillDropdown();
    if (hooks_.PAR_Config) {
        hooks_.PAR_Config(params::WalkMode::Limits);
        hooks_.PAR_Config(params::WalkMode::Read);
    }
    if (hooks_.UpdateUniqueId)
        hooks_.UpdateUniqueId();
    exportConfig_.setEnabled(true);
    createDumpFile_.setEnabled(true);
    state_.resetPending = false;
    state_.resetAwaitingService = false;
}

void ConnectionManager::AskIfDeviceAddressShouldBeChangedInRCKSituation()
{
    const auto integerOf = [this](const char* name, bool& ok) -> qlonglong {
        const ui::Element* e = window_.find(name);
        ok = false;
        return e ? e->text().trimmed().toLongLong(&ok) : 0;
    };
    bool ok = false;
    const qlonglong rack = integerOf("label_PAR_RACK_OUTPUT_CH1", ok);
    if (!ok || rack == 0)
        return;  // not in a rack, or the rack terminal was never read

    // Entries are compared as integers; a current value that was never read counts as different.
    ui::Element* newAddress = window_.find("textBox_PAR_RS485_1_ADDRESS");
    if (newAddress && !newAddress->text().isEmpty()) {
        bool okNew = false, okOld = false;
        const qlonglong wanted = newAddress->text().trimmed().toLongLong(&okNew);
        const qlonglong current = integerOf("label_PAR_RS485_1_ADDRESS", okOld);
        if (!okNew || !okOld || wanted != current) {
            const ui::DialogResult answer = window_.messageBox(
                QStringLiteral("Changing the 'Device Address' will result in an RCK-7400 communication error! "
                               "Rebooting the RCK-7400 will be required.\nPlease make sure that the new "
                               "\u2018Device Address\u2019 is only used once in this RCK-7400.\nDo you really want "
                               "to change the Device Address?"),
                QStringLiteral("Device Address Warning"), ui::Buttons::YesNo, ui::Icon::Warning);
            if (answer != ui::DialogResult::Yes)
                newAddress->setText(QString());
        }
    }
    ui::Element* newBaud = window_.find("textBox_PAR_UART_BAUDRATE3");
    if (newBaud && !newBaud->text().isEmpty()) {
        bool okNew = false, okOld = false;
        const qlonglong wanted = newBaud->text().trimmed().toLongLong(&okNew);
        const qlonglong current = integerOf("label_PAR_UART_BAUDRATE3", okOld);
        if (okNew && okOld && wanted == current)
            return;
        window_.messageBox(QStringLiteral("Changing the 'Base Baud Rate' on this interface will result in an "
                                          "RCK-7400 communication error! Changing is not allowed!."),
                           QStringLiteral("Base Baud Rate Error"), ui::Buttons::OK, ui::Icon::Error);
        newBaud->setText(QString());
    }
}

}  // namespace kelvix::app
