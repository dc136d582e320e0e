#pragma once
// Answers paced as on a serial line of a given speed, so that a client over loopback TCP or
// the pseudo-terminal sees the time a real line takes (10 bits a byte: start, 8 data, stop).
//
// The line is half duplex: a request and then its answer occupy it, one exchange after the
// other. An answer may leave once the line would have carried the request and the answer,
// counted from when the request's last byte arrived, or from when the line carried the
// exchange before it to the end, whichever is later. So answers keep their order, and a
// client that sends several requests at once waits for all exchanges in turn. A request
// that gets no answer still holds the line for its own bytes.
//
// The pacer only computes due times; the server keeps the answers in its queue of pending
// answers until then, so its loop never sleeps on them.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kelvix::sim {

class WirePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit WirePacer(std::uint32_t baud = 0) : baud_(baud) {}

    // Zero: no pacing, answers leave as soon as they are ready.
    std::uint32_t baud() const { return baud_; }
    // Time `bytes` bytes take on the line (zero without pacing).
    Clock::duration transferTime(std::size_t bytes) const;

    // Counts request bytes as the server reads them (everything up to a request's last byte).
    void received(std::size_t bytes) { requestBytes_ += bytes; }
    // The request whose last byte arrived at `arrived` is answered with `answerBytes` bytes
    // (0: nothing is sent): returns when the answer may leave. Without pacing: `arrived`.
    Clock::time_point answerDue(Clock::time_point arrived, std::size_t answerBytes);
    // A new connection: the line is free, no request bytes are pending.
    void reset();

private:
    std::uint32_t baud_;
    std::size_t requestBytes_ = 0;
    Clock::time_point lineFree_{};
};

// What a server exchanged with its clients, for benchmarks and tests (any thread reads).
struct WireCounts {
    std::uint64_t requests = 0;
    std::uint64_t bytesIn = 0;   // bytes read from clients
    std::uint64_t bytesOut = 0;  // bytes sent to clients, counted before the send

    WireCounts operator-(const WireCounts& earlier) const
    {
        return {requests - earlier.requests, bytesIn - earlier.bytesIn, bytesOut - earlier.bytesOut};
    }
};

class WireCounters {
public:
    void request() { requests_.fetch_add(1, std::memory_order_relaxed); }
    void in(std::size_t bytes) { bytesIn_.fetch_add(bytes, std::memory_order_relaxed); }
    void out(std::size_t bytes) { bytesOut_.fetch_add(bytes, std::memory_order_relaxed); }
    WireCounts snapshot() const
    {
        return {requests_.load(std::memory_order_relaxed), bytesIn_.load(std::memory_order_relaxed),
                bytesOut_.load(std::memory_order_relaxed)};
    }

private:
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::uint64_t> bytesIn_{0};
    std::atomic<std::uint64_t> bytesOut_{0};
};

}  // namespace kelvix::sim
