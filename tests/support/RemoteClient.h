#pragma once
// A plain TCP client of the remote protocol for tests: sends bytes, and collects replies while
// the test runs the server's steps (the server never blocks, so both sides share one thread).

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace kelvix::test {

class RemoteClient {
public:
    RemoteClient() = default;
    ~RemoteClient() { close(); }
    RemoteClient(const RemoteClient&) = delete;
    RemoteClient& operator=(const RemoteClient&) = delete;

    bool connect(std::uint16_t port, const char* host = "127.0.0.1")
    {
        close();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        ::inet_pton(AF_INET, host, &addr.sin_addr);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }

    // Sends everything; false when the connection broke.
    bool send(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Everything received so far (does not wait).
    std::string drain()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                received_.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0)
                closedByPeer_ = true;
            break;
        }
        return received_;
    }

    // Runs `step` until a whole reply (up to CR LF) has arrived; the reply with its CR LF, or
    // nothing when `giveUp` passed first.
    std::optional<std::string> reply(const std::function<void()>& step,
                                     std::chrono::milliseconds giveUp = std::chrono::seconds(20))
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            drain();
            const std::size_t end = received_.find("\r\n");
            if (end != std::string::npos) {
                std::string line = received_.substr(0, end + 2);
                received_.erase(0, end + 2);
                return line;
            }
            if (clock.elapsed() > giveUp.count())
                return std::nullopt;
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    bool closedByPeer()
    {
        drain();
        return closedByPeer_;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        received_.clear();
        closedByPeer_ = false;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string received_;
    bool closedByPeer_ = false;
};

}  // namespace kelvix::test
