#pragma once
// The Ethernet transport: one TCP client to the device. A request is sent once; the reply is
// read with a receive timeout (receiveTimeoutMs per read) and only the first frame decoded is
// judged. A reply that does not come in time, a stream that yields no frame within 300 read
// rounds, or a broken connection is reported as Broken, and the link is dropped.
// Also the client operations of the Ethernet connection steps. Plain POSIX sockets: a reply is
// waited for in a blocking receive ended by the socket's receive timeout, every other wait
// in poll(), so that each ends at its timeout or when data arrives.

#include "link/Transport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvix::link {

class EthTransport final : public Transport {
public:
    static constexpr std::uint16_t kDevicePort = 50000;
    static constexpr int kReceiveRounds = 300;
    static constexpr std::size_t kReceiveBufferSize = 10000;

    EthTransport() = default;
    ~EthTransport() override;
    EthTransport(const EthTransport&) = delete;
    EthTransport& operator=(const EthTransport&) = delete;

    // Transport: one attempt, one frame judged, broadcasts waited for like any set.
    Rules rules() const override;
    [[nodiscard]] bool writeFrame(std::string_view frame) override;
    void beginWait() override { frameRead_ = false; }
    [[nodiscard]] Step receiveStep(FrameParser& parser) override;
    void closeAfterFailure() override { close(); }

    std::uint32_t receiveTimeoutMs = 3000;  // per read and per write (timeout profile)

    // --- for the Ethernet connection steps ---
    // Closes any previous client and starts connecting without waiting. False when the
    // connection cannot even be started (empty or unknown host, no socket).
    [[nodiscard]] bool startConnect(const std::string& host, std::uint16_t port = kDevicePort);
    // True once the connection stands. A connection that failed is closed (then false).
    bool isConnected();
    // Throws away every byte already waiting (pieces of up to 1000 bytes). False when the
    // client is not connected or a read fails.
    [[nodiscard]] bool drainInput();
    void close();

private:
    enum class ReadResult : std::uint8_t { Data, Closed, Failed };
    ReadResult readWithTimeout(char* buffer, std::size_t size, std::size_t& got, int timeoutMs);
    bool dataAvailable() const;
    bool writeAll(const char* data, std::size_t size, int timeoutMs);
    void becomeConnected();
    // Sets the socket's receive timeout unless it is already set so; false when receives do
    // not block (then the poll-based wait is used).
    bool setReceiveTimeout(int timeoutMs);
    int timeoutMs() const;

    int fd_ = -1;
    bool connected_ = false;
    bool frameRead_ = false;
    bool blockingReads_ = false;
    int receiveTimeoutSetMs_ = -1;
};

}  // namespace kelvix::link
