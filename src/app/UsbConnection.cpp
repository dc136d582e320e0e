/*
 * Runs the USB connection machine one step per call of USB_ComManagement. The pace of calls comes
 * from timer_com_, whose interval the steps keep resetting. Progress is held in state_, count_ and
 * index_ and in the link's shared LinkState flags. The Connected and UpdateOnly states leave only
 * when they find those flags cleared. Identify queries the device through DeviceIdentification,
 * and CheckVersion reads and classifies the firmware version. A supported or updatable version
 * first moves the line to the high speed.
 */
#include "app/UsbConnection.h"

#include "link/HexCodec.h"
#include "link/Link.h"
#include "link/UsbTransport.h"
#include "params/Payloads.h"

#include <ctime>

namespace kelvix::app {

using link::BridgeStatus;
using link::STimeout;
using link::UsbTransport;
using Outcome = DeviceIdentification::Identification::Outcome;

// label_ComBranchId is looked up once and kept as a reference, so it must exist in the window.
// linkState_ binds to the link's own state object.
UsbConnection::UsbConnection(ui::WindowModel& window, link::Link& link, const ConnectionSettings& settings,
                             ui::PeriodicTimer& timer_com, DeviceIdentification& identification,
                             std::function<void()> addressAssignmentStep, VersionRead versionRead)
    : link_(link),
      linkState_(link.state()),
      settings_(settings),
      timer_com_(timer_com),
      identification_(identification),
      addressAssignmentStep_(std::move(addressAssignmentStep)),
      branchId_(window["label_ComBranchId"]),
      versionRead_(std::move(versionRead))
{
}

void UsbConnection::readSpeeds()
{
    // If either text fails to parse, both speeds fall back to 57600 and 1000000. A valid high
    // speed is therefore ignored when the initial one is invalid.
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

void UsbConnection::USB_ComManagement()
{
    // The speeds are reread on every step, so a change in the settings applies at the next open or
    // speed switch.
    readSpeeds();
    UsbTransport& usb = link_.usb();

    switch (state_) {
    case State::ScanStart: {
        // Seeds with the current time plus the device address. Two programs started in the same
        // second but set to different addresses therefore draw different scan waits.
        link_.seedScanWaits(static_cast<std::uint32_t>(std::time(nullptr)) +
                            static_cast<std::uint32_t>(linkState_.deviceAddress));
        timer_com_.setInterval(link_.randomScanWaitMs());
        identification_.status(QStringLiteral("Scanning USB: ..."));
        const UsbTransport::DeviceCount devices = usb.deviceCount();
        const char* failure = nullptr;
        // The checks run in order: driver, count query, zero devices, then the device list.
        if (devices.status == BridgeStatus::DriverUnavailable)
            failure = "Cannot open the FTDI driver. Please Install the driver or connect over ethernet.";
        else if (devices.status == BridgeStatus::Failed)
            failure = "Error while searching number of connected USB devices";
        else if (devices.count == 0)
            failure = "No compatible USB device connected";
        else if (!usb.listDevices())
            failure = "Error while searching devices";
        // Any failure leaves state_ at ScanStart, so the whole scan repeats after the retry wait.
        if (failure) {
            identification_.indicator(ui::colors::Red);
            identification_.status(QString::fromLatin1(failure));
            timer_com_.setInterval(link_.retryWaitMs());
            break;
        }
        // Bridges are indexed from 0 to count_ - 1.
        count_ = devices.count;
        index_ = 0;
        state_ = State::OpenDevice;
        break;
    }
    case State::NextDevice:
        timer_com_.setInterval(link_.randomScanWaitMs());
        usb.close();
        // With count_ 3, index 1 advances to 2 and opens it. At index 2 the scan restarts from
        // ScanStart.
        if (index_ + 1 < count_) {
            ++index_;
            state_ = State::OpenDevice;
        } else {
            identification_.indicator(ui::colors::Red);
            identification_.status(QStringLiteral("No compatible device free"));
            timer_com_.setInterval(link_.retryWaitMs());
            state_ = State::ScanStart;
        }
        break;
    case State::OpenDevice:
        // Every open starts at the initial speed; the high speed is only set after the version
        // check.
        if (!usb.open(index_, initialSpeed_)) {
            identification_.statusAndTrace(
                QString::asprintf("Scanning USB: %d/%d Device not free", index_ + 1, count_));
            usb.close();
            state_ = State::NextDevice;
            break;
        }
        state_ = State::Identify;
        linkState_.linkOpen = true;
        // The short timeout keeps identification of a silent bridge quick.
        link_.CommSetTimeout(STimeout::Short);
        break;
    case State::Identify: identify(); break;
    case State::CheckVersion: checkVersion(); break;
    case State::Connected:
        // While both flags hold, this state does nothing.
        if (linkState_.serviceComOk && linkState_.bootloaderComOk)
            break;
        // After a reset the same device is reidentified at the initial speed instead of being
        // reopened.
        if (linkState_.resetPending) {
            link_.CommSetTimeout(STimeout::Normal);
            usb.setBaudRate(initialSpeed_);
            linkState_.linkOpen = true;
            state_ = State::Identify;
        } else {
            timer_com_.setInterval(300);
            state_ = State::OpenDevice;
        }
        break;
    case State::UpdateOnly:
        if (!linkState_.bootloaderComOk) {
            timer_com_.setInterval(500);
            state_ = State::OpenDevice;
        }
        break;
    case State::AddressAssignment:
        // The step may be empty, in which case the state simply idles.
        if (addressAssignmentStep_)
            addressAssignmentStep_();
        break;
    }
}

void UsbConnection::identify()
{
    // Address assignment takes precedence over the disabled-service mode. Neither of them queries
    // the device.
    if (settings_.addressAssignment) {
        state_ = State::AddressAssignment;
        identification_.indicator(ui::colors::Lime);
        identification_.status(
            QStringLiteral("Connected to FTDI: Service functions disabled! Restart Service SW to re Enable!"));
        link_.CommSetTimeout(STimeout::Normal);
    } else if (settings_.serviceComDisabled) {
        state_ = State::Connected;
        // Both flags are set, so the Connected state idles from then on.
        linkState_.serviceComOk = linkState_.bootloaderComOk = true;
        identification_.indicator(ui::colors::Lime);
        identification_.status(QStringLiteral("Connected: Service functions disabled!"));
        link_.CommSetTimeout(STimeout::Normal);
    } else {
        // Right after a reset the device needs longer to answer: six attempts instead of one.
        const auto attempts = [this] {
            link_.parser().answerReceived = false;
            link_.usb().attempts = linkState_.resetPending ? 6 : 1;
            linkState_.resetPending = false;
        };
        if (linkState_.queryBranchId) {
            attempts();
            const link::Answer branch = link_.Service_Query(params::payload::BI());
            // A missing answer is shown as "NoAnswer". Otherwise the answer is converted with
            // HexToUi and shown in decimal, both as the text and as the raw value.
            branchIdText_ = branch ? QString::number(link::HexToUi(*branch, 0)) : QStringLiteral("NoAnswer");
            branchId_.setText(branchIdText_);
            branchId_.setRaw(branchIdText_);
        }
        attempts();
        const DeviceIdentification::Identification id = identification_.identify();
        // The index is shown one-based, so the first of three bridges reads 1/3.
        const int index = static_cast<int>(index_ + 1), count = static_cast<int>(count_);
        switch (id.outcome) {
        case Outcome::NoAnswer:
            // Only a missing answer drops the link; a wrong identity moves on without it.
            linkState_.dropLink();
            identification_.statusAndTrace(
                QString::asprintf("Scanning USB: %d/%d Current Device:  No Answer! (Device Address does "
                                  "not match or device is powered off)",
                                  index, count));
            state_ = State::NextDevice;
            break;
        case Outcome::WrongIdentity:
            identification_.statusAndTrace(QStringLiteral("Scanning USB: %1/%2 Current Device %3   Expected: %4")
                                               .arg(index)
                                               .arg(count)
                                               .arg(id.answer, QString::fromLatin1(kFirmwareIdentification)));
            state_ = State::NextDevice;
            break;
        case Outcome::Identified:
            identification_.statusAndTrace(
                QStringLiteral("Scanning USB: %1/%2 Current Device %3   OK").arg(index).arg(count).arg(id.answer));
            // The version check follows after 10 ms.
            timer_com_.setInterval(10);
            state_ = State::CheckVersion;
            break;
        }
    }
    // Whatever branch ran, later traffic goes back to three attempts.
    link_.usb().attempts = 3;
}

bool UsbConnection::switchToHighSpeed()
{
    // Equal speeds need no change. Otherwise the speed command goes to the broadcast address, and
    // the local baud rate changes only after it is acknowledged.
    if (initialSpeed_ == highSpeed_)
        return true;
    if (link_.Service_Set(link::kBroadcastAddress, params::payload::CS(highSpeed_)) != link::SetResult::Acknowledged)
        return false;
    link_.usb().setBaudRate(highSpeed_);
    return true;
}

void UsbConnection::checkVersion()
{
    // The next step comes after 10 ms when scan delays are off, otherwise after 100 ms.
    timer_com_.setInterval(linkState_.noScanDelay ? 10 : 100);
    link_.CommSetTimeout(STimeout::Normal);
    const std::optional<params::answer::FirmwareVersion> firmware = identification_.readVersion();
    if (!firmware) {
        // A missing version sends the machine back to reopen the same index rather than to the
        // next device.
        state_ = State::OpenDevice;
        link_.CommError();
        return;
    }
    const std::uint32_t v = firmware->version;
    if (versionRead_)
        versionRead_(v, firmware->build);

    const VersionClass c = classifyVersion(v);
    switch (c) {
    case VersionClass::Supported:
        if (!switchToHighSpeed()) {
            state_ = State::OpenDevice;
            link_.CommError();
            return;
        }
        state_ = State::Connected;
        identification_.startService();
        break;
    case VersionClass::Updatable:
        identification_.showUnsupportedVersion(c, v);
        linkState_.wrongVersionConnected = true;
        if (!switchToHighSpeed()) {
            state_ = State::OpenDevice;
            link_.CommError();
            return;
        }
        state_ = State::UpdateOnly;
        linkState_.bootloaderComOk = true;
        // Pauses 100 ms after the speed change before the update-only state is watched.
        link_.sleep(100);
        break;
    // Too old and too new leave state_ at CheckVersion, so the next step reads the version again.
    case VersionClass::TooOld:
    case VersionClass::TooNew:
        identification_.showUnsupportedVersion(c, v);
        linkState_.wrongVersionConnected = true;
        break;
    }
}

}  // namespace kelvix::app
