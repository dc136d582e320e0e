#pragma once
// Bytes exchanged over loopback TCP connections to an in-process server, from the kernel's
// statistics of the sockets: both ends of such a connection belong to this process, so the
// bytes every connected socket on the server's port received add up to every byte that went
// over the connection in either direction. Costs a walk over /proc/self/fd; call it outside
// timed stretches or where its cost does not matter.

#include <linux/tcp.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace kelvix::bench {

inline std::uint64_t loopbackBytesExchanged(std::uint16_t port)
{
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        // Listening sockets and other descriptors have no peer; they fail here.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 || local.sin_family != AF_INET)
            continue;
        if (ntohs(local.sin_port) != port && ntohs(peer.sin_port) != port)
            continue;
        tcp_info info{};
        socklen_t infoLen = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLen) == 0)
            total += info.tcpi_bytes_received;
    }
    return total;
}

}  // namespace kelvix::bench
