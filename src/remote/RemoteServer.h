#pragma once
// The remote TCP server: one step per main cycle, never blocking. It listens on one port,
// serves one client at a time, takes one message per read and writes its reply in the next
// step, so that the action flags a command raised are consumed by the main cycle in between
// and the placeholder reports whether the service link survived them.
//
// States: 0 not started (or the listener could not be opened: retried every step and reported
// in the status line), 1 listening, 2 connected and receiving, 3 reply pending. A client that
// closes its connection, fails a write or sends more than kMaxPending characters without a
// carriage return is dropped and the server listens again.
//
// Nothing waits for its turn: a connection that comes while a client is served is answered
// with kBusyReply in the next step and closed, its bytes unread. A message whose client has
// already closed its connection (or shut down its sending side) is dropped, not run.

#include "remote/RemoteCommands.h"
#include "remote/RemoteFraming.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace kelvix::remote {

struct RemoteServerOptions {
    bool enabled = false;
    std::uint16_t port = 0;  // 0: any free port (listeningPort() tells which)
    QString bindAddress;     // an IPv4 address; empty: all local IPv4 addresses
};

class RemoteServer {
public:
    using Report = std::function<void(const QString&)>;
    using LinkNow = std::function<LinkAtSend()>;

    RemoteServer(RemoteCommands& commands, LinkNow link, Report status, Report trace);
    ~RemoteServer();
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    void configure(const RemoteServerOptions& options) { options_ = options; }

    // One step; called once per main cycle.
    void serveStep();

    enum class State : std::uint8_t { NotStarted = 0, Listening = 1, Receiving = 2, ReplyPending = 3 };
    State state() const { return state_; }
    bool clientConnected() const { return clientFd_ >= 0; }
    std::uint16_t listeningPort() const { return listeningPort_; }

    static constexpr int kReadSize = 1024;                    // bytes taken per step at most
    static constexpr qsizetype kMaxPending = 64 * 1024;       // characters kept without a carriage return
    static constexpr qsizetype kMaxUnsent = 4 * 1024 * 1024;  // reply bytes the client has not taken yet
    static constexpr char kBusyReply[] = ">ERROR Busy: another client is connected\r\n";

private:
    void openListener();
    void acceptClient();
    void turnAwayWaiting();
    void receive();
    void sendReply();
    bool flush();  // false when the client was dropped
    void dropClient(const QString& why);

    RemoteCommands& commands_;
    LinkNow link_;
    Report status_;
    Report trace_;
    RemoteServerOptions options_;

    State state_ = State::NotStarted;
    int listenFd_ = -1;
    int clientFd_ = -1;
    std::uint16_t listeningPort_ = 0;
    QString lastListenFailure_;
    QString received_;
    QString reply_;
    QByteArray unsent_;
};

}  // namespace kelvix::remote
