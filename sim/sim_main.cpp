// kelvix-sim: the simulated controller as a program. Listens on TCP (127.0.0.1) and/or a
// pseudo-terminal, prints where ("tcp PORT", "pty PATH", "control PORT") and serves until
// SIGINT or SIGTERM.

#include "ConfigLoad.h"
#include "SimControl.h"
#include "SimDevice.h"
#include "SimServer.h"
#include "SimTrace.h"

#include "link/FrameText.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

using namespace kelvix::sim;

namespace {

// Printed to standard output for --help, and to standard error after every usage error.
constexpr std::string_view kUsage =
    "usage: kelvix-sim [options]\n"
    "  --tcp PORT            listen on 127.0.0.1:PORT (default 50000 when --pty is not given; 0: any free port)\n"
    "  --host ADDR           listen for the program on this loopback address (127.x.y.z, default 127.0.0.1)\n"
    "  --bind ADDR           the same as --host\n"
    "  --pty                 open a pseudo-terminal and print its path\n"
    "  --control PORT        line-based control port (0: any free port)\n"
    "  --address N           device address (default 0; goes over the address a --config file holds)\n"
    "  --config FILE.ini     start with the device values of a configuration file exported by\n"
    "                        Kelvix; clamped values and a summary go to standard error\n"
    "  --id TEXT             identification string (default \"4790-TEC SW G01     \")\n"
    "  --version N           firmware version in hundredths (default 501)\n"
    "  --build N             firmware build number (default 1)\n"
    "  --branch N            branch identifier (default 0)\n"
    "  --speed BAUD          serial speed after power-up and reset (default 57600)\n"
    "  --check-speed         pty: ignore bytes sent at another speed than the device's\n"
    "  --wire-speed BAUD     hold each answer back by the time its request and answer take on a\n"
    "                        serial line at BAUD (10 bits a byte), on TCP and the pty (default: off)\n"
    "  --reset-silence MS    silence after a reset (default 2000)\n"
    "  --init-time MS        time the device reports Init after a reset (default 500)\n"
    "  --seed N              seed of the measurement noise (default 1; same seed, same values)\n"
    "  --dso-counter         sample buffer test pattern: signal k of sample i reads i + k/10\n"
    "  --trace FILE          one line per request and reply\n"
    "  --fault COMMAND       a control command applied at start, e.g. --fault 'drop 2',\n"
    "                        --fault 'mangle 50 7' (repeatable; the commands: --control, then help)\n";

// Writes the message and then the whole usage text to standard error. It returns 2, which main
// passes on as the exit status for a bad command line.
int usageError(std::string_view message)
{
    std::cerr << "kelvix-sim: " << message << '\n' << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // argv[0], the program name, is skipped.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    DeviceIdentity identity;
    ServerOptions options;
    std::string traceFile;
    std::string configFile;
    std::optional<std::uint8_t> address;
    std::vector<std::string> faults;
    std::optional<std::uint32_t> resetSilence, initTime;
    std::uint64_t seed = 1;
    bool dsoCounter = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Consumes the option's value by advancing the loop index, so the loop's own ++i steps
        // past it. It gives nullopt when the option is the last argument, and then leaves i
        // unchanged.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        // Gives nullopt when the value is missing; otherwise it gives whatever parseUnsigned
        // returns for the text and the maximum.
        auto number = [&](std::uint32_t max) -> std::optional<std::uint32_t> {
            const auto v = value();
            return v ? kelvix::link::parseUnsigned(*v, max) : std::nullopt;
        };
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--pty") {
            options.pty = true;
        } else if (a == "--dso-counter") {
            dsoCounter = true;
        } else if (a == "--check-speed") {
            options.checkLineSpeed = true;
        } else if (a == "--tcp" || a == "--control") {
            const auto port = number(65535);
            if (!port)
                return usageError(std::string(a) + " needs a port number");
            (a == "--tcp" ? options.tcpPort : options.controlPort) = static_cast<std::uint16_t>(*port);
        } else if (a == "--address") {
            // The maximum is 254, so 255 is refused.
            const auto n = number(254);
            if (!n)
                return usageError("--address needs 0..254");
            identity.address = static_cast<std::uint8_t>(*n);
            // Kept apart from the identity so that it can be applied again after a configuration
            // file has set its own address.
            address = identity.address;
        } else if (a == "--version" || a == "--build" || a == "--branch") {
            const auto n = number(65535);
            if (!n)
                return usageError(std::string(a) + " needs 0..65535");
            (a == "--version" ? identity.version
             : a == "--build" ? identity.build
                              : identity.branch) = static_cast<std::uint16_t>(*n);
        } else if (a == "--speed") {
            const auto n = number(100000000);
            // Zero is refused here, although --tcp and --control accept 0.
            if (!n || *n == 0)
                return usageError("--speed needs a baud rate");
            identity.lineSpeed = *n;
        } else if (a == "--wire-speed") {
            const auto n = number(100000000);
            if (!n || *n == 0)
                return usageError("--wire-speed needs a baud rate");
            options.wireSpeed = *n;
        } else if (a == "--seed") {
            // Only 32 bit values are accepted, although the seed is held in 64 bits.
            const auto n = number(UINT32_MAX);
            if (!n)
                return usageError("--seed needs 0..4294967295");
            seed = *n;
        } else if (a == "--reset-silence" || a == "--init-time") {
            // The maximum is one hour in milliseconds.
            const auto n = number(3600000);
            if (!n)
                return usageError(std::string(a) + " needs milliseconds");
            (a == "--reset-silence" ? resetSilence : initTime) = *n;
        } else if (a == "--host" || a == "--bind") {
            const auto v = value();
            if (!v)
                return usageError("--host needs a loopback address");
            options.tcpHost = std::string(*v);
        } else if (a == "--config") {
            const auto v = value();
            if (!v)
                return usageError("--config needs a file");
            configFile = std::string(*v);
        } else if (a == "--id" || a == "--trace" || a == "--fault") {
            const auto v = value();
            if (!v)
                return usageError(std::string(a) + " needs a value");
            if (a == "--id")
                identity.identification = std::string(*v);
            else if (a == "--trace")
                traceFile = std::string(*v);
            else
                faults.emplace_back(*v);
        } else {
            return usageError("unknown option " + std::string(a));
        }
    }
    // TCP on port 50000 is the default only when neither --tcp nor --pty is given; --control alone
    // still gets it.
    if (!options.tcpPort && !options.pty)
        options.tcpPort = 50000;

    std::ofstream trace;
    std::mutex traceMutex;
    if (!traceFile.empty()) {
        // Opened for appending, so lines from earlier runs stay in the file.
        trace.open(traceFile, std::ios::app);
        if (!trace) {
            std::cerr << "kelvix-sim: cannot open trace file " << traceFile << '\n';
            return 1;
        }
        // Captures the stream and mutex by reference; both live in main until after server.stop.
        // The lock keeps lines written from the server thread whole, and std::endl flushes each
        // line as it is written.
        options.trace = [&](const TraceEntry& entry) {
            std::lock_guard lock(traceMutex);
            trace << formatTraceLine(entry) << std::endl;
        };
    }

    SimDevice device(identity, seed);
    device.setSampleCounterPattern(dsoCounter);
    // The init time is always set, with 500 ms as the default; the reset silence is set only when
    // it is given, otherwise SimDevice keeps its own value.
    device.setInitTime(milliseconds(initTime.value_or(500)));
    if (resetSilence)
        device.setResetSilence(milliseconds(*resetSilence));
    if (!configFile.empty()) {
        QString error;
        // Loaded after the identity and seed are applied, so the file's values replace them where
        // the file holds them. A failure ends the program with status 2, the same as a usage
        // error.
        const auto load = loadConfigFile(device, QString::fromLocal8Bit(configFile), &error);
        if (!load) {
            std::cerr << "kelvix-sim: " << error.toStdString() << '\n';
            return 2;
        }
        if (address)  // the command line's address goes over the file's
            device.setAddress(*address);
        for (const QString& line : load->reportLines())
            std::cerr << "kelvix-sim: " << line.toStdString() << '\n';
        // unsigned{} prints the 8 bit address as a number rather than as a character.
        std::cerr << "kelvix-sim: device address " << unsigned{device.address()} << '\n';
    }
    SimControl control(device);
    // Each fault is run in command line order as a control command before the server starts. Any
    // result that does not begin with "ok" (rfind with position 0 is a prefix test) ends the
    // program with a usage error.
    for (const auto& fault : faults) {
        const std::string result = control.execute(fault);
        if (result.rfind("ok", 0) != 0)
            return usageError("--fault '" + fault + "': " + result);
    }

    // The server thread must not take the signals; the main thread waits for them.
    sigset_t stopSignals;
    // SIGHUP is waited for together with SIGINT and SIGTERM.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Blocked before the server starts, because threads created later inherit the blocked mask.
    // The signals then stay pending for sigwait in the main thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a client that has gone away fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    SimServer server(device, options);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "kelvix-sim: " << error << '\n';
        return 1;
    }
    // Prints the port actually in use, which differs from the one asked for when any free port was
    // requested.
    if (options.tcpPort)
        std::cout << "tcp " << server.tcpPort() << '\n';
    if (options.pty)
        std::cout << "pty " << server.ptyPath() << '\n';
    if (options.controlPort)
        std::cout << "control " << server.controlPort() << '\n';
    // Flushed so that a process reading standard output through a pipe sees the lines at once.
    std::cout.flush();

    int received = 0;
    // Blocks until one of the three signals arrives, then stops the server and exits with 0.
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
