#pragma once
// Judging what the parser decoded against the request that is waiting for it. Both
// transports judge alike; they differ only in how long and how often they wait.

#include "link/FrameCodec.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace kelvix::link {

using TraceFn = std::function<void(const QString&)>;

struct PendingRequest {
    std::uint8_t address;
    std::uint16_t sequenceNr;
    std::uint16_t crc;  // sets only: the acknowledgement must echo it
};

// A query's answer slot: false = a valid answer (success), true = an error answer (failure),
// nothing = no answer or one that was rejected (keep waiting). A query checks the sequence
// number before the address and names a foreign address "Wrong Address Nr".
std::optional<bool> judgeQueryReply(FrameParser& parser, const PendingRequest& request, const TraceFn& trace);

// A set's acknowledge slot, then its answer slot: the set result (acknowledged, error answer),
// or nothing to keep waiting. A set checks the address first and says "Wrong Address".
std::optional<std::uint8_t> judgeSetReply(FrameParser& parser, const PendingRequest& request, const TraceFn& trace);

QString payloadTooLongText(std::size_t size);

}  // namespace kelvix::link
