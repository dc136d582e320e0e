/*
 * Runs one server thread that serves a SimDevice over an optional loopback TCP port, an optional
 * pseudo-terminal and an optional control port. Each loop polls an eventfd, the listeners, the
 * single TCP client, the pty master and the control clients. Bytes from TCP or the pty feed the
 * channel's RequestParser, and each complete request goes to device_.handle. The reply is cut into
 * timed Pending pieces tagged with the channel's generation; deliverDue later appends them to the
 * channel's output buffer and flushes it. Other threads reach the loop only by setting a flag and
 * writing to the eventfd, as stop() and closeConnection() do.
 */
#include "SimServer.h"

#include "LineSpeed.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvix::sim {

namespace {

// When appending a due piece would push a channel's unsent output past 1 MiB, deliverDue discards
// that whole piece.
constexpr std::size_t kMaxOutput = 1 << 20;  // per channel; a reader that never reads loses the rest

// A listening socket on host:port (0: any free port), host a loopback address; returns the fd
// and the port.
int listenOn(const std::string& host, std::uint16_t port, std::uint16_t& boundPort, std::string* error)
{
    in_addr address{};
    // inet_pton with AF_INET accepts only dotted IPv4, and the first octet must be 127, so any
    // 127.x.y.z address is allowed.
    if (inet_pton(AF_INET, host.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
        if (error)
            *error = "not a loopback address: " + host;
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error)
            *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int yes = 1;
    // The result is ignored; the option only lets a restarted server rebind a port that still has
    // connections in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr = address;
    socklen_t len = sizeof addr;
    // getsockname reads back the port the kernel picked when `port` was 0, so boundPort reports
    // the real port.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (error)
            *error = "listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    boundPort = ntohs(addr.sin_port);
    return fd;
}

// The wait until `due` for ppoll(): to the microsecond, since paced answers are due a few
// hundred microseconds after their request.
timespec waitUntil(Clock::time_point due, Clock::time_point now)
{
    // Rounding up means ppoll never wakes before `due`. A due time already passed gives a zero
    // timeout, and 1.25 s gives {1, 250000000}.
    const auto wait = due <= now ? std::chrono::nanoseconds(0) : std::chrono::ceil<std::chrono::nanoseconds>(due - now);
    return {static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
}

}  // namespace

SimServer::SimServer(SimDevice& device, ServerOptions options)
    : device_(device), options_(std::move(options)), control_(device, this)
{
}

SimServer::~SimServer()
{
    stop();
}

bool SimServer::start(std::string* error)
{
    // A running server returns true and keeps its old options and sockets.
    if (thread_.joinable())
        return true;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        if (error)
            *error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    // Each failure path calls stop(), which closes whatever was opened so far. No thread exists
    // yet, so stop() does no join.
    if (options_.tcpPort && (listenFd_ = listenOn(options_.tcpHost, *options_.tcpPort, tcpPort_, error)) < 0) {
        stop();
        return false;
    }
    if (options_.controlPort &&
        (controlListenFd_ = listenOn("127.0.0.1", *options_.controlPort, controlPort_, error)) < 0) {
        stop();
        return false;
    }
    if (options_.pty) {
        if (!pty_.open(error)) {
            stop();
            return false;
        }
        ptyChannel_.fd = pty_.masterFd();
    }
    tcp_.pacer = ptyChannel_.pacer = WirePacer(options_.wireSpeed);
    // This is reset before the thread starts so that an earlier stop() cannot end the new loop at
    // once.
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void SimServer::stop()
{
    // The flag is set before the wake-up write, so the woken loop sees it when it checks the while
    // condition.
    stopping_ = true;
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    // The sockets are closed only after the join, so the loop thread never uses an fd that has
    // been closed.
    closeTcp();
    for (auto& client : controlClients_)
        ::close(client.fd);
    controlClients_.clear();
    // Every fd is set to -1, so a second stop() (the destructor after a failed start, for example)
    // closes nothing twice.
    for (int* fd : {&listenFd_, &controlListenFd_, &wakeFd_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    ptyChannel_.fd = -1;
    pty_.close();
}

void SimServer::closeConnection()
{
    // The TCP socket itself is closed on the server thread, which clears this flag at 529.
    closeRequested_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
}

void SimServer::run()
{
    std::vector<pollfd> fds;
    while (!stopping_) {
        // This runs every iteration, so a speed change from "CS" or a reset reaches the pty before
        // the next read.
        applyLineSpeed();
        fds.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        if (listenFd_ >= 0)
            fds.push_back({listenFd_, POLLIN, 0});
        if (controlListenFd_ >= 0)
            fds.push_back({controlListenFd_, POLLIN, 0});
        for (Channel* ch : {&tcp_, &ptyChannel_}) {
            if (ch->fd >= 0)
                fds.push_back({ch->fd, static_cast<short>(POLLIN | (ch->out.empty() ? 0 : POLLOUT)), 0});
        }
        for (const auto& client : controlClients_)
            fds.push_back({client.fd, static_cast<short>(POLLIN | (client.out.empty() ? 0 : POLLOUT)), 0});

        timespec timeout{};
        if (!pending_.empty()) {
            const auto earliest = std::min_element(pending_.begin(), pending_.end(),
                                                   [](const Pending& a, const Pending& b) { return a.due < b.due; });
            timeout = waitUntil(earliest->due, Clock::now());
        }
        // Without pending replies, ppoll waits with no timeout until an fd or the eventfd wakes
        // it. An error other than EINTR ends the thread.
        if (ppoll(fds.data(), fds.size(), pending_.empty() ? nullptr : &timeout, nullptr) < 0 && errno != EINTR)
            break;

        for (const pollfd& p : fds) {
            if (p.revents == 0)
                continue;
            if (p.fd == wakeFd_) {
                std::uint64_t value;
                // Reading the eventfd resets its counter, so it stops polling readable.
                [[maybe_unused]] auto n = read(wakeFd_, &value, sizeof value);
                if (closeRequested_.exchange(false))
                    closeTcp();
            } else if (p.fd == listenFd_) {
                acceptTcp();
            } else if (p.fd == controlListenFd_) {
                acceptControl();
            } else if (p.fd == tcp_.fd) {
                if (p.revents & (POLLIN | POLLHUP | POLLERR))
                    readChannel(Port::Tcp);
                // readChannel may have closed the connection, so tcp_.fd is checked before
                // flushing.
                if (tcp_.fd >= 0 && (p.revents & POLLOUT))
                    flush(tcp_, Port::Tcp);
            } else if (p.fd == ptyChannel_.fd) {
                if (p.revents & POLLIN)
                    readChannel(Port::Pty);
                if (p.revents & POLLOUT)
                    flush(ptyChannel_, Port::Pty);
            } else {
                for (auto& client : controlClients_) {
                    if (client.fd == p.fd)
                        serveControl(client, (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0);
                }
            }
        }
        // Control clients closed in serveControl carry fd -1 and are removed here, after the
        // pollfd loop has finished with them.
        controlClients_.erase(std::remove_if(controlClients_.begin(), controlClients_.end(),
                                             [](const ControlClient& c) { return c.fd < 0; }),
                              controlClients_.end());
        // This runs after every wake-up, whatever caused it, so replies that fall due during other
        // work still go out.
        deliverDue(Clock::now());
    }
}

void SimServer::acceptTcp()
{
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    const int yes = 1;
    // Nagle is disabled so that small frames and split segments go out when written, without being
    // merged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // A new connection always replaces the old one. The generation bump in closeTcp orphans the
    // old connection's pending replies, even when this connection is refused below.
    closeTcp();
    ++accepted_;
    // resetting() takes the device's lock and brings the device up to the current time.
    if (device_.resetting()) {
        // A restarting controller has no network stack yet.
        ::close(fd);
        trace(Port::Tcp, nullptr, nullptr, "connection refused while restarting");
        return;
    }
    tcp_.fd = fd;
    // A fresh parser and pacer keep half-received bytes and pacing from the previous connection
    // out of this one.
    tcp_.parser = RequestParser();
    tcp_.pacer.reset();
    tcp_.out.clear();
    tcp_.closeWhenFlushed = false;
}

void SimServer::acceptControl()
{
    const int fd = accept4(controlListenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0)
        controlClients_.push_back({fd, {}, {}});
}

void SimServer::closeTcp()
{
    if (tcp_.fd >= 0)
        ::close(tcp_.fd);
    tcp_.fd = -1;
    // deliverDue compares this generation with each piece's, so pieces scheduled before a close
    // are never sent on a later connection.
    ++tcp_.generation;
    tcp_.out.clear();
    tcp_.closeWhenFlushed = false;
}

void SimServer::readChannel(Port port)
{
    Channel& ch = channel(port);
    char buffer[4096];
    const ssize_t n = read(ch.fd, buffer, sizeof buffer);
    if (n <= 0) {
        // EOF and hard errors close only TCP. The pty channel stays open whatever read returns.
        if (port == Port::Tcp && (n == 0 || (errno != EAGAIN && errno != EINTR)))
            closeTcp();
        return;
    }
    // With checkLineSpeed, a read made while the pty's speed differs from the device's is dropped
    // whole: it is traced, but neither counted nor parsed.
    if (port == Port::Pty && options_.checkLineSpeed) {
        const auto line = getLineSpeed(pty_.slaveFd());
        const std::uint32_t speed = device_.lineSpeed();
        if (line && *line != speed) {
            const std::string note = "ignored " + std::to_string(n) + " bytes sent at " + std::to_string(*line) +
                                     " baud, device listens at " + std::to_string(speed);
            trace(port, nullptr, nullptr, note);
            return;
        }
    }
    counters_.in(static_cast<std::size_t>(n));
    // All requests in one read share this time point, so the device sees them as arriving
    // together.
    const auto now = Clock::now();
    for (ssize_t i = 0; i < n; ++i) {
        ch.pacer.received(1);
        const auto request = ch.parser.feed(buffer[i]);
        if (!request)
            continue;
        counters_.request();
        const Reply reply = device_.handle(*request, now);
        trace(port, &*request, &reply, {});
        // A reply that closes instead of answering sends no bytes, so the pacer is told 0.
        const std::size_t sent = reply.close == CloseMode::Instead ? 0 : reply.wire.size();
        schedule(port, reply, ch.pacer.answerDue(now, sent));
        // Bytes left in the buffer after a closing reply belong to the closed connection and are
        // discarded.
        if (port == Port::Tcp && tcp_.fd < 0)
            return;  // the reply closed the connection
    }
}

void SimServer::schedule(Port port, const Reply& reply, Clock::time_point now)
{
    Channel& ch = channel(port);
    if (reply.close == CloseMode::Instead) {
        if (port == Port::Tcp)
            closeTcp();
        return;
    }
    if (reply.wire.empty())
        return;
    const auto due = now + reply.delay;
    // The number of pieces is clamped to 1..size so that no piece is empty, and the last piece
    // takes the remainder. For example, 10 bytes in 3 segments become pieces of 3, 3 and 4.
    const std::size_t pieces = std::clamp<std::size_t>(static_cast<std::size_t>(reply.segments), 1, reply.wire.size());
    const std::size_t size = reply.wire.size() / pieces;
    for (std::size_t i = 0; i < pieces; ++i) {
        const std::size_t begin = i * size;
        const std::size_t length = i + 1 == pieces ? reply.wire.size() - begin : size;
        // Each piece is due splitGap after the one before. Only the last piece carries the
        // close-after-reply mark.
        pending_.push_back({due + i * options_.splitGap, port, ch.generation, reply.wire.substr(begin, length),
                            i + 1 == pieces && reply.close == CloseMode::AfterReply});
    }
}

void SimServer::deliverDue(Clock::time_point now)
{
    // A stable sort keeps the pieces of one reply, and replies due at the same time, in the order
    // they were scheduled.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
    std::size_t done = 0;
    for (; done < pending_.size() && pending_[done].due <= now; ++done) {
        Pending& p = pending_[done];
        Channel& ch = channel(p.port);
        // Orphaned pieces still count toward `done`, so they are erased along with the delivered
        // ones.
        if (ch.fd < 0 || ch.generation != p.generation)
            continue;  // the connection it was meant for is gone
        if (ch.out.size() + p.bytes.size() <= kMaxOutput) {
            ch.out += p.bytes;
            counters_.out(p.bytes.size());  // before sending: no client sees bytes not yet counted
        }
        // A piece dropped by the size cap still passes on its close mark.
        ch.closeWhenFlushed = ch.closeWhenFlushed || p.closeAfter;
        flush(ch, p.port);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
}

void SimServer::flush(Channel& ch, Port port)
{
    while (!ch.out.empty()) {
        const ssize_t n = port == Port::Tcp ? send(ch.fd, ch.out.data(), ch.out.size(), MSG_NOSIGNAL)
                                            : write(ch.fd, ch.out.data(), ch.out.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // For the pty, bytes that fail to send stay in `out` for the next POLLOUT. A hard TCP
            // error closes the connection, which also clears `out`.
            if (errno != EAGAIN && port == Port::Tcp)
                closeTcp();
            return;  // EAGAIN: wait for POLLOUT
        }
        ch.out.erase(0, static_cast<std::size_t>(n));
    }
    // This is reached only with `out` empty, so a close after the reply happens once the last byte
    // has been handed to the socket.
    if (ch.closeWhenFlushed && port == Port::Tcp)
        closeTcp();
    ch.closeWhenFlushed = false;
}

void SimServer::serveControl(ControlClient& client, bool readable)
{
    if (readable) {
        char buffer[1024];
        const ssize_t n = read(client.fd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            ::close(client.fd);
            client.fd = -1;
            return;
        }
        if (n > 0)
            client.in.append(buffer, static_cast<std::size_t>(n));
        std::size_t nl;
        // Each newline-terminated line is executed in order, and its result is queued with a
        // newline.
        while ((nl = client.in.find('\n')) != std::string::npos) {
            const std::string line = client.in.substr(0, nl);
            client.in.erase(0, nl + 1);
            client.out += control_.execute(line) + "\n";
        }
        // A partial line longer than 4096 bytes with no newline is thrown away.
        if (client.in.size() > 4096)
            client.in.clear();
    }
    while (!client.out.empty()) {
        const ssize_t w = send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
        // Any failure or EAGAIN stops here. The unsent rest keeps POLLOUT requested for this
        // client.
        if (w <= 0)
            break;  // EAGAIN: POLLOUT brings us back
        client.out.erase(0, static_cast<std::size_t>(w));
    }
}

void SimServer::applyLineSpeed()
{
    // With checkLineSpeed, the client sets the pty speed and readChannel checks it; otherwise the
    // server sets the device's speed.
    if (pty_.slaveFd() < 0 || options_.checkLineSpeed)
        return;
    const std::uint32_t speed = device_.lineSpeed();
    // appliedSpeed_ changes only on success, so a failed setting is tried again on the next loop.
    if (appliedSpeed_ != speed && setLineSpeed(pty_.slaveFd(), speed))
        appliedSpeed_ = speed;
}

void SimServer::trace(Port port, const Request* request, const Reply* reply, std::string_view note)
{
    if (!options_.trace)
        return;
    // Traces use wall-clock time while scheduling uses the steady clock. The request and reply
    // pointers are valid only during the callback.
    TraceEntry entry{std::chrono::system_clock::now(), port == Port::Tcp ? "tcp" : "pty", request, reply, note};
    options_.trace(entry);
}

}  // namespace kelvix::sim
