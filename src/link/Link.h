#pragma once
// Request routing shared by both transports: which frame type, which address, which
// transport; the sequence number, the timeout profiles, the answer buffer and the common
// link-failure handler. Every device request of the program passes through here.

#include "link/FrameCodec.h"
#include "link/LinkState.h"
#include "link/STimeout.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace kelvix::ui {
class WindowModel;
class PeriodicTimer;
}  // namespace kelvix::ui

namespace kelvix::link {

class UsbTransport;
class EthTransport;
class BridgeDriver;

// Set results.
inline constexpr std::uint8_t kSetAcknowledged = 0;
inline constexpr std::uint8_t kSetFailed = 1;
inline constexpr std::uint8_t kSetErrorAnswer = 2;

// What the link needs of the rest of the program.
struct LinkEnvironment {
    ui::WindowModel& window;                       // label_status, panel_connect, checkBox_DisableSericeCom, ...
    ui::PeriodicTimer& timer_com;                  // CommError chooses the pause before the next cycle
    std::function<void(const QString&)> DebugMsg;  // the debug trace
};

class Link {
public:
    // Without a bridge driver the platform's own is used (makeSystemBridgeDriver).
    Link(LinkState& state, LinkEnvironment env, std::unique_ptr<BridgeDriver> bridge = nullptr);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Routing: a query returns false on success (answer in answer()), true on failure;
    // a set returns kSetAcknowledged, kSetFailed or kSetErrorAnswer. With no link open
    // (FTDI_Connected false) every call fails at once without any transfer. The device
    // address always comes from ServiceSWAddress; the given address only counts for a set
    // to the broadcast address 255. ZO_ and BL_ send control frames while
    // checkBox_DisableSericeCom is checked, else service frames. The request goes to the
    // Ethernet transport when ConETH is set, else to the USB transport.
    bool Service_Query(std::uint8_t address, std::string_view payload);
    std::uint8_t Service_Set(std::uint8_t address, std::string_view payload);
    bool Control_Query(std::uint8_t address, std::string_view payload);
    std::uint8_t Control_Set(std::uint8_t address, std::string_view payload);
    bool ZO_Query(std::uint8_t address, std::string_view payload);
    std::uint8_t ZO_Set(std::uint8_t address, std::string_view payload);
    bool BL_Query(std::uint8_t address, std::string_view payload);

    // The payload of the last accepted answer (USB_FrameData up to its NUL).
    std::string_view answer() const { return parser_.answerPayload(); }
    FrameParser& parser() { return parser_; }

    // 0 Normal, 1 Short, 2 Long; others: message box, no change. The values are multiplied
    // by timeoutScale() (at least 1 round / 1 ms).
    void CommSetTimeout(int profile);
    void CommSetTimeout(STimeout profile) { CommSetTimeout(static_cast<int>(profile)); }
    // The common link-failure handler: with a link up, clears the link flags, returns the
    // object-temperature indicators to their background and, unless a reset is pending,
    // shows "Communication error with Device", turns the indicator red, closes the
    // transport in use and sets timer_com to the retry wait.
    void CommError();
    void ResetGraphicalElementsUponComError();

    // Waits of the connection managers, in ms: the scan wait 100..199 (std::rand()), the
    // retry wait 2000; both 1 with RimoTCP_NoUSBDelay.
    int FTDI_GetRandomTimeToWaitForUSB();
    int FTDI_GetTimeToWaitForUSB() const;

    // Writes a line to the debug trace.
    void DebugMsg(const QString& text) const;

    UsbTransport& usb() { return *usb_; }
    EthTransport& eth() { return *eth_; }
    LinkState& state() { return state_; }
    const LinkEnvironment& env() const { return env_; }

    // Advanced once per request (wrapping 65535 -> 0); starts at a random value.
    std::uint16_t communicationSequenceNumber = 0;
    std::uint32_t FTDI_NrOfTries = 3;
    std::uint32_t FTDI_QueryTimeout = 300;  // polling rounds per USB attempt
    std::uint32_t ETH_QueryTimeout = 3000;  // ms per Ethernet request

    // Tests shorten the Ethernet receive timeout and the USB round count through this
    // (applied by the next CommSetTimeout), or set the two values directly.
    void setTimeoutScale(double scale) { timeoutScale_ = scale > 0 ? scale : 1.0; }
    double timeoutScale() const { return timeoutScale_; }

private:
    bool _Query(char type, std::string_view payload);
    std::uint8_t _Set(char type, std::uint8_t address, std::string_view payload);
    bool serviceComDisabled() const;  // checkBox_DisableSericeCom: service requests go out as control frames

    LinkState& state_;
    LinkEnvironment env_;
    FrameParser parser_;
    std::unique_ptr<UsbTransport> usb_;
    std::unique_ptr<EthTransport> eth_;
    double timeoutScale_ = 1.0;
};

}  // namespace kelvix::link
