#include "link/UsbTransport.h"

#include "link/FrameCodec.h"
#include "link/HexCodec.h"

#include <algorithm>

namespace kelvix::link {

UsbTransport::UsbTransport(std::unique_ptr<BridgeDriver> driver) : driver_(std::move(driver)) {}

UsbTransport::~UsbTransport() = default;

Transport::Rules UsbTransport::rules() const
{
    return Rules{
        .attempts = attempts, .broadcastUnanswered = true, .stopWhenResetPending = true, .judgesOneFrame = false};
}

// Write errors are not acted on here: they show up as missing replies.
bool UsbTransport::writeFrame(std::string_view frame)
{
    driver_->write(frame.data(), frame.size(), bytes_sent);
    return true;
}

bool UsbTransport::feedStaged(FrameParser& parser)
{
    while (stagedIndex_ < stagedCount_) {
        if (parser.decode_data_frame(staging_[stagedIndex_++]))
            return true;  // the bytes behind it stay for the next step
    }
    return false;
}

void UsbTransport::receiveFrame(FrameParser& parser)
{
    if (feedStaged(parser))
        return;
    std::uint32_t waiting = 0;
    if (!driver_->getStatus(waiting) || waiting == 0)
        return;
    std::uint32_t got = 0;
    if (!driver_->read(staging_.data(), std::min<std::size_t>(waiting, kStagingSize), got))
        got = 0;
    bytes_received = got;
    stagedCount_ = std::min<std::size_t>(got, kStagingSize);
    stagedIndex_ = 0;
    feedStaged(parser);
}

// Bytes still staged are already here: the next round takes them without waiting. Otherwise
// wait for bytes, at most 1 ms and never past the end of the attempt.
void UsbTransport::waitRound()
{
    if (stagedIndex_ < stagedCount_)
        return;
    const auto left = deadline_ - driver_->now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return;
    driver_->waitReadable(1);
}

void UsbTransport::beginWait()
{
    deadline_ = driver_->now() + std::chrono::milliseconds(attemptMs);
    timeOver_ = false;
    waitBeforeNextRound_ = false;
}

// A round is: receive step, judge (by the caller), wait. The wait of a round runs when the
// caller asks for the next step, so that a verdict ends the attempt without waiting. When the
// time is over after a wait, one last receive step takes what that wait brought.
Transport::Step UsbTransport::receiveStep(FrameParser& parser)
{
    if (waitBeforeNextRound_) {
        waitBeforeNextRound_ = false;
        if (timeOver_)
            return Step::Over;
        waitRound();
        timeOver_ = driver_->now() >= deadline_;
    }
    receiveFrame(parser);
    waitBeforeNextRound_ = true;
    return Step::Continue;
}

void UsbTransport::closeAfterFailure()
{
    if (!driver_->isOpen())
        return;
    driver_->resetPort();
    driver_->close();
}

UsbTransport::DeviceCount UsbTransport::deviceCount()
{
    DeviceCount result;
    result.status = driver_->createDeviceInfoList(result.count);
    if (result.status != BridgeStatus::Ok)
        result.count = 0;
    return result;
}

bool UsbTransport::listDevices()
{
    std::vector<BridgeDeviceInfo> list;
    return driver_->getDeviceInfoList(list) == BridgeStatus::Ok;
}

bool UsbTransport::open(std::uint32_t index, std::uint32_t baud)
{
    if (!driver_->open(index)) {
        driver_->close();
        return false;
    }
    // The results of the configuration calls do not decide anything.
    driver_->setBaudRate(baud);
    driver_->setDataCharacteristics8N1();
    driver_->setFlowControlNone();
    driver_->setTimeouts(2500, 100);
    driver_->purge(kPurgeRx);
    driver_->purge(kPurgeTx);
    driver_->setResetPipeRetryCount(300);
    driver_->setDeadmanTimeout(6000);
    driver_->setLatencyTimer(1);
    return true;
}

bool UsbTransport::setBaudRate(std::uint32_t baud)
{
    return driver_->setBaudRate(baud);
}

bool UsbTransport::isOpen() const
{
    return driver_->isOpen();
}

void UsbTransport::close()
{
    driver_->close();
}

}  // namespace kelvix::link
