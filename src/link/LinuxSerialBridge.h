#pragma once
// The bridge driver on Linux: the kernel's USB-serial driver. Bridges are the tty nodes
// whose USB device carries the vendor id 0403, found through sysfs; ports added with
// addPort() follow them in the list. Lines are set through termios2 (any baud rate), the
// latency timer through sysfs where it is writable. A device is held exclusively while
// open (advisory lock plus exclusive tty mode), so a second program sees it as not free.

#include "link/BridgeDriver.h"

#include <string>
#include <vector>

namespace kelvix::link {

class LinuxSerialBridge final : public BridgeDriver {
public:
    // The roots are settable so that tests can lay out a sysfs tree of their own.
    explicit LinuxSerialBridge(std::string sysRoot = "/sys", std::string devRoot = "/dev");
    ~LinuxSerialBridge() override;
    LinuxSerialBridge(const LinuxSerialBridge&) = delete;
    LinuxSerialBridge& operator=(const LinuxSerialBridge&) = delete;

    BridgeStatus createDeviceInfoList(std::uint32_t& count) override;
    BridgeStatus getDeviceInfoList(std::vector<BridgeDeviceInfo>& list) override;
    void addPort(const std::string& path) override;

    bool open(std::uint32_t index) override;
    bool isOpen() const override { return fd_ >= 0; }
    void close() override;
    bool resetPort() override;

    bool setBaudRate(std::uint32_t baud) override;
    bool setDataCharacteristics8N1() override;
    bool setFlowControlNone() override;
    bool setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    bool purge(unsigned queues) override;
    bool setResetPipeRetryCount(std::uint32_t count) override;
    bool setDeadmanTimeout(std::uint32_t ms) override;
    bool setLatencyTimer(std::uint8_t ms) override;

    bool write(const char* data, std::size_t size, std::uint32_t& written) override;
    bool getStatus(std::uint32_t& rxBytes) override;
    bool read(char* data, std::size_t size, std::uint32_t& got) override;
    bool waitReadable(int ms) override;

    // The path of the open device; empty when none is open.
    const std::string& openPath() const { return openPath_; }

private:
    struct Entry {
        BridgeDeviceInfo info;
        std::string latencyFile;  // sysfs latency_timer of the port, empty when unknown
    };
    std::vector<Entry> scanVendorDevices() const;
    std::string latencyFileFor(const std::string& devicePath) const;

    std::string sysRoot_;
    std::string devRoot_;
    std::vector<std::string> extraPorts_;
    std::vector<Entry> devices_;  // snapshot of the last count
    int fd_ = -1;
    std::string openPath_;
    std::string openLatencyFile_;
    std::uint32_t writeTimeoutMs_ = 100;
};

}  // namespace kelvix::link
