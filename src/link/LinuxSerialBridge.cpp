#include "link/LinuxSerialBridge.h"

#include "link/SerialTermios2.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kelvix::link {

namespace {

constexpr const char* kFtdiVendor = "0403";

std::string readTrimmed(const fs::path& file)
{
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The USB vendor id of the device a tty port belongs to: the first idVendor file among the
// parents of the port's sysfs directory (port -> interface -> USB device).
std::string vendorOf(const fs::path& portDir)
{
    std::error_code ec;
    fs::path dir = fs::canonical(portDir, ec);
    if (ec)
        return {};
    for (int up = 0; up < 4 && dir.has_parent_path() && dir != dir.root_path(); ++up) {
        dir = dir.parent_path();
        const fs::path vendor = dir / "idVendor";
        if (fs::exists(vendor, ec))
            return readTrimmed(vendor);
    }
    return {};
}

// ttyUSB2 before ttyUSB10.
bool naturalLess(const std::string& a, const std::string& b)
{
    const auto split = [](const std::string& s) {
        std::size_t k = s.size();
        while (k > 0 && std::isdigit(static_cast<unsigned char>(s[k - 1])))
            --k;
        const long number = k < s.size() ? std::strtol(s.c_str() + k, nullptr, 10) : -1;
        return std::make_pair(s.substr(0, k), number);
    };
    return split(a) < split(b);
}

}  // namespace

std::unique_ptr<BridgeDriver> makeSystemBridgeDriver()
{
    return std::make_unique<LinuxSerialBridge>();
}

LinuxSerialBridge::LinuxSerialBridge(std::string sysRoot, std::string devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot))
{
}

LinuxSerialBridge::~LinuxSerialBridge()
{
    close();
}

std::vector<LinuxSerialBridge::Entry> LinuxSerialBridge::scanVendorDevices() const
{
    // Port names from both places sysfs shows them; a port is a bridge when its USB
    // device carries the vendor id.
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path busDir = fs::path(sysRoot_) / "bus/usb-serial/devices";
    for (const auto& entry : fs::directory_iterator(busDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (equalsIgnoreCase(vendorOf(entry.path()), kFtdiVendor))
            names.push_back(name);
    }
    const fs::path classDir = fs::path(sysRoot_) / "class/tty";
    for (const auto& entry : fs::directory_iterator(classDir, ec)) {
        const fs::path device = entry.path() / "device";
        if (!fs::exists(device, ec))
            continue;
        const std::string name = entry.path().filename().string();
        if (equalsIgnoreCase(vendorOf(device), kFtdiVendor))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), naturalLess);
    names.erase(std::unique(names.begin(), names.end()), names.end());

    std::vector<Entry> found;
    for (const std::string& name : names) {
        const fs::path node = fs::path(devRoot_) / name;
        if (!fs::exists(node, ec))
            continue;  // known to sysfs but without a device node: nothing to open
        Entry e;
        e.info.path = node.string();
        e.info.description = "FTDI " + name;
        const fs::path latency = fs::path(sysRoot_) / "bus/usb-serial/devices" / name / "latency_timer";
        if (fs::exists(latency, ec))
            e.latencyFile = latency.string();
        found.push_back(std::move(e));
    }
    return found;
}

std::string LinuxSerialBridge::latencyFileFor(const std::string& devicePath) const
{
    std::error_code ec;
    fs::path real = fs::canonical(devicePath, ec);
    const std::string name = (ec ? fs::path(devicePath) : real).filename().string();
    const fs::path latency = fs::path(sysRoot_) / "bus/usb-serial/devices" / name / "latency_timer";
    return fs::exists(latency, ec) ? latency.string() : std::string();
}

BridgeStatus LinuxSerialBridge::createDeviceInfoList(std::uint32_t& count)
{
    count = 0;
    std::error_code ec;
    const bool serialSubsystem = fs::is_directory(fs::path(sysRoot_) / "class/tty", ec);
    if (!serialSubsystem && extraPorts_.empty())
        return BridgeStatus::DriverUnavailable;

    devices_ = serialSubsystem ? scanVendorDevices() : std::vector<Entry>{};
    for (const std::string& port : extraPorts_) {
        const bool listed =
            std::any_of(devices_.begin(), devices_.end(), [&](const Entry& e) { return e.info.path == port; });
        if (listed)
            continue;
        Entry e;
        e.info.path = port;
        e.info.description = "extra port";
        e.latencyFile = latencyFileFor(port);
        devices_.push_back(std::move(e));
    }
    count = static_cast<std::uint32_t>(devices_.size());
    return BridgeStatus::Ok;
}

