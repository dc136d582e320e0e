// The Linux bridge driver: finding bridges in a sysfs tree laid out by the test, and the
// whole USB path over a pseudo-terminal with a scripted device on its master side.

#include "LinkFixture.h"

#include "link/LinuxSerialBridge.h"
#include "link/SerialTermios2.h"
#include "link/UsbTransport.h"

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kelvix::link::test {
namespace {

void writeFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

// sys/devices/usbX/<port>/<port>:1.0/<tty> with idVendor on the USB device, linked from
// sys/bus/usb-serial/devices (ttyUSB) or sys/class/tty/<tty>/device (others), and a node in dev.
struct SysfsTree {
    QTemporaryDir dir;
    fs::path sys() const { return fs::path(dir.path().toStdString()) / "sys"; }
    fs::path dev() const { return fs::path(dir.path().toStdString()) / "dev"; }

    void addTty(const std::string& name, const std::string& vendor, bool viaBus, bool withNode = true)
    {
        const fs::path usb = sys() / "devices/usb1" / ("1-" + name);
        const fs::path port = usb / ("1-" + name + ":1.0") / name;
        fs::create_directories(port);
        writeFile(usb / "idVendor", vendor + "\n");
        fs::create_directories(sys() / "class/tty" / name);
        if (viaBus) {
            fs::create_directories(sys() / "bus/usb-serial/devices");
            fs::create_directory_symlink(port, sys() / "bus/usb-serial/devices" / name);
            writeFile(port / "latency_timer", "16\n");
        } else {
            fs::create_directory_symlink(port, sys() / "class/tty" / name / "device");
        }
        if (withNode)
            writeFile(dev() / name, "");
    }
};

std::vector<std::string> paths(LinuxSerialBridge& bridge)
{
    std::vector<BridgeDeviceInfo> list;
    EXPECT_EQ(bridge.getDeviceInfoList(list), BridgeStatus::Ok);
    std::vector<std::string> out;
    for (const auto& d : list)
        out.push_back(fs::path(d.path).filename().string());
    return out;
}

TEST(LinuxSerialBridgeScan, FindsVendorBridgesInOrderThenExtraPorts)
{
    SysfsTree tree;
    ASSERT_TRUE(tree.dir.isValid());
    tree.addTty("ttyUSB10", "0403", true);
    tree.addTty("ttyUSB2", "0403", true);
    tree.addTty("ttyUSB1", "10c4", true);         // another vendor's adapter
    tree.addTty("ttyUSB3", "0403", true, false);  // no device node
    tree.addTty("ttyACM0", "0403", false);        // found through the tty class
    tree.addTty("ttyS0", "8086", false);

    LinuxSerialBridge bridge(tree.sys().string(), tree.dev().string());
    std::uint32_t count = 99;
    ASSERT_EQ(bridge.createDeviceInfoList(count), BridgeStatus::Ok);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(paths(bridge), (std::vector<std::string>{"ttyACM0", "ttyUSB2", "ttyUSB10"}));

    bridge.addPort((tree.dev() / "ttyUSB1").string());
    bridge.addPort((tree.dev() / "ttyUSB2").string());  // already listed
    ASSERT_EQ(bridge.createDeviceInfoList(count), BridgeStatus::Ok);
    EXPECT_EQ(paths(bridge), (std::vector<std::string>{"ttyACM0", "ttyUSB2", "ttyUSB10", "ttyUSB1"}));
}

TEST(LinuxSerialBridgeScan, DriverUnavailableWithoutTheSerialSubsystem)
{
    QTemporaryDir empty;
    LinuxSerialBridge bridge(empty.path().toStdString() + "/sys", empty.path().toStdString() + "/dev");
    std::uint32_t count = 5;
    EXPECT_EQ(bridge.createDeviceInfoList(count), BridgeStatus::DriverUnavailable);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(bridge.open(0));

    bridge.addPort("/dev/does-not-exist");  // an extra port is usable without the subsystem
    EXPECT_EQ(bridge.createDeviceInfoList(count), BridgeStatus::Ok);
    EXPECT_EQ(count, 1u);
    EXPECT_FALSE(bridge.open(0));
    EXPECT_FALSE(bridge.open(1));
}

TEST(LinuxSerialBridgeScan, LatencyTimerGoesThroughSysfs)
{
    SysfsTree tree;
    tree.addTty("ttyUSB0", "0403", true);
    LinuxSerialBridge bridge(tree.sys().string(), tree.dev().string());
    std::uint32_t count = 0;
    ASSERT_EQ(bridge.createDeviceInfoList(count), BridgeStatus::Ok);
    ASSERT_TRUE(bridge.open(0));  // a plain file stands in for the node
    EXPECT_TRUE(bridge.setLatencyTimer(1));
    EXPECT_EQ(readFile(tree.sys() / "bus/usb-serial/devices/ttyUSB0/latency_timer"), "1\n");
}

// --- pseudo-terminal -------------------------------------------------------------------

// The device side of a pseudo-terminal: answers queries with `answer` and acknowledges sets.
// With `byteGap` it writes its replies one byte at a time, as a plain UART does that has no
// latency timer to gather them: each byte is written once the program has read the one
// before, and after a pause of `byteGap`, so every byte reaches the program on its own.
class PtyDevice {
public:
    explicit PtyDevice(std::string answer = "PTY", std::chrono::microseconds byteGap = {})
        : answer_(std::move(answer)), byteGap_(byteGap)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            path_ = ::ptsname(master_);
        // Hold the slave so the master stays usable while the program reopens its side.
        if (!path_.empty())
            slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    ~PtyDevice() { disappear(); }
    const std::string& path() const { return path_; }
    // Waits (at most 10 s) until `n` replies were sent; returns when the last one was complete.
    std::chrono::steady_clock::time_point replySent(int n) const
    {
        for (int k = 0; k < 10000 && replies_ < n; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastReplySent_.load()));
    }
    // Whether the program read every byte of the last reply as it came.
    bool lastReplyPaced() const { return lastReplyPaced_; }
    // The pseudo-terminal goes away, as when the simulator ends.
    void disappear()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
        master_ = slave_ = -1;
    }

private:
    void run()
    {
        ::prctl(PR_SET_TIMERSLACK, 1UL);  // the pauses between bytes as short as asked
        std::string pending;
        char buffer[1024];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN))
                continue;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\r')) != std::string::npos;) {
                const Req r = parseRequest(pending.substr(0, end + 1));
                pending.erase(0, end + 1);
                const std::string out = r.payload.starts_with('?') ? answerTo(r, answer_) : ackTo(r);
                lastReplyPaced_ = send(out);
                lastReplySent_ = std::chrono::steady_clock::now().time_since_epoch().count();
                ++replies_;
            }
        }
    }

    // True when every byte was read by the program before the next one went out.
    bool send(const std::string& out)
    {
        if (byteGap_.count() == 0) {
            [[maybe_unused]] ssize_t w = ::write(master_, out.data(), out.size());
            return false;
        }
        // Once the program stops reading (it gave up waiting), the rest goes out at once.
        for (std::size_t k = 0; k < out.size(); ++k) {
            [[maybe_unused]] ssize_t w = ::write(master_, &out[k], 1);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            int waiting = 1;
            while (waiting > 0 && !stop_ && std::chrono::steady_clock::now() < giveUp) {
                if (::ioctl(slave_, FIONREAD, &waiting) != 0)
                    break;
                if (waiting > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            if (waiting > 0) {
                w = ::write(master_, out.data() + k + 1, out.size() - k - 1);
                return false;
            }
            std::this_thread::sleep_for(byteGap_);
        }
        return true;
    }

    std::string answer_;
    std::chrono::microseconds byteGap_;
    std::atomic<int> replies_{0};
    std::atomic<std::chrono::steady_clock::rep> lastReplySent_{0};
    std::atomic<bool> lastReplyPaced_{false};
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class PtyLink : public LinkFixture {
protected:
    explicit PtyLink(std::string answer = "PTY", std::chrono::microseconds byteGap = {})
        : device(std::move(answer), byteGap)
    {
        auto real = std::make_unique<LinuxSerialBridge>(tree.sys().string(), tree.dev().string());
        serial = real.get();
        real->addPort(device.path());
        link = std::make_unique<Link>(state, observer, std::move(real));
        link->usb().attemptMs = 200;
    }
    SysfsTree tree;  // empty: only the extra port is found
    PtyDevice device;
    LinuxSerialBridge* serial = nullptr;
};

TEST_F(PtyLink, QueriesAndSetsOverThePseudoTerminal)
{
    ASSERT_FALSE(device.path().empty());
    fs::create_directories(tree.sys() / "class/tty");
    auto count = link->usb().deviceCount();
    ASSERT_EQ(count.status, BridgeStatus::Ok);
    ASSERT_EQ(count.count, 1u);
    ASSERT_TRUE(link->usb().open(0, 57600));
    link->usb().setBaudRate(1000000);  // a pseudo-terminal may refuse it: nothing depends on it

    EXPECT_TRUE(link->Service_Query("?IF"));
    EXPECT_EQ(link->answer(), "PTY");
    EXPECT_EQ(link->Service_Set(0, "PS01"), SetResult::Acknowledged);
    EXPECT_TRUE(trace.isEmpty()) << trace.join('|').toStdString();
}

TEST_F(PtyLink, PortHeldByAnotherInstanceIsNotFree)
{
    LinuxSerialBridge other(tree.sys().string(), tree.dev().string());
    other.addPort(device.path());
    std::uint32_t n = 0;
    ASSERT_EQ(other.createDeviceInfoList(n), BridgeStatus::Ok);
    ASSERT_EQ(link->usb().deviceCount().count, 1u);
    ASSERT_TRUE(link->usb().open(0, 57600));
    EXPECT_FALSE(other.open(0));
    link->usb().close();
    EXPECT_TRUE(other.open(0));
}

TEST_F(PtyLink, PseudoTerminalThatDisappearsFailsTheRequest)
{
    ASSERT_EQ(link->usb().deviceCount().count, 1u);
    ASSERT_TRUE(link->usb().open(0, 57600));
    ASSERT_TRUE(link->Service_Query("?IF"));
    device.disappear();
    link->usb().attemptMs = 20;
    EXPECT_FALSE(link->Service_Query("?IF"));
    EXPECT_EQ(trace, (QStringList{"Query Timeout!", "Query Timeout!", "Query Timeout!"}));
    link->CommError();
    EXPECT_FALSE(link->usb().isOpen());
}

// A port that hands on one byte at a time, 100 us apart at the least: the 412 bytes of the
// answer wake the waits more often than the attempt (300 ms) has milliseconds, and the
// answer is still taken whole in one attempt.
class DribblingPtyLink : public PtyLink {
protected:
    DribblingPtyLink() : PtyLink(std::string(400, 'D'), std::chrono::microseconds(100)) {}
};

TEST_F(DribblingPtyLink, AnswerArrivingAByteAtATimeIsTakenInOneAttempt)
{
    ASSERT_FALSE(device.path().empty());
    ASSERT_EQ(link->usb().deviceCount().count, 1u);
    ASSERT_TRUE(link->usb().open(0, 57600));
    link->CommSetTimeout(STimeout::Normal);
    link->usb().attempts = 1;

    const auto asked = std::chrono::steady_clock::now();
    const Answer answer = link->Service_Query("?IF");
    const auto sendingTook = device.replySent(1) - asked;
    // Only a device that was slowed down itself, while the program kept reading, excuses a
    // failure; a program that stopped reading before the answer was complete fails here.
    if (!answer && device.lastReplyPaced() && sendingTook > std::chrono::milliseconds(250))
        GTEST_SKIP() << "the device thread needed "
                     << std::chrono::duration_cast<std::chrono::milliseconds>(sendingTook).count()
                     << " ms to send its answer, about the attempt's time: the machine is too busy for this case";
    ASSERT_TRUE(answer) << trace.join('|').toStdString();
    EXPECT_EQ(*answer, std::string(400, 'D'));
    EXPECT_TRUE(trace.isEmpty()) << trace.join('|').toStdString();
}

TEST(SerialTermios2, AnyBaudRateOnAPseudoTerminal)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    EXPECT_TRUE(serial::setRaw8N1(slave));
    EXPECT_TRUE(serial::setFlowControlNone(slave));
    for (std::uint32_t baud : {57600u, 1000000u, 250000u}) {
        if (serial::setBaudRate(slave, baud)) {
            EXPECT_EQ(serial::baudRate(slave), baud);
        }
    }
    // Raw input: a carriage return arrives as it was sent.
    ASSERT_EQ(::write(master, "A\r", 2), 2);
    char in[4] = {};
    pollfd p{slave, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    ASSERT_EQ(::read(slave, in, sizeof in), 2);
    EXPECT_EQ(std::string(in, 2), "A\r");
    EXPECT_TRUE(serial::flush(slave, true, true));
    EXPECT_FALSE(serial::setBaudRate(-1, 9600));
    ::close(slave);
    ::close(master);
}

}  // namespace
}  // namespace kelvix::link::test
