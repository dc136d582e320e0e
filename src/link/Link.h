#pragma once
// The request pipeline: every device request of the program passes through here. It routes a
// request (frame type, address, transport), checks the payload, numbers it, frames it, sends it
// through the transport in use as often as that transport's rules say, judges the replies, and
// drops the link when the request cannot be completed where the caller says so (CommError).
//
// The link knows no window: what happens to it (the link was lost, a trace line) is reported
// to a LinkObserver, and the application decides what the user sees.

#include "link/FrameCodec.h"
#include "link/LinkPlatform.h"
#include "link/LinkState.h"
#include "link/STimeout.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace kelvix::link {

class UsbTransport;
class EthTransport;
class BridgeDriver;
class Transport;

enum class [[nodiscard]] SetResult : std::uint8_t{
    Acknowledged,  // the device confirmed the set (or it went to the broadcast address over USB)
    Failed,        // no link, no valid acknowledgement in time, or the payload does not fit a frame
    ErrorAnswer,   // the device refused the set with an error code
};

// A query's answer: the payload of the accepted answer frame, valid until the next request;
// nothing when the query failed (no link, no valid answer in time, an error answer).
using Answer = std::optional<std::string_view>;

enum class LinkLoss : std::uint8_t {
    Failure,        // the device stopped answering: the user is told, the transport is closed
    ResetExpected,  // a reset was sent, so the silence is expected: the transport stays open
};

class LinkObserver {
public:
    virtual ~LinkObserver() = default;
    // The link flags were just cleared by CommError.
    virtual void linkLost(LinkLoss loss) = 0;
    // One line of the debug trace.
    virtual void trace(const QString& line) = 0;
};

// An observer that ignores everything (benchmarks, tools).
class SilentLinkObserver final : public LinkObserver {
public:
    void linkLost(LinkLoss) override {}
    void trace(const QString&) override {}
};

class Link {
public:
    // Without a bridge driver the platform's own is used (makeSystemBridgeDriver).
    Link(LinkState& state, LinkObserver& observer, std::unique_ptr<BridgeDriver> bridge = nullptr,
         LinkPlatform platform = {});
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Routing. With no link open every call fails at once without any transfer. The device
    // address always comes from LinkState::deviceAddress; the address given to a set only
    // counts when it is the broadcast address 255. ZO_ and BL_ requests go out as control
    // frames while the service communication is switched off, else as service frames.
    [[nodiscard]] Answer Service_Query(std::string_view payload);
    [[nodiscard]] SetResult Service_Set(std::uint8_t address, std::string_view payload);
    [[nodiscard]] Answer Control_Query(std::string_view payload);
    [[nodiscard]] SetResult Control_Set(std::uint8_t address, std::string_view payload);
    [[nodiscard]] Answer ZO_Query(std::string_view payload);
    [[nodiscard]] SetResult ZO_Set(std::uint8_t address, std::string_view payload);
    [[nodiscard]] Answer BL_Query(std::string_view payload);

    // Hands a frame straight to the USB bridge: the next sequence number, one write, and
    // nothing else (no check of the link flag, no attempts, no reply awaited, no pause). For
    // the address-assignment broadcast, which no device answers. False when the payload
    // does not fit a frame (nothing is written then).
    bool sendUnansweredUsbFrame(char type, std::uint8_t address, std::string_view payload);

    // The payload of the last accepted answer.
    std::string_view answer() const { return parser_.answerPayload(); }
    FrameParser& parser() { return parser_; }

    // Normal, Short or Long timeouts for both transports, multiplied by timeoutScale() (at
    // least 1 ms).
    void CommSetTimeout(STimeout profile);
    // The common link-failure handler: with a link up, clears the link flags and, unless a
    // reset is pending, closes the transport in use; the observer is told either way.
    void CommError();

    // Waits of the connection management, in ms: the scan wait 100..199 (random), the retry
    // wait 2000; both 1 with LinkState::noScanDelay.
    int randomScanWaitMs();
    int retryWaitMs() const;
    // Reseeds the random scan waits (each scan starts from the time and the device address).
    void seedScanWaits(std::uint32_t seed) { platform_.seed(seed); }
    void sleep(int ms) { platform_.sleep(ms); }

    void trace(const QString& text) const { observer_.trace(text); }

    UsbTransport& usb() { return *usb_; }
    EthTransport& eth() { return *eth_; }
    LinkState& state() { return state_; }
    const LinkState& state() const { return state_; }

    // Advanced once per request (wrapping 65535 -> 0); starts at a random value.
    std::uint16_t communicationSequenceNumber = 0;

    // Tests shorten the Ethernet receive timeout and the USB attempt time through this
    // (applied by the next CommSetTimeout), or set the transports' values directly.
    void setTimeoutScale(double scale) { timeoutScale_ = scale > 0 ? scale : 1.0; }
    double timeoutScale() const { return timeoutScale_; }

private:
    Answer query(char type, std::string_view payload);
    SetResult set(char type, std::uint8_t address, std::string_view payload);
    // The one request sequence of the program; returns the final verdict of the reply judge.
    enum class Kind : std::uint8_t { Query, Set };
    enum class Outcome : std::uint8_t { Answered, Acknowledged, ErrorAnswer, Failed };
    Outcome exchange(Kind kind, char type, std::uint8_t address, std::string_view payload);
    Transport& transport();
    char serviceOrControl() const;

    LinkState& state_;
    LinkObserver& observer_;
    LinkPlatform platform_;
    FrameParser parser_;
    std::unique_ptr<UsbTransport> usb_;
    std::unique_ptr<EthTransport> eth_;
    double timeoutScale_ = 1.0;
};

}  // namespace kelvix::link
