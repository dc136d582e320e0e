#pragma once
// The USB-serial bridge as the USB transport and the USB connection manager see it: count
// and list the attached bridges, open one by index, configure its line, move bytes, close.
// One device is open at a time. Backends: the Linux serial driver (LinuxSerialBridge) and
// the scripted fake of the tests.
//
// Results: true means the operation did what it says. The transport keeps most results
// without acting on them, as the configuration sequence does not depend on them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvix::link {

enum class BridgeStatus : std::uint8_t {
    Ok,
    Failed,             // the call ran and reported an error
    DriverUnavailable,  // the driver layer itself cannot be used on this machine
};

// One entry of the device list. Nothing in it decides whether a device is used: that is
// decided by opening and identifying it.
struct BridgeDeviceInfo {
    std::string path;         // e.g. "/dev/ttyUSB0"
    std::string description;  // e.g. "FTDI 0403:6001" or "extra port"
};

// Which queues a purge empties.
inline constexpr unsigned kPurgeRx = 1;
inline constexpr unsigned kPurgeTx = 2;

class BridgeDriver {
public:
    virtual ~BridgeDriver() = default;

    // Counts the attached bridges (and takes the snapshot that open() indexes into).
    virtual BridgeStatus createDeviceInfoList(std::uint32_t& count) = 0;
    // The entries of the last count, in index order.
    virtual BridgeStatus getDeviceInfoList(std::vector<BridgeDeviceInfo>& list) = 0;
    // Serial ports probed after the bridges found by vendor (other USB-RS485 adapters,
    // the simulator's pseudo-terminal). Ignored by backends without ports.
    virtual void addPort(const std::string& path) = 0;

    // Opens the device at a 0-based index of the last count; false when it does not exist
    // or is held by someone else. A device already open is closed first.
    virtual bool open(std::uint32_t index) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Resets the port before it is closed after a link failure.
    virtual bool resetPort() = 0;

    virtual bool setBaudRate(std::uint32_t baud) = 0;
    virtual bool setDataCharacteristics8N1() = 0;
    virtual bool setFlowControlNone() = 0;
    virtual bool setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
    virtual bool purge(unsigned queues) = 0;  // kPurgeRx and/or kPurgeTx
    virtual bool setResetPipeRetryCount(std::uint32_t count) = 0;
    virtual bool setDeadmanTimeout(std::uint32_t ms) = 0;
    virtual bool setLatencyTimer(std::uint8_t ms) = 0;

    // Queues the bytes for sending; `written` is the number accepted.
    virtual bool write(const char* data, std::size_t size, std::uint32_t& written) = 0;
    // Bytes received that read() returns without waiting.
    virtual bool getStatus(std::uint32_t& rxBytes) = 0;
    // Reads up to `size` bytes that are already waiting; never blocks.
    virtual bool read(char* data, std::size_t size, std::uint32_t& got) = 0;
    // Waits at most `ms` for received bytes; returns at once when some are waiting.
    // True when bytes are waiting. Without an open device it just waits.
    virtual bool waitReadable(int ms) = 0;
    // The clock that waitReadable() takes its time on; a request's attempt is measured on it.
    virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};

// The bridge driver of this platform.
std::unique_ptr<BridgeDriver> makeSystemBridgeDriver();

}  // namespace kelvix::link
