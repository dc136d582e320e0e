#pragma once
// The Ethernet transport: one TCP client to the device. A request is sent once; the reply
// is read with a receive timeout (ETH_QueryTimeout ms per read) and only the first frame
// decoded is judged. A reply that does not come in time, a stream that yields no frame
// within 300 read rounds, or a broken connection drops the link through CommError.
// Also the client operations of the Ethernet connection manager. Plain POSIX sockets with
// poll(), so that every wait ends exactly at its timeout or when data arrives.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvix::link {

class Link;

class EthTransport {
public:
    static constexpr std::uint16_t kDevicePort = 50000;
    static constexpr int kReceiveRounds = 300;
    static constexpr std::size_t kReceiveBufferSize = 10000;
    static constexpr std::size_t kSendBufferSize = 600;

    explicit EthTransport(Link& link);
    ~EthTransport();
    EthTransport(const EthTransport&) = delete;
    EthTransport& operator=(const EthTransport&) = delete;

    // Same results as the USB transport: query false on success, set 0 / 1 / 2.
    bool ETH_Query(char type, std::uint8_t address, std::string_view payload);
    std::uint8_t ETH_Set(char type, std::uint8_t address, std::string_view payload);
    // Builds and writes one request frame, returns its CRC; a failed write runs CommError.
    std::uint16_t ETH_SendFrame(char type, std::uint8_t address, std::string_view payload,
                                std::uint16_t sequenceNr);
    // Reads until one frame is decoded; gives up through CommError.
    void ETH_ReceiveFrame();
    // Closes the TCP client.
    void ETH_CommError() { close(); }

    // --- for the Ethernet connection manager ---
    // Closes any previous client and starts connecting without waiting. False when the
    // connection cannot even be started (empty or unknown host, no socket).
    bool startConnect(const std::string& host, std::uint16_t port = kDevicePort);
    // True once the connection stands. A connection that failed is closed (then false).
    bool isConnected();
    // Throws away every byte already waiting (pieces of up to 1000 bytes). False when the
    // client is not connected or a read fails.
    bool drainInput();
    void close();

private:
    enum class ReadResult : std::uint8_t { Data, Closed, Failed };
    ReadResult readWithTimeout(char* buffer, std::size_t size, std::size_t& got, int timeoutMs);
    bool dataAvailable() const;
    bool writeAll(const char* data, std::size_t size, int timeoutMs);

    Link& link_;
    int fd_ = -1;
    bool connected_ = false;
    int receiveTimeoutMs_ = 3000;
};

}  // namespace kelvix::link
