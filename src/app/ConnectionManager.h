#pragma once
// Finds, identifies and supervises the one device: applying the connection settings, the USB
// and Ethernet connection steps (one per main cycle), the identification and version check
// both share, the status display and the service start.

#include "app/ConnectionSettings.h"
#include "link/LinkState.h"
#include "params/AnswerDecoders.h"
#include "params/SettingsDump.h"
#include "params/WalkMode.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kelvix::link {
class Link;
}

namespace kelvix::app {

// The firmware the program talks to; settings-dump lines carry it in their CRC.
inline constexpr const char* kFirmwareIdentification = params::kFirmwareIdentification.data();

enum class VersionClass { Supported, Updatable, TooOld, TooNew };
VersionClass classifyVersion(std::uint32_t v);
QString versionMessage(VersionClass c, std::uint32_t v);  // the status text of an unsupported version

class ConnectionManager {
public:
    // What the service start and the special modes call in other components.
    struct Hooks {
        std::function<void()> ChangeSoftwareTitle;
        std::function<void(params::WalkMode)> PAR_Config;
        std::function<void()> ExpObjectRCurrent_Run;
        std::function<void()> ExpTempLoadDefault_FillDropdown;
        std::function<void()> UpdateUniqueId;
        std::function<void()> SetAddressFeature;
    };

    // USB states.
    enum UsbState : std::int32_t {
        ScanStart = -10,
        NextDevice = -9,
        OpenDevice = 0,
        Identify = 1,
        CheckVersion = 2,
        Connected = 3,
        UpdateOnly = 10,
        AddressAssignment = 20,
    };
    // Ethernet states.
    enum EthState : std::uint32_t {
        EthConnect = 0,
        EthWaitForConnection = 1,
        EthIdentify = 2,
        EthCheckVersion = 3,
        EthConnected = 5,
        EthUpdateOnly = 10,
    };

    // The window must hold the main window's elements (buildMainWindow).
    ConnectionManager(ui::WindowModel& window, link::Link& link, const ConnectionSettings& settings,
                      ui::PeriodicTimer& timer_com, Hooks hooks);

    void setProgramName(const QString& name) { programName_ = name; }
    void setEthernetPort(std::uint16_t port) { ethPort_ = port; }  // the device port; tests use a free one

    void ChangeServiceCommunication();
    void USB_ComManagement();
    void ETH_ComManagement();
    void initialise_service();
    void AskIfDeviceAddressShouldBeChangedInRCKSituation();

    UsbState usbState() const { return usbState_; }
    EthState ethState() const { return ethState_; }
    std::uint32_t usbDeviceIndex() const { return usbIndex_; }

private:
    // The identification both interfaces run: "?IF" compared with the expected identity.
    struct Identification {
        enum class Outcome : std::uint8_t { NoAnswer, WrongIdentity, Identified } outcome;
        QString answer;  // the device's whole answer
    };
    [[nodiscard]] Identification identify();
    [[nodiscard]] std::optional<params::answer::FirmwareVersion> readVersion();

    void readSpeeds();
    void indicator(ui::Rgb c);
    void status(const QString& text);
    void statusAndTrace(const QString& text);
    void usbIdentify();
    void usbCheckVersion();
    bool switchToHighSpeed();
    void startService();  // a supported firmware: both service flags, a short settling sleep, the service start
    void showUnsupportedVersion(VersionClass c, std::uint32_t v);
    void ethIdentify();
    void ethCheckVersion();

    ui::WindowModel& window_;
    link::Link& link_;
    link::LinkState& state_;
    const ConnectionSettings& settings_;
    ui::PeriodicTimer& timer_com_;
    Hooks hooks_;
    QString programName_;
    std::uint16_t ethPort_ = 50000;
    QString appliedHost_;  // the host of the last applied settings

    ui::Element& status_;
    ui::Element& indicator_;
    ui::Element& addressLabel_;
    ui::Element& interfaceLabel_;
    ui::Element& hostLabel_;
    ui::Element& applicationArguments_;
    ui::Element& branchId_;
    ui::Element& firmwareVersion_;
    ui::Element& buildNumber_;
    ui::Element& exportConfig_;
    ui::Element& createDumpFile_;

    UsbState usbState_ = ScanStart;
    std::uint32_t usbCount_ = 0;
    std::uint32_t usbIndex_ = 0;
    std::uint32_t initialSpeed_ = 57600;
    std::uint32_t highSpeed_ = 1000000;

    EthState ethState_ = EthConnect;
    std::uint32_t ethCountdown_ = 0;
};

}  // namespace kelvix::app
