#include "link/Link.h"

#include "link/BridgeDriver.h"
#include "link/EthTransport.h"
#include "link/ReplyJudge.h"
#include "link/UsbTransport.h"

#include <cmath>
#include <random>

namespace kelvix::link {

namespace {

struct Profile {
    std::uint32_t usbMs;  // USB time per attempt
    std::uint32_t ms;     // Ethernet receive timeout
};

constexpr Profile profileOf(STimeout profile)
{
    switch (profile) {
    case STimeout::Short: return {100, 3000};
    case STimeout::Long: return {10000, 32000};
    case STimeout::Normal: break;
    }
    return {300, 3000};
}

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

Link::Link(LinkState& state, LinkObserver& observer, std::unique_ptr<BridgeDriver> bridge, LinkPlatform platform)
    : state_(state), observer_(observer), platform_(LinkPlatform::withDefaults(std::move(platform)))
{
    communicationSequenceNumber = randomSequenceStart();
    if (!bridge)
        bridge = makeSystemBridgeDriver();
    usb_ = std::make_unique<UsbTransport>(std::move(bridge));
    eth_ = std::make_unique<EthTransport>();
}

Link::~Link() = default;

// --- routing ---------------------------------------------------------------------------

Answer Link::Service_Query(std::string_view payload)
{
    return query(kServiceFrame, payload);
}

SetResult Link::Service_Set(std::uint8_t address, std::string_view payload)
{
    return set(kServiceFrame, address, payload);
}

Answer Link::Control_Query(std::string_view payload)
{
    return query(kControlFrame, payload);
}

SetResult Link::Control_Set(std::uint8_t address, std::string_view payload)
{
    return set(kControlFrame, address, payload);
}

char Link::serviceOrControl() const
{
    return state_.serviceComDisabled ? kControlFrame : kServiceFrame;
}

Answer Link::ZO_Query(std::string_view payload)
{
    return query(serviceOrControl(), payload);
}

SetResult Link::ZO_Set(std::uint8_t address, std::string_view payload)
{
    return set(serviceOrControl(), address, payload);
}

Answer Link::BL_Query(std::string_view payload)
{
    return ZO_Query(payload);
}

Transport& Link::transport()
{
    if (state_.ethernetSelected)
        return *eth_;
    return *usb_;
}

Answer Link::query(char type, std::string_view payload)
{
    if (!state_.linkOpen)
        return std::nullopt;
    if (exchange(Kind::Query, type, static_cast<std::uint8_t>(state_.deviceAddress), payload) != Outcome::Answered)
        return std::nullopt;
    return parser_.answerPayload();
}

SetResult Link::set(char type, std::uint8_t address, std::string_view payload)
{
    if (!state_.linkOpen)
        return SetResult::Failed;
    // The device address comes from the connection settings, except for a broadcast.
    const std::uint8_t to =
        address == kBroadcastAddress ? kBroadcastAddress : static_cast<std::uint8_t>(state_.deviceAddress);
    switch (exchange(Kind::Set, type, to, payload)) {
    case Outcome::Acknowledged: return SetResult::Acknowledged;
    case Outcome::ErrorAnswer: return SetResult::ErrorAnswer;
    case Outcome::Answered:
    case Outcome::Failed: break;
    }
    return SetResult::Failed;
}

bool Link::sendUnansweredUsbFrame(char type, std::uint8_t address, std::string_view payload)
{
    if (payload.size() > kMaxRequestPayload) {
        trace(payloadTooLongText(payload.size()));
        return false;
    }
    const std::uint16_t seq = ++communicationSequenceNumber;
    static_cast<void>(usb_->writeFrame(BuildRequestFrame(type, address, payload, seq).bytes()));
    return true;
}

// --- the request sequence ---------------------------------------------------------------
//
//   payload fits? --no--> trace, Failed
//   next sequence number
//   per attempt:  write the frame (broken connection: CommError)
//                 broadcast set on a transport where nobody answers: short pause, Acknowledged
//                 receive steps, judging the slots after each, until a verdict or the time is over
//                 time over: "Query Timeout!" / "Set Timeout!" (and with a reset pending, where
//                 the transport says so: "Reset Requested exit!", Failed)
//   all attempts used: Failed

Link::Outcome Link::exchange(Kind kind, char type, std::uint8_t address, std::string_view payload)
{
    if (payload.size() > kMaxRequestPayload) {
        trace(payloadTooLongText(payload.size()));
        return Outcome::Failed;
    }
    Transport& t = transport();
    const Transport::Rules rules = t.rules();
    const std::uint16_t seq = ++communicationSequenceNumber;
    const TraceFn traceFn = [this](const QString& line) { trace(line); };
    // Where only one frame is judged, an acknowledgement left over from an earlier request
    // would keep the slot occupied and this set's own acknowledgement could not be taken.
    if (kind == Kind::Set && rules.judgesOneFrame)
        parser_.ackReceived = false;

    for (std::uint32_t attempt = 1; attempt <= rules.attempts; ++attempt) {
        const BuiltFrame frame = BuildRequestFrame(type, address, payload, seq);
        if (!t.writeFrame(frame.bytes()))
            CommError();
        if (kind == Kind::Set && address == kBroadcastAddress && rules.broadcastUnanswered) {
            // Nobody answers a broadcast: give the devices time to take it in.
            platform_.sleep(static_cast<int>(2 * payload.size() + 10));
            return Outcome::Acknowledged;
        }
        const PendingRequest request{address, seq, frame.crc};
        t.beginWait();
        for (;;) {
            const Transport::Step step = t.receiveStep(parser_);
            if (step == Transport::Step::Over)
                break;
            if (step == Transport::Step::Broken)
                CommError();
            const ReplyVerdict verdict = kind == Kind::Query ? judgeQueryReply(parser_, request, traceFn)
                                                             : judgeSetReply(parser_, request, traceFn);
            switch (verdict) {
            case ReplyVerdict::Answered: return Outcome::Answered;
            case ReplyVerdict::Acknowledged: return Outcome::Acknowledged;
            case ReplyVerdict::ErrorAnswer: return Outcome::ErrorAnswer;
            case ReplyVerdict::KeepWaiting: break;
            }
        }
        trace(kind == Kind::Query ? QStringLiteral("Query Timeout!") : QStringLiteral("Set Timeout!"));
        if (rules.stopWhenResetPending && state_.resetPending) {
            trace(QStringLiteral("Reset Requested exit!"));
            return Outcome::Failed;
        }
    }
    return Outcome::Failed;
}

// --- timeouts, waits -------------------------------------------------------------------

void Link::CommSetTimeout(STimeout profile)
{
    const Profile p = profileOf(profile);
    usb_->attemptMs = scaled(p.usbMs, timeoutScale_);
    eth_->receiveTimeoutMs = scaled(p.ms, timeoutScale_);
}

int Link::randomScanWaitMs()
{
    if (state_.noScanDelay)
        return 1;
    return 100 + static_cast<int>(platform_.random() % 100);
}

int Link::retryWaitMs() const
{
    return state_.noScanDelay ? 1 : 2000;
}

// --- link failure ----------------------------------------------------------------------

void Link::CommError()
{
    if (!state_.linkOpen)
        return;  // already down
    state_.dropLink();
    if (state_.resetPending) {
        // The transport stays open for the reconnection after the reset.
        observer_.linkLost(LinkLoss::ResetExpected);
        return;
    }
    transport().closeAfterFailure();
    observer_.linkLost(LinkLoss::Failure);
}

}  // namespace kelvix::link
