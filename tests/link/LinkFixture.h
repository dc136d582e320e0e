#pragma once
// What every link test needs: what the link reports (trace lines, losses) captured, the link state, and helpers that
// read a request frame and build the device's replies to it.

#include "FakeBridge.h"

#include "link/EthTransport.h"
#include "link/FrameCodec.h"
#include "link/HexCodec.h"
#include "link/Link.h"
#include "link/UsbTransport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvix::link::test {

// A request frame as the device reads it.
struct Req {
    char type = 0;
    std::uint8_t address = 0;
    std::uint16_t seq = 0;
    std::string payload;
    std::uint16_t crc = 0;
};

inline Req parseRequest(std::string_view frame)
{
    Req r;
    if (!frame.empty() && frame.back() == '\r')
        frame.remove_suffix(1);
    if (frame.size() < 11)
        return r;
    r.type = frame[0];
    r.address = HexToUc(frame, 1);
    r.seq = static_cast<std::uint16_t>(HexToUi(frame, 3));
    r.payload = std::string(frame.substr(7, frame.size() - 11));
    r.crc = static_cast<std::uint16_t>(HexToUi(frame, frame.size() - 4));
    return r;
}

inline std::string answer(std::uint8_t address, std::uint16_t seq, std::string_view payload)
{
    return std::string(BuildAnswerFrame(address, seq, payload).bytes());
}
inline std::string ack(std::uint8_t address, std::uint16_t seq, std::uint16_t crc)
{
    return std::string(BuildAckFrame(address, seq, crc).bytes());
}
inline std::string answerTo(const Req& r, std::string_view payload)
{
    return answer(r.address, r.seq, payload);
}
inline std::string ackTo(const Req& r)
{
    return ack(r.address, r.seq, r.crc);
}

// Records what the link reports: its trace lines and every loss of the link.
class RecordingObserver final : public LinkObserver {
public:
    QStringList lines;
    std::vector<LinkLoss> losses;
    void linkLost(LinkLoss loss) override { losses.push_back(loss); }
    void trace(const QString& line) override { lines << line; }
};

class LinkFixture : public ::testing::Test {
protected:
    LinkFixture()
    {
        auto fake = std::make_unique<FakeBridge>();
        bridge = fake.get();
        link = std::make_unique<Link>(
            state, observer, std::move(fake),
            LinkPlatform{.sleep = [this](int ms) { slept.push_back(ms); }, .seed = {}, .random = {}});
        link->communicationSequenceNumber = 0x1000;
        link->usb().attemptMs = 20;
        link->eth().receiveTimeoutMs = 200;
        state.linkOpen = true;
        state.deviceAddress = 5;
    }

    // The device answers every query with `payload` and acknowledges every set that is
    // not a broadcast.
    void answerEverything(std::string payload = "OK")
    {
        bridge->onWrite = [payload](FakeBridge& b, std::string_view frame) {
            const Req r = parseRequest(frame);
            if (r.address != kBroadcastAddress)
                b.queue(r.payload.starts_with('?') ? answerTo(r, payload) : ackTo(r));
        };
    }

    // Empties both reply slots, so that one case of a table does not leave a reply for the next.
    void emptySlots()
    {
        link->parser().answerReceived = false;
        link->parser().ackReceived = false;
    }

    RecordingObserver observer;
    QStringList& trace = observer.lines;
    std::vector<int> slept;  // the pauses the link asked for, in ms
    LinkState state;
    FakeBridge* bridge = nullptr;
    std::unique_ptr<Link> link;
};

}  // namespace kelvix::link::test
