#pragma once
// The USB transport: writes request frames to the USB-serial bridge and polls the bridge for
// the reply. A polling round is one receive step plus a wait of at most 1 ms that ends as soon
// as bytes arrive, so a complete answer is taken at once. An attempt lasts attemptMs on the
// bridge's clock however the bytes arrive: a port that hands on one byte at a time wakes many
// short rounds, but they do not shorten the attempt.
// Also the open/configure helpers of the USB connection steps.

#include "link/BridgeDriver.h"
#include "link/Transport.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

namespace kelvix::link {

class UsbTransport final : public Transport {
public:
    explicit UsbTransport(std::unique_ptr<BridgeDriver> driver);
    ~UsbTransport() override;

    // Transport: every request is sent up to `attempts` times; a broadcast set is not waited
    // for; a timed-out attempt ends the request while a reset is pending.
    Rules rules() const override;
    [[nodiscard]] bool writeFrame(std::string_view frame) override;
    void beginWait() override;
    [[nodiscard]] Step receiveStep(FrameParser& parser) override;
    // Resets and closes the open device, if any.
    void closeAfterFailure() override;

    std::uint32_t attempts = 3;     // the identification changes it for one request
    std::uint32_t attemptMs = 300;  // time per attempt in ms (timeout profile)

    // --- for the USB connection steps ---
    struct DeviceCount {
        BridgeStatus status = BridgeStatus::Failed;  // DriverUnavailable: the driver layer is missing
        std::uint32_t count = 0;
    };
    DeviceCount deviceCount();
    [[nodiscard]] bool listDevices();  // fetches the device list of the last count
    // Opens the device at `index` and configures it: baud rate, 8N1, no flow control,
    // timeouts 2500/100 ms, purge receive then transmit queue, reset-pipe retries 300,
    // dead-man timeout 6000 ms, latency timer 1 ms. False when it cannot be opened (then
    // nothing is left open).
    [[nodiscard]] bool open(std::uint32_t index, std::uint32_t baud);
    bool setBaudRate(std::uint32_t baud);
    bool isOpen() const;
    void close();  // closes without a port reset (moving on to the next device)

    BridgeDriver& driver() { return *driver_; }

    std::uint32_t bytes_sent = 0;
    std::uint32_t bytes_received = 0;

    static constexpr std::size_t kStagingSize = 10000;

private:
    bool feedStaged(FrameParser& parser);  // true when a frame completed
    void receiveFrame(FrameParser& parser);
    void waitRound();

    std::unique_ptr<BridgeDriver> driver_;
    std::array<char, kStagingSize> staging_{};
    std::size_t stagedCount_ = 0;
    std::size_t stagedIndex_ = 0;
    std::chrono::steady_clock::time_point deadline_{};
    bool timeOver_ = false;  // the attempt's time is over: the step just run was its last look
    bool waitBeforeNextRound_ = false;
};

}  // namespace kelvix::link
