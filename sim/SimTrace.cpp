/*
 * Builds one readable trace line from a TraceEntry: a local-time stamp with milliseconds, the port
 * name, then the request's type, address, sequence number and escaped payload if there is one,
 * then the reply's kind, its body and note, and finally the entry's own note. Either the request
 * or the reply may be absent, and each part is simply skipped.
 */
#include "SimTrace.h"

#include "link/FrameText.h"

#include <cstdio>
#include <ctime>

namespace kelvix::sim {

std::string_view replyKindName(ReplyKind kind)
{
    switch (kind) {
    case ReplyKind::None: return "none";
    case ReplyKind::Ack: return "ack";
    case ReplyKind::Answer: return "answer";
    case ReplyKind::ErrorAnswer: return "error";
    }
    // An enum value that no case matches gives "?".
    return "?";
}

std::string formatTraceLine(const TraceEntry& entry)
{
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(entry.time);
    // The milliseconds within the second: 12:00:00.123 after the epoch gives a count ending in
    // 123, so the remainder is 123.
    const auto millis = duration_cast<milliseconds>(entry.time.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r fills a caller-owned struct, so the server thread can call this while other
    // threads use the C time functions.
    localtime_r(&seconds, &local);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));

    std::string line = stamp;
    line += ' ';
    line += entry.port;
    if (entry.request) {
        char head[32];
        // Address as two hex digits and sequence number as four, so address 1 and sequence 5 print
        // as "01/0005".
        std::snprintf(head, sizeof head, " %c%02X/%04X ", entry.request->type, entry.request->address,
                      entry.request->sequenceNr);
        line += head;
        line += link::escapeBytes(entry.request->payload);
    }
    if (entry.reply) {
        const Reply& reply = *entry.reply;
        line += " -> ";
        line += replyKindName(reply.kind);
        // For acks, four characters of the wire text starting at offset 7 are shown instead of the
        // payload. The size check keeps substr inside the string.
        if (reply.kind == ReplyKind::Ack && reply.wire.size() >= 11) {
            line += ' ';
            line += reply.wire.substr(7, 4);
        } else if (!reply.payload.empty()) {
            line += ' ';
            line += link::escapeBytes(reply.payload);
        }
        // A reply that should produce bytes but has no wire text is marked as not sent.
        if (reply.kind != ReplyKind::None && reply.wire.empty())
            line += " (not sent)";
        if (!reply.note.empty()) {
            line += " [";
            line += reply.note;
            line += ']';
        }
    }
    if (!entry.note.empty()) {
        line += " [";
        line += entry.note;
        line += ']';
    }
    return line;
}

}  // namespace kelvix::sim
