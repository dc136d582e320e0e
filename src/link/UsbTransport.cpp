#include "link/UsbTransport.h"

#include "link/FrameCodec.h"
#include "link/HexCodec.h"
#include "link/Link.h"
#include "link/ReplyJudge.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kelvix::link {

namespace {

}  // namespace

UsbTransport::UsbTransport(Link& link, std::unique_ptr<BridgeDriver> driver)
    : link_(link), driver_(std::move(driver))
{
}

UsbTransport::~UsbTransport() = default;

std::uint16_t UsbTransport::FTDI_SendFrame(char type, std::uint8_t address, std::string_view payload,
                                           std::uint16_t sequenceNr)
{
    const BuiltFrame frame = BuildRequestFrame(type, address, payload, sequenceNr);
    if (!frame.ok()) {
        link_.DebugMsg(payloadTooLongText(payload.size()));
        return 0;
    }
    // Write errors are not checked here: they show up as missing replies.
    ftStatus = driver_->write(frame.data.data(), frame.length, bytes_sent) ? 0 : 1;
    return frame.crc;
}

bool UsbTransport::feedStaged()
{
    FrameParser& parser = link_.parser();
    while (stagedIndex_ < stagedCount_) {
        if (parser.decode_data_frame(staging_[stagedIndex_++]))
            return true;  // the bytes behind it stay for the next step
    }
    return false;
}

void UsbTransport::FTDI_ReceiveFrame()
{
    if (feedStaged())
        return;
    std::uint32_t waiting = 0;
    if (!driver_->getStatus(waiting) || waiting == 0)
        return;
    std::uint32_t got = 0;
    ftStatus = driver_->read(staging_.data(), std::min<std::size_t>(waiting, kStagingSize), got) ? 0 : 1;
    bytes_received = got;
    stagedCount_ = std::min<std::size_t>(got, kStagingSize);
    stagedIndex_ = 0;
    feedStaged();
}

// Bytes still staged are already here: the next round takes them without waiting.
void UsbTransport::waitRound()
{
    if (stagedIndex_ < stagedCount_)
        return;
    driver_->waitReadable(1);
}

bool UsbTransport::FTDI_Query(char type, std::uint8_t address, std::string_view payload)
{
    if (payload.size() > kMaxRequestPayload) {
        link_.DebugMsg(payloadTooLongText(payload.size()));
        return true;
    }
    FrameParser& parser = link_.parser();
    const TraceFn trace = [this](const QString& t) { link_.DebugMsg(t); };
    const std::uint16_t seq = ++link_.communicationSequenceNumber;
    for (std::uint32_t attempt = 1; attempt <= link_.FTDI_NrOfTries; ++attempt) {
        FTDI_SendFrame(type, address, payload, seq);
        for (std::uint32_t round = 0; round < link_.FTDI_QueryTimeout; ++round) {
            FTDI_ReceiveFrame();
            if (const auto verdict = judgeQueryReply(parser, {address, seq, 0}, trace))
                return *verdict;
            waitRound();
        }
        link_.DebugMsg(QStringLiteral("Query Timeout!"));
        if (link_.state().RimoTCP_ResetIsPending) {
            link_.DebugMsg(QStringLiteral("Reset Requested exit!"));
            return true;
        }
    }
    return true;
}

std::uint8_t UsbTransport::FTDI_Set(char type, std::uint8_t address, std::string_view payload)
{
    if (payload.size() > kMaxRequestPayload) {
        link_.DebugMsg(payloadTooLongText(payload.size()));
        return kSetFailed;
    }
    FrameParser& parser = link_.parser();
    const TraceFn trace = [this](const QString& t) { link_.DebugMsg(t); };
    const std::uint16_t seq = ++link_.communicationSequenceNumber;
    for (std::uint32_t attempt = 1; attempt <= link_.FTDI_NrOfTries; ++attempt) {
        const std::uint16_t crc = FTDI_SendFrame(type, address, payload, seq);
        if (address == kBroadcastAddress) {
            // Nobody answers a broadcast: give the devices time to take it in.
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * payload.size() + 10));
            return kSetAcknowledged;
        }
        for (std::uint32_t round = 0; round < link_.FTDI_QueryTimeout; ++round) {
            FTDI_ReceiveFrame();
            if (const auto result = judgeSetReply(parser, {address, seq, crc}, trace))
                return *result;
            waitRound();
        }
        link_.DebugMsg(QStringLiteral("Set Timeout!"));
        if (link_.state().RimoTCP_ResetIsPending) {
            link_.DebugMsg(QStringLiteral("Reset Requested exit!"));
            return kSetFailed;
        }
    }
    return kSetFailed;
}

void UsbTransport::FTDI_CommError()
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
        ftStatus = 1;
        driver_->close();
        return false;
    }
    ftStatus = 0;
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
