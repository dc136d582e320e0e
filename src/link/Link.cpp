#include "link/Link.h"

#include "link/BridgeDriver.h"
#include "link/EthTransport.h"
#include "link/UsbTransport.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#include <cmath>
#include <cstdlib>
#include <random>

namespace kelvix::link {

namespace {

struct Profile {
    std::uint32_t rounds;  // USB polling rounds per attempt
    std::uint32_t ms;      // Ethernet receive timeout
};

constexpr Profile kProfiles[] = {
    {300, 3000},     // Normal
    {100, 3000},     // Short
    {10000, 32000},  // Long
};

std::uint32_t scaled(std::uint32_t value, double scale)
{
    const double v = std::round(static_cast<double>(value) * scale);
    return v < 1.0 ? 1u : static_cast<std::uint32_t>(v);
}

// Each run starts its requests at a different sequence number, so that the answer to a
// request of an earlier run still queued in a device is never taken for a new one.
std::uint16_t randomSequenceStart()
{
    std::random_device device;
    return static_cast<std::uint16_t>(device() & 0xFFFFu);
}

}  // namespace

Link::Link(LinkState& state, LinkEnvironment env, std::unique_ptr<BridgeDriver> bridge)
    : state_(state), env_(std::move(env))
{
    communicationSequenceNumber = randomSequenceStart();
    if (!bridge)
        bridge = makeSystemBridgeDriver();
    usb_ = std::make_unique<UsbTransport>(*this, std::move(bridge));
    eth_ = std::make_unique<EthTransport>(*this);
}

Link::~Link() = default;

void Link::DebugMsg(const QString& text) const
{
    if (env_.DebugMsg)
        env_.DebugMsg(text);
}

// --- routing ---------------------------------------------------------------------------

bool Link::Service_Query(std::uint8_t /*address*/, std::string_view payload)
{
    if (!state_.FTDI_Connected)
        return true;
    return _Query(kServiceFrame, payload);
}

std::uint8_t Link::Service_Set(std::uint8_t address, std::string_view payload)
{
    if (!state_.FTDI_Connected)
        return kSetFailed;
    return _Set(kServiceFrame, address, payload);
}

bool Link::Control_Query(std::uint8_t /*address*/, std::string_view payload)
{
    if (!state_.FTDI_Connected)
        return true;
    return _Query(kControlFrame, payload);
}

std::uint8_t Link::Control_Set(std::uint8_t address, std::string_view payload)
{
    if (!state_.FTDI_Connected)
        return kSetFailed;
    return _Set(kControlFrame, address, payload);
}

bool Link::serviceComDisabled() const
{
    const ui::Element* box = env_.window.find(QStringLiteral("checkBox_DisableSericeCom"));
    return box && box->checked();
}

bool Link::ZO_Query(std::uint8_t address, std::string_view payload)
{
    if (!state_.FTDI_Connected)
        return true;
    return serviceComDisabled() ? Control_Query(address, payload) : Service_Query(address, payload);
}

std::uint8_t Link::ZO_Set(std::uint8_t address, std::string_view payload)
{
    if (!state_.FTDI_Connected)
        return kSetFailed;
    return serviceComDisabled() ? Control_Set(address, payload) : Service_Set(address, payload);
}

bool Link::BL_Query(std::uint8_t address, std::string_view payload)
{
    if (!state_.FTDI_Connected)
        return true;
    return ZO_Query(address, payload);
}

// The device address always comes from the connection settings.
bool Link::_Query(char type, std::string_view payload)
{
    const auto address = static_cast<std::uint8_t>(state_.ServiceSWAddress);
    return state_.ConETH ? eth_->ETH_Query(type, address, payload) : usb_->FTDI_Query(type, address, payload);
}

// ... except for a set to the broadcast address.
std::uint8_t Link::_Set(char type, std::uint8_t address, std::string_view payload)
{
    const std::uint8_t to =
        address == kBroadcastAddress ? kBroadcastAddress : static_cast<std::uint8_t>(state_.ServiceSWAddress);
    return state_.ConETH ? eth_->ETH_Set(type, to, payload) : usb_->FTDI_Set(type, to, payload);
}

// --- timeouts, waits -------------------------------------------------------------------

void Link::CommSetTimeout(int profile)
{
    if (profile < 0 || profile >= static_cast<int>(std::size(kProfiles))) {
        env_.window.messageBox(QStringLiteral("CommSetTimeout: unexpected case!"), QStringLiteral("Kelvix"),
                               ui::Buttons::OK, ui::Icon::Error);
        return;
    }
    FTDI_QueryTimeout = scaled(kProfiles[profile].rounds, timeoutScale_);
    ETH_QueryTimeout = scaled(kProfiles[profile].ms, timeoutScale_);
}

int Link::FTDI_GetRandomTimeToWaitForUSB()
{
    if (state_.RimoTCP_NoUSBDelay)
        return 1;
    return 100 + std::rand() % 100;
}

int Link::FTDI_GetTimeToWaitForUSB() const
{
    return state_.RimoTCP_NoUSBDelay ? 1 : 2000;
}

// --- link failure ----------------------------------------------------------------------

void Link::ResetGraphicalElementsUponComError()
{
    for (const char* name : {"label_Bar_ObjectTemp1", "label_Bar_ObjectTemp2"})
        if (ui::Element* e = env_.window.find(QString::fromLatin1(name)))
            e->setBackColor(ui::colors::Control);
}

void Link::CommError()
{
    if (!state_.FTDI_Connected)
        return;  // already down
    state_.dropLink();
    ResetGraphicalElementsUponComError();
    if (state_.RimoTCP_ResetIsPending)
        return;  // the transport stays open for the reconnection after the reset

    if (ui::Element* status = env_.window.find(QStringLiteral("label_status")))
        status->setText(QStringLiteral("Communication error with Device"));
    if (ui::Element* indicator = env_.window.find(QStringLiteral("panel_connect")))
        indicator->setBackColor(ui::colors::Red);
    if (state_.ConETH)
        eth_->ETH_CommError();
    else
        usb_->FTDI_CommError();
    env_.timer_com.setInterval(FTDI_GetTimeToWaitForUSB());
}

}  // namespace kelvix::link
