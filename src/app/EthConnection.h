#pragma once
// The Ethernet connection machine, one step per main cycle: connects to the device's host,
// identifies the device (DeviceIdentification), checks its version and watches the link once
// it is up.
//
//   Connect --started--> WaitForConnection --connected, stream emptied--> Identify
//     ^  ^                  |  (11 steps, then back to Connect)             |  |
//     |  +------------------+                                service off ---+  |   (wrong id: stay)
//     |                                                                right id v
//     +--- no answer (CommError) -------------------------------------- CheckVersion
//   CheckVersion: 500..509 -> Connected; 70..499 -> UpdateOnly; others stay
//   Connected / UpdateOnly: a flag cleared -> Connect (500 ms)

#include "app/ConnectionSettings.h"
#include "app/DeviceIdentification.h"
#include "ui/model/PeriodicTimer.h"

#include <QString>

#include <cstdint>

namespace kelvix::link {
class Link;
}

namespace kelvix::app {

class EthConnection {
public:
    enum class State : std::uint8_t { Connect, WaitForConnection, Identify, CheckVersion, Connected, UpdateOnly };

    EthConnection(link::Link& link, const ConnectionSettings& settings, ui::PeriodicTimer& timer_com,
                  DeviceIdentification& identification);

    // The host of the applied connection settings; the next connection goes there.
    void setHost(const QString& host) { host_ = host; }
    void setPort(std::uint16_t port) { port_ = port; }  // the device port; tests use a free one

    void ETH_ComManagement();

    State state() const { return state_; }

private:
    void identify();
    void checkVersion();

    link::Link& link_;
    link::LinkState& linkState_;
    const ConnectionSettings& settings_;
    ui::PeriodicTimer& timer_com_;
    DeviceIdentification& identification_;
    QString host_;
    std::uint16_t port_ = 50000;

    State state_ = State::Connect;
    std::uint32_t countdown_ = 0;
};

}  // namespace kelvix::app
