#pragma once
// The question asked when "Write Config" is requested on a device in a rack: a new device
// address must be confirmed (the rack loses the device until it is rebooted), and a new base
// baud rate on the rack's interface is refused. Works on the parameter model: the device's
// values as read, the staged new values; a refused change is dropped from the staged values.

#include "params/ParameterModel.h"
#include "ui/model/WindowModel.h"

#include <optional>

namespace kelvix::app {

class RackAddressCheck {
public:
    RackAddressCheck(ui::WindowModel& window, params::ParameterModel& parameters);

    void AskIfDeviceAddressShouldBeChangedInRCKSituation();

private:
    // The device's value of a row as a whole number; nothing when never read or not whole.
    std::optional<qlonglong> deviceInteger(int seq) const;
    // The staged value of a row as typed, as a whole number; nothing when empty or not whole.
    std::optional<qlonglong> stagedInteger(int seq) const;

    ui::WindowModel& window_;  // for the questions
    params::ParameterModel& parameters_;
    const int rackOutput_;
    const int deviceAddress_;
    const int baudRate_;
};

}  // namespace kelvix::app