BridgeStatus LinuxSerialBridge::getDeviceInfoList(std::vector<BridgeDeviceInfo>& list)
{
    list.clear();
    for (const Entry& e : devices_)
        list.push_back(e.info);
    return BridgeStatus::Ok;
}

void LinuxSerialBridge::addPort(const std::string& path)
{
    if (!path.empty() && std::find(extraPorts_.begin(), extraPorts_.end(), path) == extraPorts_.end())
        extraPorts_.push_back(path);
}

bool LinuxSerialBridge::open(std::uint32_t index)
{
    close();
    if (index >= devices_.size())
        return false;
    const Entry& e = devices_[index];
    const int fd = ::open(e.info.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Held by another program that locks it: not free. Then keep others out while we use it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    openPath_ = e.info.path;
    openLatencyFile_ = e.latencyFile;
    return true;
}

void LinuxSerialBridge::close()
{
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);  // a pseudo-terminal outlives us: leave it openable
    ::close(fd_);
    fd_ = -1;
    openPath_.clear();
    openLatencyFile_.clear();
}

// There is no port reset to ask for through the tty layer; emptying both queues leaves the
// port in the same clean state before it is closed.
bool LinuxSerialBridge::resetPort()
{
    return serial::flush(fd_, true, true);
}

bool LinuxSerialBridge::setBaudRate(std::uint32_t baud)
{
    return serial::setBaudRate(fd_, baud);
}

bool LinuxSerialBridge::setDataCharacteristics8N1()
{
    return serial::setRaw8N1(fd_);
}

bool LinuxSerialBridge::setFlowControlNone()
{
    return serial::setFlowControlNone(fd_);
}

// Reads never block here (only bytes already waiting are read); the write timeout bounds
// how long a write waits for room in the transmit queue.
bool LinuxSerialBridge::setTimeouts(std::uint32_t /*readMs*/, std::uint32_t writeMs)
{
    writeTimeoutMs_ = writeMs;
    return fd_ >= 0;
}

bool LinuxSerialBridge::purge(unsigned queues)
{
    return serial::flush(fd_, (queues & kPurgeRx) != 0, (queues & kPurgeTx) != 0);
}

// The kernel driver handles stalled pipes and idle links itself.
bool LinuxSerialBridge::setResetPipeRetryCount(std::uint32_t /*count*/)
{
    return fd_ >= 0;
}

bool LinuxSerialBridge::setDeadmanTimeout(std::uint32_t /*ms*/)
{
    return fd_ >= 0;
}

bool LinuxSerialBridge::setLatencyTimer(std::uint8_t ms)
{
    if (fd_ < 0)
        return false;
    if (!openLatencyFile_.empty()) {
        std::ofstream out(openLatencyFile_);
        out << static_cast<int>(ms) << '\n';
        out.flush();
        if (out)
            return true;
    }
    // Not writable: ask the driver for low latency instead, which means the shortest timer.
    struct serial_struct info {};
    if (::ioctl(fd_, TIOCGSERIAL, &info) != 0)
        return false;
    info.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd_, TIOCSSERIAL, &info) == 0;
}

bool LinuxSerialBridge::write(const char* data, std::size_t size, std::uint32_t& written)
{
    written = 0;
    if (fd_ < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs_);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
    }
    written = static_cast<std::uint32_t>(done);
    return done == size;
}

bool LinuxSerialBridge::getStatus(std::uint32_t& rxBytes)
{
    rxBytes = 0;
    int waiting = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &waiting) != 0)
        return false;
    rxBytes = waiting > 0 ? static_cast<std::uint32_t>(waiting) : 0;
    return true;
}

bool LinuxSerialBridge::read(char* data, std::size_t size, std::uint32_t& got)
{
    got = 0;
    if (fd_ < 0)
        return false;
    ssize_t n;
    do {
        n = ::read(fd_, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    got = static_cast<std::uint32_t>(n);
    return true;
}

bool LinuxSerialBridge::waitReadable(int ms)
{
    if (ms < 0)
        ms = 0;
    if (fd_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return false;
    const bool broken = (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    if (!broken)
        return (p.revents & POLLIN) != 0;
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0)
        return true;
    // Hung up or failed: poll returns at once from now on. Sleep the wait out, so that a
    // caller waiting for the end of an attempt does not spin.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
    return false;
}

}  // namespace kelvix::link
