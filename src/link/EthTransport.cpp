#include "link/EthTransport.h"

#include "link/FrameCodec.h"
#include "link/HexCodec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kelvix::link {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// poll() that resumes after signals and still ends at the deadline.
int pollUntil(pollfd& p, Clock::time_point deadline)
{
    for (;;) {
        const int r = ::poll(&p, 1, msLeft(deadline));
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

}  // namespace

EthTransport::~EthTransport()
{
    close();
}

// --- client --------------------------------------------------------------------------

bool EthTransport::startConnect(const std::string& host, std::uint16_t port)
{
    close();
    if (host.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return false;
    std::vector<const addrinfo*> candidates;
    for (const addrinfo* a = found; a; a = a->ai_next)
        candidates.push_back(a);
    // The devices speak IPv4: try those addresses first.
    std::stable_partition(candidates.begin(), candidates.end(),
                          [](const addrinfo* a) { return a->ai_family == AF_INET; });
    for (const addrinfo* a : candidates) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            fd_ = fd;
            becomeConnected();
            break;
        }
        if (errno == EINPROGRESS) {
            fd_ = fd;
            break;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return fd_ >= 0;
}

bool EthTransport::isConnected()
{
    if (fd_ < 0)
        return false;
    if (connected_)
        return true;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;  // still connecting
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        close();
        return false;
    }
    becomeConnected();
    return true;
}

bool EthTransport::dataAvailable() const
{
    int waiting = 0;
    return fd_ >= 0 && ::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0;
}

bool EthTransport::drainInput()
{
    if (!isConnected())
        return false;
    std::array<char, 1000> piece{};
    while (dataAvailable()) {
        const ssize_t n = ::recv(fd_, piece.data(), piece.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
    }
    return true;
}

void EthTransport::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    connected_ = false;
    blockingReads_ = false;
}

EthTransport::ReadResult EthTransport::readWithTimeout(char* buffer, std::size_t size, std::size_t& got, int timeoutMs)
{
    got = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    // The common case is one receive that blocks until the reply is there or the socket's
    // receive timeout ends it: one call per reply where a receive that finds nothing, a poll
    // and a second receive take three, and every call costs (most on a virtual machine).
    if (timeoutMs > 0 && setReceiveTimeout(timeoutMs)) {
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return ReadResult::Data;
        }
        if (n == 0)
            return ReadResult::Closed;
        if (errno != EINTR)
            return ReadResult::Failed;  // the receive timeout expired, or the connection broke
        // A signal cut the wait short: wait out the rest of the time below.
    }
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return ReadResult::Data;
        }
        if (n == 0)
            return ReadResult::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return ReadResult::Failed;
        pollfd p{fd_, POLLIN, 0};
        if (pollUntil(p, deadline) <= 0)
            return ReadResult::Failed;  // the receive timeout expired
    }
}

// The socket is made blocking once connected, for the receives; sends and the draining of
// old input still never block (MSG_DONTWAIT).
void EthTransport::becomeConnected()
{
    connected_ = true;
    receiveTimeoutSetMs_ = -1;
    const int flags = ::fcntl(fd_, F_GETFL);
    blockingReads_ = flags >= 0 && ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool EthTransport::setReceiveTimeout(int timeoutMs)
{
    if (!blockingReads_)
        return false;
    if (timeoutMs == receiveTimeoutSetMs_)
        return true;
    timeval t{};
    t.tv_sec = timeoutMs / 1000;
    t.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t) != 0) {
        receiveTimeoutSetMs_ = -1;
        return false;
    }
    receiveTimeoutSetMs_ = timeoutMs;
    return true;
}

bool EthTransport::writeAll(const char* data, std::size_t size, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd_, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd p{fd_, POLLOUT, 0};
        if (pollUntil(p, deadline) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
    return true;
}

// --- transport -----------------------------------------------------------------------

int EthTransport::timeoutMs() const
{
    return static_cast<int>(std::min<std::uint32_t>(receiveTimeoutMs, 0x7FFFFFFF));
}

Transport::Rules EthTransport::rules() const
{
    return Rules{.attempts = 1, .broadcastUnanswered = false, .stopWhenResetPending = false, .judgesOneFrame = true};
}

bool EthTransport::writeFrame(std::string_view frame)
{
    if (fd_ < 0 || !connected_)
        return false;
    return writeAll(frame.data(), frame.size(), timeoutMs());
}

// Reads until one frame is decoded. Only the bytes of the current read are fed: nothing is
// kept from one read, or one request, to the next; whatever follows the frame in its read is
// dropped. The second step of a request ends it.
Transport::Step EthTransport::receiveStep(FrameParser& parser)
{
    if (frameRead_)
        return Step::Over;
    frameRead_ = true;
    if (fd_ < 0 || !connected_)
        return Step::Broken;
    // Left uninitialised: only the bytes a read delivers are looked at.
    std::array<char, kReceiveBufferSize> buffer;
    int rounds = kReceiveRounds;
    while (rounds > 0) {
        std::size_t got = 0;
        const ReadResult r = readWithTimeout(buffer.data(), buffer.size(), got, timeoutMs());
        if (r == ReadResult::Failed)
            return Step::Broken;
        for (std::size_t k = 0; k < got; ++k) {
            if (parser.decode_data_frame(buffer[k]))
                return Step::Continue;
        }
        if (r == ReadResult::Data && dataAvailable())
            continue;  // more is already here: not a round
        --rounds;
        if (r == ReadResult::Closed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 1);
        }
    }
    return Step::Broken;
}

}  // namespace kelvix::link
