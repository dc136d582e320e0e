#pragma once
// The USB connection machine, one step per main cycle: scans the bridges, opens them one after
// the other, identifies the device (DeviceIdentification), checks its version, switches to the
// high line speed and watches the link once it is up.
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

#include "app/ConnectionSettings.h"
#include "app/DeviceIdentification.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#include <cstdint>
#include <functional>

namespace kelvix::link {
class Link;
}

namespace kelvix::app {

class UsbConnection {
public:
    enum class State : std::uint8_t {
        ScanStart,
        NextDevice,
        OpenDevice,
        Identify,
        CheckVersion,
        Connected,
        UpdateOnly,
        AddressAssignment,
    };

    // `addressAssignmentStep` runs once per cycle in the address-assignment mode; `versionRead`
    // gets the firmware version (in hundredths) and build number the identification read.
    using VersionRead = std::function<void(std::uint32_t versionHundredths, std::uint32_t build)>;
    UsbConnection(ui::WindowModel& window, link::Link& link, const ConnectionSettings& settings,
                  ui::PeriodicTimer& timer_com, DeviceIdentification& identification,
                  std::function<void()> addressAssignmentStep, VersionRead versionRead = {});

    void USB_ComManagement();

    State state() const { return state_; }
    std::uint32_t deviceIndex() const { return index_; }
    // The device's answer to the branch query ("NoAnswer" without one); empty before the query.
    const QString& branchId() const { return branchIdText_; }

private:
    void readSpeeds();
    void identify();
    void checkVersion();
    bool switchToHighSpeed();

    link::Link& link_;
    link::LinkState& linkState_;
    const ConnectionSettings& settings_;
    ui::PeriodicTimer& timer_com_;
    DeviceIdentification& identification_;
    std::function<void()> addressAssignmentStep_;

    ui::Element& branchId_;
    QString branchIdText_;
    VersionRead versionRead_;

    State state_ = State::ScanStart;
    std::uint32_t count_ = 0;
    std::uint32_t index_ = 0;
    std::uint32_t initialSpeed_ = 57600;
    std::uint32_t highSpeed_ = 1000000;
};

}  // namespace kelvix::app
