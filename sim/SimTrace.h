#pragma once
// One trace line per handled request: when, on which port, the request, the reply.

#include "SimDevice.h"

#include <chrono>
#include <string>
#include <string_view>

namespace kelvix::sim {

struct TraceEntry {
    std::chrono::system_clock::time_point time;
    std::string_view port;             // "tcp", "pty"
    const Request* request = nullptr;  // nullptr: bytes that formed no request (note says why)
    const Reply* reply = nullptr;
    std::string_view note;
};

// "2024-05-01 12:00:00.123 tcp %01/0005 ?PR0102005801 -> answer 41C80000 [fault: ...]"
std::string formatTraceLine(const TraceEntry& entry);

std::string_view replyKindName(ReplyKind kind);

}  // namespace kelvix::sim
