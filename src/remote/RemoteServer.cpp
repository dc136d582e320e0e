#include "remote/RemoteServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace kelvix::remote {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Whether the peer has closed its connection (or at least its sending side), or the
// connection failed: whatever it sent last was sent by a client that no longer waits.
bool peerHasLeft(int fd)
{
    pollfd p{fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;  // cannot tell: treated as open; a failed read or write drops it later
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

RemoteServer::RemoteServer(RemoteCommands& commands, LinkNow link, Report status, Report trace)
    : commands_(commands), link_(std::move(link)), status_(std::move(status)), trace_(std::move(trace))
{
}

RemoteServer::~RemoteServer()
{
    if (clientFd_ >= 0)
        ::close(clientFd_);
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

void RemoteServer::serveStep()
{
    if (!options_.enabled)
        return;
    switch (state_) {
    case State::NotStarted: openListener(); break;
    case State::Listening: acceptClient(); break;
    case State::Receiving:
        turnAwayWaiting();
        reply_ = QStringLiteral(">");
        if (flush())
            receive();
        break;
    case State::ReplyPending:
        turnAwayWaiting();
        sendReply();
        break;
    }
}

void RemoteServer::openListener()
{
    const QString address = options_.bindAddress.isEmpty() ? QStringLiteral("0.0.0.0") : options_.bindAddress;
    const QString where = QStringLiteral("%1:%2").arg(address).arg(options_.port);
    QString failure;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(options_.port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &addr.sin_addr) != 1) {
        failure = QStringLiteral("not an IPv4 address");
    } else if (fd < 0) {
        failure = errnoText(errno);
    } else {
        const int on = 1;
        static_cast<void>(::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on));
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            failure = errnoText(errno);
    }
    if (!failure.isEmpty()) {
        if (fd >= 0)
            ::close(fd);
        // Retried every step; reported once per distinct failure so the status line stays readable.
        if (failure != lastListenFailure_) {
            lastListenFailure_ = failure;
            const QString text =
                QStringLiteral("Remote interface: cannot listen on %1 (%2), retrying").arg(where, failure);
            status_(text);
            trace_(text);
        }
        return;
    }
    listenFd_ = fd;
    listeningPort_ = ntohs(addr.sin_port);
    lastListenFailure_.clear();
    trace_(QStringLiteral("Remote interface listening on %1:%2").arg(address).arg(listeningPort_));
    // Any machine that reaches this one may then drive the device and write files: say so once.
    if (options_.bindAddress.isEmpty())
        status_(QStringLiteral("Remote interface open on all network addresses at port %1 without authentication: "
                               "restrict it with /RimoTCP_Bind and a firewall")
                    .arg(listeningPort_));
    state_ = State::Listening;
}

void RemoteServer::acceptClient()
{
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;  // nobody waiting (or the attempt was aborted): try again next step
    clientFd_ = fd;
    received_.clear();
    unsent_.clear();
    char host[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
    trace_(QStringLiteral("Remote client connected from %1:%2").arg(QLatin1String(host)).arg(ntohs(peer.sin_port)));
    state_ = State::Receiving;
}

void RemoteServer::turnAwayWaiting()
{
    // A client that has just left is not "another client": whoever connected after it (the
    // next command of a script, say) is served once the server has seen it go.
    if (peerHasLeft(clientFd_))
        return;
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;  // nobody else waiting
        static_cast<void>(::send(fd, kBusyReply, sizeof kBusyReply - 1, MSG_DONTWAIT | MSG_NOSIGNAL));
        // Our side is finished; what the caller already sent is read away and never run, so
        // that the close is orderly and the busy line reaches the caller.
        static_cast<void>(::shutdown(fd, SHUT_WR));
        char discard[kReadSize];
        while (::recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0) {
        }
        ::close(fd);
        trace_(QStringLiteral("Remote client turned away: another client is connected"));
    }
}

void RemoteServer::receive()
{
    char buffer[kReadSize];
    const ssize_t n = ::recv(clientFd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) {
        dropClient(QStringLiteral("closed by the client"));
        return;
    }
    if (n < 0) {
        if (!wouldBlock(errno))
            dropClient(errnoText(errno));
        return;
    }
    received_ += decodeWire(buffer, n);
    if (const std::optional<QString> body = takeMessage(received_)) {
        // A client that has already gone (or shut down its sending side) gets no reply, so
        // its message is not run either: nobody would learn what it did to the device.
        if (peerHasLeft(clientFd_)) {
            dropClient(QStringLiteral("closed by the client before its message was run"));
            return;
        }
        reply_ = commands_.ProcessMessage(*body);
        state_ = State::ReplyPending;
        return;
    }
    if (received_.size() > kMaxPending)
        dropClient(QStringLiteral("more than %1 characters without a carriage return").arg(kMaxPending));
}

void RemoteServer::sendReply()
{
    unsent_ += encodeAscii(finishReply(reply_, link_()));
    reply_.clear();
    state_ = State::Receiving;
    if (flush() && unsent_.size() > kMaxUnsent)
        dropClient(QStringLiteral("the client does not take its replies"));
}

bool RemoteServer::flush()
{
    while (!unsent_.isEmpty()) {
        const ssize_t n = ::send(clientFd_, unsent_.constData(), static_cast<std::size_t>(unsent_.size()),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (wouldBlock(errno))
                return true;  // the rest goes out in a later step
            dropClient(QStringLiteral("reply not sent: %1").arg(errnoText(errno)));
            return false;
        }
        unsent_.remove(0, n);
    }
    return true;
}

void RemoteServer::dropClient(const QString& why)
{
    trace_(QStringLiteral("Remote client dropped: %1").arg(why));
    ::close(clientFd_);
    clientFd_ = -1;
    received_.clear();
    reply_.clear();
    unsent_.clear();
    state_ = State::Listening;
}

}  // namespace kelvix::remote
