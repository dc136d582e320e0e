/*
 * Steps the Ethernet link through connecting, identification and version checking, one state per
 * call of ETH_ComManagement. Progress and failures are reported through DeviceIdentification. The
 * link's shared state flags record which services are usable. The com timer is set to 100 ms once
 * the device answers its identification, and to 500 ms when a watched link drops.
 */
#include "app/EthConnection.h"

#include "link/EthTransport.h"
#include "link/Link.h"

namespace kelvix::app {

using Outcome = DeviceIdentification::Identification::Outcome;

// linkState_ binds to the link's own state object, so the flags written here are the ones the link
// itself holds.
EthConnection::EthConnection(link::Link& link, const ConnectionSettings& settings, ui::PeriodicTimer& timer_com,
                             DeviceIdentification& identification)
    : link_(link), linkState_(link.state()), settings_(settings), timer_com_(timer_com), identification_(identification)
{
}

void EthConnection::ETH_ComManagement()
{
    link::EthTransport& eth = link_.eth();
    switch (state_) {
    case State::Connect:
        // Any earlier socket is closed so each attempt starts fresh; a failed start only reports
        // and stays in Connect, so it retries next cycle.
        eth.close();
        if (!eth.startConnect(host_.toStdString(), port_)) {
            identification_.status(QStringLiteral("Device DataLink Error"));
            break;
        }
        // Ten decrements plus the step that finds zero give 11 waiting cycles before a new
        // attempt.
        countdown_ = 10;
        state_ = State::WaitForConnection;
        break;
    case State::WaitForConnection:
        if (!eth.isConnected()) {
            if (countdown_ == 0)
                state_ = State::Connect;
            else
                --countdown_;
            break;
        }
        // Bytes already waiting in the stream are discarded before identification starts; failing
        // to drain restarts the connection.
        if (!eth.drainInput()) {
            identification_.status(QStringLiteral("Device DataLink Error"));
            state_ = State::Connect;
            break;
        }
        identification_.status(QStringLiteral("Device DataLink connected"));
        linkState_.linkOpen = true;
        state_ = State::Identify;
        link_.CommSetTimeout(link::STimeout::Normal);
        break;
    case State::Identify: identify(); break;
    case State::CheckVersion: checkVersion(); break;
    case State::Connected:
        // Both flags must hold; when either is false the machine goes back to Connect.
        if (!(linkState_.serviceComOk && linkState_.bootloaderComOk)) {
            timer_com_.setInterval(500);
            state_ = State::Connect;
        }
        break;
    case State::UpdateOnly:
        if (!linkState_.bootloaderComOk) {
            timer_com_.setInterval(500);
            state_ = State::Connect;
        }
        break;
    }
}

void EthConnection::identify()
{
    // With service communication disabled, identification and the version check are skipped, and
    // both flags are set so that Connected does not drop the link at once.
    if (settings_.serviceComDisabled) {
        state_ = State::Connected;
        linkState_.serviceComOk = linkState_.bootloaderComOk = true;
        identification_.indicator(ui::colors::Lime);
        identification_.status(QStringLiteral("Connected: Serice functions disabled!"));
        return;
    }
    const DeviceIdentification::Identification id = identification_.identify();
    switch (id.outcome) {
    case Outcome::NoAnswer:
        state_ = State::Connect;
        link_.CommError();
        break;
    // The state stays Identify, so the identification is repeated each cycle while the wrong
    // string persists.
    case Outcome::WrongIdentity:
        identification_.status(QStringLiteral("The Firmware Identification String is not correct! %1 | Expected: %2")
                                   .arg(id.answer, QString::fromLatin1(kFirmwareIdentification)));
        identification_.indicator(ui::colors::Black);
        break;
    case Outcome::Identified:
        timer_com_.setInterval(100);
        state_ = State::CheckVersion;
        break;
    }
}

void EthConnection::checkVersion()
{
    const std::optional<params::answer::FirmwareVersion> firmware = identification_.readVersion();
    if (!firmware) {
        state_ = State::Connect;
        link_.CommError();
        return;
    }
    const std::uint32_t v = firmware->version;
    const VersionClass c = classifyVersion(v);
    switch (c) {
    case VersionClass::Supported:
        state_ = State::Connected;
        identification_.startService();
        break;
    case VersionClass::Updatable:
        identification_.showUnsupportedVersion(c, v);
        state_ = State::UpdateOnly;
        linkState_.bootloaderComOk = true;
        break;
    // Versions in these classes only report and keep CheckVersion, so the version is read again
    // next cycle.
    case VersionClass::TooOld:
    case VersionClass::TooNew: identification_.showUnsupportedVersion(c, v); break;
    }
}

}  // namespace kelvix::app
