#pragma once
// The USB transport: writes a request frame to the USB-serial bridge, polls the bridge for
// the reply, matches it against the request and retries when nothing valid comes back.
// A polling round is one receive step plus a wait of at most 1 ms that ends as soon as
// bytes arrive, so FTDI_QueryTimeout rounds are about that many milliseconds per attempt.
// Also the open/configure helpers of the USB connection manager.

#include "link/BridgeDriver.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace kelvix::link {

class Link;

class UsbTransport {
public:
    UsbTransport(Link& link, std::unique_ptr<BridgeDriver> driver);
    ~UsbTransport();

    // A query returns false when a valid answer arrived (payload in the answer buffer);
    // a set returns 0 (acknowledged, or sent to the broadcast address 255), 1 or 2.
    bool FTDI_Query(char type, std::uint8_t address, std::string_view payload);
    std::uint8_t FTDI_Set(char type, std::uint8_t address, std::string_view payload);
    // Builds and writes one request frame; returns its CRC. A payload too long for a frame
    // is traced and nothing is written (the result is then 0).
    std::uint16_t FTDI_SendFrame(char type, std::uint8_t address, std::string_view payload,
                                 std::uint16_t sequenceNr);
    // One receive step: delivers at most one decoded frame into the parser's slots.
    void FTDI_ReceiveFrame();
    // Resets and closes the open device, if any.
    void FTDI_CommError();

    // --- for the USB connection manager ---
    struct DeviceCount {
        BridgeStatus status = BridgeStatus::Failed;  // DriverUnavailable: the driver layer is missing
        std::uint32_t count = 0;
    };
    DeviceCount deviceCount();
    bool listDevices();  // fetches the device list of the last count
    // Opens the device at `index` and configures it: baud rate, 8N1, no flow control,
    // timeouts 2500/100 ms, purge receive then transmit queue, reset-pipe retries 300,
    // dead-man timeout 6000 ms, latency timer 1 ms. False when it cannot be opened (then
    // nothing is left open).
    bool open(std::uint32_t index, std::uint32_t baud);
    bool setBaudRate(std::uint32_t baud);
    bool isOpen() const;
    void close();  // closes without a port reset (moving on to the next device)

    BridgeDriver& driver() { return *driver_; }

    std::uint32_t ftStatus = 0;  // 0 when the last kept bridge call succeeded
    std::uint32_t bytes_sent = 0;
    std::uint32_t bytes_received = 0;

    static constexpr std::size_t kStagingSize = 10000;

private:
    bool feedStaged();  // true when a frame completed
    void waitRound();

    Link& link_;
    std::unique_ptr<BridgeDriver> driver_;
    std::array<char, kStagingSize> staging_{};
    std::size_t stagedCount_ = 0;
    std::size_t stagedIndex_ = 0;
};

}  // namespace kelvix::link
