#pragma once
// Finds, identifies and supervises the one device: the connection settings, the USB and
// Ethernet connection steps (one per main cycle), the identification and version check,
// the status display and the service start.

#include "link/LinkState.h"
#include "params/WalkMode.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kelvix::link {

class Link;

inline constexpr const char* kFirmwareIdentification = "4790-TEC SW G01     ";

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
        std::function<void(int ms)> sleep;  // the short settling sleeps; tests may skip them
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

    ConnectionManager(ui::WindowModel& window, Link& link, ui::PeriodicTimer& timer_com, Hooks hooks);

    void setProgramName(const QString& name) { programName_ = name; }
    void setEthernetPort(std::uint16_t port) { ethPort_ = port; }  // the device port; tests use a free one

    void ChangeServiceCommunication();
    void FTDI_ComManagement();
    void ETH_ComManagement();
    void initialise_service();
    void AskIfDeviceAddressShouldBeChangedInRCKSituation();

    UsbState usbState() const { return usbState_; }
    EthState ethState() const { return ethState_; }
    std::uint32_t usbDeviceIndex() const { return usbIndex_; }

private:
    void readSpeeds();
    void indicator(ui::Rgb c);
    void status(const QString& text);
    void statusAndTrace(const QString& text);
    void usbIdentify();
    void usbCheckVersion();
    bool switchToHighSpeed();
    void sleep(int ms);
    void startService();  // a supported firmware: both service flags, a short settling sleep, the service start
    void showUnsupportedVersion(VersionClass c, std::uint32_t v);
    void ethIdentify();
    void ethCheckVersion();

    ui::WindowModel& window_;
    Link& link_;
    LinkState& state_;
    ui::PeriodicTimer& timer_com_;
    Hooks hooks_;
    QString programName_;
    std::uint16_t ethPort_ = 50000;

    UsbState usbState_ = ScanStart;
    std::uint32_t usbCount_ = 0;
    std::uint32_t usbIndex_ = 0;
    std::uint32_t initialSpeed_ = 57600;
    std::uint32_t highSpeed_ = 1000000;

    EthState ethState_ = EthConnect;
    std::uint32_t ethCountdown_ = 0;
};

}  // namespace kelvix::link
