#pragma once
// A scripted USB-serial bridge: records every write and every configuration call, delivers
// queued reply bytes (at once, after a time, or one byte at a time), and can go silent.
// It keeps its own clock: waitReadable() moves it on by the time the wait would take (to the
// next byte due, or by the whole wait when none is due) without sleeping, so a silent device
// costs no real time and a test can read how long an attempt lasted.

#include "link/BridgeDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvix::link::test {

class FakeBridge final : public BridgeDriver {
public:
    // --- script ---
    BridgeStatus countStatus = BridgeStatus::Ok;
    BridgeStatus listStatus = BridgeStatus::Ok;
    std::uint32_t devices = 1;
    std::vector<std::uint32_t> busy;  // indexes that cannot be opened
    // Called for every written frame; typically queues a reply.
    std::function<void(FakeBridge&, std::string_view frame)> onWrite;

    // Reply bytes become readable `afterMs` from now (0: at once).
    void queue(std::string bytes, int afterMs = 0)
    {
        pending_.push_back({nowUs + std::int64_t{afterMs} * 1000, std::move(bytes)});
    }
    // Each byte becomes readable on its own, the first `firstUs` from now and each further
    // one `everyUs` after the one before: a plain UART without a latency timer.
    void dribble(const std::string& bytes, std::int64_t everyUs, std::int64_t firstUs = 0)
    {
        for (std::size_t k = 0; k < bytes.size(); ++k)
            pending_.push_back({nowUs + firstUs + static_cast<std::int64_t>(k) * everyUs, bytes.substr(k, 1)});
    }

    // --- record ---
    std::vector<std::string> writes;
    std::vector<std::string> calls;  // configuration and lifecycle calls, in order
    int rounds = 0;                  // waitReadable calls
    std::int64_t nowUs = 0;          // the bridge's clock, in microseconds
    int statusCalls = 0;
    int readCalls = 0;
    std::string rx;  // bytes readable now

    // --- BridgeDriver ---
    BridgeStatus createDeviceInfoList(std::uint32_t& count) override
    {
        count = countStatus == BridgeStatus::Ok ? devices : 0;
        return countStatus;
    }
    BridgeStatus getDeviceInfoList(std::vector<BridgeDeviceInfo>& list) override
    {
        list.assign(devices, BridgeDeviceInfo{"fake", "fake"});
        return listStatus;
    }
    void addPort(const std::string& path) override { calls.push_back("addPort " + path); }

    bool open(std::uint32_t index) override
    {
        calls.push_back("open " + std::to_string(index));
        for (std::uint32_t b : busy)
            if (b == index)
                return false;
        if (index >= devices)
            return false;
        open_ = true;
        return true;
    }
    bool isOpen() const override { return open_; }
    void close() override
    {
        calls.push_back("close");
        open_ = false;
    }
    bool resetPort() override { return log("reset"); }

    bool setBaudRate(std::uint32_t baud) override { return log("baud " + std::to_string(baud)); }
    bool setDataCharacteristics8N1() override { return log("8N1"); }
    bool setFlowControlNone() override { return log("flow none"); }
    bool setTimeouts(std::uint32_t r, std::uint32_t w) override
    {
        return log("timeouts " + std::to_string(r) + "/" + std::to_string(w));
    }
    bool purge(unsigned queues) override { return log("purge " + std::to_string(queues)); }
    bool setResetPipeRetryCount(std::uint32_t n) override { return log("pipe retries " + std::to_string(n)); }
    bool setDeadmanTimeout(std::uint32_t ms) override { return log("deadman " + std::to_string(ms)); }
    bool setLatencyTimer(std::uint8_t ms) override { return log("latency " + std::to_string(ms)); }

    bool write(const char* data, std::size_t size, std::uint32_t& written) override
    {
        written = static_cast<std::uint32_t>(size);
        writes.emplace_back(data, size);
        if (onWrite)
            onWrite(*this, writes.back());
        release();
        return true;
    }
    bool getStatus(std::uint32_t& rxBytes) override
    {
        ++statusCalls;
        rxBytes = static_cast<std::uint32_t>(rx.size());
        return true;
    }
    bool read(char* data, std::size_t size, std::uint32_t& got) override
    {
        ++readCalls;
        got = static_cast<std::uint32_t>(std::min(size, rx.size()));
        rx.copy(data, got);
        rx.erase(0, got);
        return true;
    }
    bool waitReadable(int ms) override
    {
        ++rounds;
        release();
        if (!rx.empty())
            return true;
        // Sleep until the wait is over or the next byte arrives, whichever comes first.
        std::int64_t until = nowUs + std::int64_t{std::max(ms, 0)} * 1000;
        for (const Pending& p : pending_)
            until = std::min(until, std::max(p.due, nowUs));
        nowUs = until;
        release();
        return !rx.empty();
    }
    std::chrono::steady_clock::time_point now() const override
    {
        return std::chrono::steady_clock::time_point(std::chrono::microseconds(nowUs));
    }

private:
    bool log(std::string call)
    {
        calls.push_back(std::move(call));
        return true;
    }
    void release()
    {
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->due <= nowUs) {
                rx += it->bytes;
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    struct Pending {
        std::int64_t due;  // on the bridge's clock, in microseconds
        std::string bytes;
    };
    std::deque<Pending> pending_;
    bool open_ = true;
};

}  // namespace kelvix::link::test
