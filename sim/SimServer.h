#pragma once
// The simulator's I/O: a TCP port on the loopback interface and/or a pseudo-terminal, plus
// an optional line-based control port. One thread runs a poll() loop; each received
// request goes to the SimDevice and its reply is written as the reply's delivery hints say
// (delay, pieces, closing the connection). One TCP client at a time: a new connection
// replaces the previous one.
//
// In a test:
//     SimDevice device;
//     ServerOptions options;
//     options.tcpPort = 0;    // any free port
//     options.pty = true;
//     SimServer server(device, options);
//     ASSERT_TRUE(server.start());
//     connect to 127.0.0.1:server.tcpPort() or open server.ptyPath()

#include "PtyPort.h"
#include "SimControl.h"
#include "SimDevice.h"
#include "SimTrace.h"
#include "WirePacing.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvix::sim {

struct ServerOptions {
    std::optional<std::uint16_t> tcpPort;          // listen on tcpHost; 0 picks a free port
    std::string tcpHost = "127.0.0.1";             // a loopback address (127.0.0.0/8): several simulators
                                                   // can listen on the program's fixed device port
    bool pty = false;                              // open a pseudo-terminal
    std::optional<std::uint16_t> controlPort;      // line-based control port; 0 picks a free port
    milliseconds splitGap{20};                     // pause between the pieces of a split reply
    bool checkLineSpeed = false;                   // pty: ignore bytes the program sends at another speed
    std::uint32_t wireSpeed = 0;                   // > 0: answers paced as on a line at this baud (WirePacing.h)
    std::function<void(const TraceEntry&)> trace;  // called on the server thread
};

class SimServer {
public:
    SimServer(SimDevice& device, ServerOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Opens the ports and starts the server thread. False (and a reason) on failure.
    bool start(std::string* error = nullptr);
    void stop();

    std::uint16_t tcpPort() const { return tcpPort_; }
    std::uint16_t controlPort() const { return controlPort_; }
    std::string ptyPath() const { return pty_.path(); }

    // Closes the current TCP connection (any thread).
    void closeConnection();

    int connectionsAccepted() const { return accepted_.load(); }
    // Requests and bytes exchanged on the TCP and pty channels since start (any thread).
    WireCounts wireCounts() const { return counters_.snapshot(); }

private:
    enum class Port : std::uint8_t { Tcp, Pty };

    struct Channel {
        int fd = -1;
        std::uint64_t generation = 0;
        RequestParser parser;
        std::string out;
        bool closeWhenFlushed = false;
        WirePacer pacer;
    };
    struct Pending {
        Clock::time_point due;
        Port port;
        std::uint64_t generation;
        std::string bytes;
        bool closeAfter;
    };
    struct ControlClient {
        int fd = -1;
        std::string in;
        std::string out;
    };

    void run();
    void acceptTcp();
    void acceptControl();
    void readChannel(Port port);
    void serveControl(ControlClient& client, bool readable);
    void schedule(Port port, const Reply& reply, Clock::time_point now);
    void deliverDue(Clock::time_point now);
    void flush(Channel& channel, Port port);
    void closeTcp();
    void applyLineSpeed();
    void trace(Port port, const Request* request, const Reply* reply, std::string_view note);
    Channel& channel(Port port) { return port == Port::Tcp ? tcp_ : ptyChannel_; }

    SimDevice& device_;
    ServerOptions options_;
    SimControl control_;
    PtyPort pty_;
    int listenFd_ = -1;
    int controlListenFd_ = -1;
    int wakeFd_ = -1;
    std::uint16_t tcpPort_ = 0;
    std::uint16_t controlPort_ = 0;
    Channel tcp_;
    Channel ptyChannel_;
    std::vector<ControlClient> controlClients_;
    std::vector<Pending> pending_;
    std::optional<std::uint32_t> appliedSpeed_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> closeRequested_{false};
    std::atomic<int> accepted_{0};
    WireCounters counters_;
};

}  // namespace kelvix::sim
