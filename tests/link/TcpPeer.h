/*
 * Serves a fake device from a background thread: a listening socket on a kernel-chosen loopback
 * port, then one connection at a time, going back to accepting once that connection is closed by
 * either side. Bytes that arrive pile up in a pending buffer, and each piece up to and including a
 * carriage return goes through parseRequest before the current script runs on the peer thread. The
 * script and greeting are guarded by a mutex and copied out before use, while the flags and the
 * request count are atomics the test thread reads directly. The destructor stops and joins the
 * thread before it closes any socket.
 */
#pragma once
// A tiny device on a loopback TCP port for the Ethernet transport tests: it accepts one
// connection at a time, cuts the incoming bytes into request frames and runs a script for
// each; the script sends replies (whole, in pieces, late), or closes the connection.

#include "LinkFixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvix::link::test {

class TcpPeer {
public:
    using Script = std::function<void(TcpPeer&, const Req&)>;

    TcpPeer()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // sin_port stays zero from value-initialisation, so bind lets the kernel pick a free port;
        // getsockname then reads back which one, so parallel tests do not compete for a fixed
        // port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The thread starts last, so run() already sees listen_ and port_ set.
        thread_ = std::thread([this] { run(); });
    }
    ~TcpPeer()
    {
        // run() checks stop_ between 10 ms polls, so the join returns once the current poll or
        // script ends; only after it may conn_ be closed here without racing the peer thread.
        stop_ = true;
        thread_.join();
        closeConnection();
        ::close(listen_);
    }

    std::uint16_t port() const { return port_; }
    void setScript(Script script)
    {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }
    // Bytes sent as soon as a connection is accepted.
    void setGreeting(std::string bytes)
    {
        std::lock_guard lock(mutex_);
        greeting_ = std::move(bytes);
    }
    // greeted_ turns true only after any greeting has been sent, so a test can wait on it before
    // draining the stream.
    bool greeted() const { return greeted_; }
    int requests() const { return requests_; }

    // --- for scripts (peer thread) ---
    void send(std::string_view bytes)
    {
        // MSG_NOSIGNAL makes a send to a peer that has gone away fail with an error instead of
        // raising SIGPIPE and ending the test process.
        if (conn_ >= 0)
            ::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void sendInPieces(std::string_view bytes, int pieces, std::chrono::milliseconds gap)
    {
        // Ceiling division, so all bytes go out; for example 25 bytes in 4 pieces gives step 7 and
        // pieces of 7, 7, 7 and 4. The gap also follows the last piece.
        const std::size_t step = (bytes.size() + pieces - 1) / pieces;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            send(bytes.substr(at, step));
            std::this_thread::sleep_for(gap);
        }
    }
    void closeConnection()
    {
        if (conn_ >= 0)
            ::close(conn_);
        conn_ = -1;
    }

private:
    void run()
    {
        std::string pending;
        char buffer[4096];
        while (!stop_) {
            if (conn_ < 0) {
                pollfd p{listen_, POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0)
                    continue;
                // pending is emptied so bytes left from a dropped connection are never joined with
                // the new one's.
                conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                pending.clear();
                std::string greeting;
                {
                    std::lock_guard lock(mutex_);
                    greeting = greeting_;
                }
                if (!greeting.empty())
                    send(greeting);
                greeted_ = true;
                continue;
            }
            pollfd p{conn_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            const ssize_t n = ::recv(conn_, buffer, sizeof buffer, 0);
            // Zero means the client closed and a negative value an error; either way the loop
            // returns to accepting.
            if (n <= 0) {
                closeConnection();
                continue;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            // The conn_ check stops handing out further frames once a script has closed the
            // connection; each piece still carries its CR, which parseRequest strips, and a piece
            // under eleven characters still counts as a request with an empty Req.
            for (std::size_t end; conn_ >= 0 && (end = pending.find('\r')) != std::string::npos;) {
                const Req r = parseRequest(pending.substr(0, end + 1));
                pending.erase(0, end + 1);
                ++requests_;
                Script script;
                {
                    std::lock_guard lock(mutex_);
                    // The script is copied under the lock and run outside it, so the test thread
                    // may replace it with setScript while a script sleeps or sends.
                    script = script_;
                }
                if (script)
                    script(*this, r);
            }
        }
    }

    int listen_ = -1;
    int conn_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> greeted_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    Script script_;
    std::string greeting_;
    std::thread thread_;
};

}  // namespace kelvix::link::test
