// kelvixctl remote: a client of Kelvix's remote-control text protocol. Sends each message
// (">" is added in front when missing, a carriage return at the end), waits for its reply
// and prints it without the leading ">" and the CR LF, one line per message. Messages come
// from the arguments, or one per line from standard input ("-").

#include "CtlCommand.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvix::ctl {

const std::string_view kRemoteUsage =
    "remote HOST PORT [MESSAGE...|-]\n"
    "remote [--host HOST] --port PORT [--timeout MS] [MESSAGE...|-]";

namespace {

constexpr std::string_view kRemoteHelp =
    "  MESSAGE: e.g. 'Is Connected<IsFlashReady' or 'Set Parameter|NAME|VALUE'; without MESSAGE or\n"
    "  with '-': one message per line from standard input. Prints each reply without '>' and CR LF.\n"
    "  --host default 127.0.0.1; --timeout: how long to wait for each reply (default 60000 ms).\n"
    "  Exit 0; 1 when the connection fails or a reply does not come.\n";

int usage(Streams& io, std::string_view message)
{
    return reportUsage(io, "remote", message, kRemoteUsage, kRemoteHelp);
}

// Plain decimal digits only, with no sign or 0x. At most ten digits always fit in unsigned long
// long, so the range test is exact, e.g. "65536" with max 65535 gives nullopt. Empty text also
// gives nullopt.
std::optional<unsigned> number(std::string_view text, unsigned max)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v <= max ? std::optional(static_cast<unsigned>(v)) : std::nullopt;
}

// Resolves host and port, then tries each address in turn until one connects, returning the first
// connected socket. error keeps the message from the last failed connect, and -1 means no address
// worked.
int connectTo(const std::string& host, unsigned port, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = ::gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Owns the socket and closes it on destruction. pending_ keeps bytes received past one reply for
// the next exchange, so replies arriving in one read are still handed out one per message.
class Session {
public:
    Session(int fd, int timeoutMs) : fd_(fd), timeoutMs_(timeoutMs) {}
    ~Session() { ::close(fd_); }

    // The reply to one message, without ">" and CR LF; nothing with `error` set on failure.
    std::optional<std::string> exchange(std::string message, std::string& error)
    {
        // A '>' is added only when missing, e.g. "Is Connected" is sent as ">Is Connected\r".
        if (message.empty() || message.front() != '>')
            message.insert(message.begin(), '>');
        message += '\r';
        // send may write only part of the message, so it loops until every byte is out. EINTR is
        // retried, and MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
        for (std::size_t done = 0; done < message.size();) {
            const ssize_t n = ::send(fd_, message.data() + done, message.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = std::string("send: ") + std::strerror(errno);
                return std::nullopt;
            }
            done += static_cast<std::size_t>(n);
        }
        // The deadline is fixed once, so the whole wait for one reply is bounded by the timeout
        // however many reads it takes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
        for (;;) {
            // Buffered data is checked before reading, so a reply that already arrived is returned
            // without waiting.
            const std::size_t end = pending_.find("\r\n");
            if (end != std::string::npos) {
                std::string reply = pending_.substr(0, end);
                pending_.erase(0, end + 2);
                if (!reply.empty() && reply.front() == '>')
                    reply.erase(0, 1);
                return reply;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                error = "no reply within " + std::to_string(timeoutMs_) + " ms";
                return std::nullopt;
            }
            pollfd p{fd_, POLLIN, 0};
            // An interrupted poll leaves revents empty, so the loop goes round again and
            // recomputes the time left.
            if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
                error = std::string("poll: ") + std::strerror(errno);
                return std::nullopt;
            }
            // POLLHUP and POLLERR are included so that recv reports a closed or failed socket
            // rather than the loop spinning until the deadline.
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n == 0) {
                error = "connection closed by the program";
                return std::nullopt;
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                error = std::string("receive: ") + std::strerror(errno);
                return std::nullopt;
            }
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    int timeoutMs_;
    std::string pending_;
};

}  // namespace

// Options may stand anywhere. An option given last, without its value, fails hasValue and falls
// through to the unknown-option test.
int runRemote(Args args, Streams& io)
{
    std::string host = "127.0.0.1";
    std::optional<unsigned> port;
    unsigned timeoutMs = 60000;
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--host" && hasValue) {
            host = std::string(args[++i]);
        } else if (a == "--port" && hasValue) {
            if (!(port = number(args[++i], 65535)))
                return usage(io, "--port needs 0..65535");
        } else if (a == "--timeout" && hasValue) {
            // Zero and values above 3600000 ms are rejected; the bound also keeps the int cast
            // below exact.
            const auto t = number(args[++i], 3600000);
            if (!t || *t == 0)
                return usage(io, "--timeout needs milliseconds");
            timeoutMs = *t;
        } else if (a == "-h" || a == "--help") {
            return usage(io, "help");
        } else if (a.size() > 2 && a.substr(0, 2) == "--") {
            return usage(io, "unknown option " + std::string(a));
        } else {
            positional.push_back(a);
        }
    }
    // Without --port, the first two positionals are HOST and PORT, and HOST then overrides any
    // --host.
    if (!port) {
        // The short form: HOST PORT first.
        if (positional.size() < 2 || !(port = number(positional[1], 65535)))
            return usage(io, "the port is missing");
        host = std::string(positional[0]);
        positional.erase(positional.begin(), positional.begin() + 2);
    }
    // Standard input is used when no message is left or the only one is "-"; a "-" among other
    // messages is sent as text.
    const bool fromInput = positional.empty() || (positional.size() == 1 && positional[0] == "-");

    std::string error;
    const int fd = connectTo(host, *port, error);
    if (fd < 0) {
        io.err << "kelvixctl remote: cannot connect to " << host << ":" << *port << ": " << error << '\n';
        return kExitFailed;
    }
    Session session(fd, static_cast<int>(timeoutMs));
    // One Session serves all messages in order. Each reply is flushed at once so it shows while
    // the next one is awaited, and the first failure stops the run.
    const auto one = [&](const std::string& message) {
        const std::optional<std::string> reply = session.exchange(message, error);
        if (!reply) {
            io.err << "kelvixctl remote: " << error << '\n';
            return false;
        }
        io.out << *reply << '\n' << std::flush;
        return true;
    };
    if (fromInput) {
        std::string line;
        // A trailing CR from CR LF input is removed and blank lines are skipped, so they are never
        // sent.
        while (std::getline(io.in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            if (!one(line))
                return kExitFailed;
        }
        return kExitOk;
    }
    for (std::string_view message : positional)
        if (!one(std::string(message)))
            return kExitFailed;
    return kExitOk;
}

}  // namespace kelvix::ctl
