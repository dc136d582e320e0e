#pragma once
// Judging what the parser decoded against the request that is waiting for it. Every
// transport's replies are judged here alike; transports differ only in how long and how
// often they wait.

#include "link/FrameCodec.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>

namespace kelvix::link {

using TraceFn = std::function<void(const QString&)>;

struct PendingRequest {
    std::uint8_t address;
    std::uint16_t sequenceNr;
    std::uint16_t crc;  // sets only: the acknowledgement must echo it
};

enum class [[nodiscard]] ReplyVerdict : std::uint8_t{
    KeepWaiting,   // nothing arrived, or what arrived was rejected (traced)
    Answered,      // a query's valid answer (in the answer slot)
    Acknowledged,  // a set's acknowledgement
    ErrorAnswer,   // the device answered with an error code
};

// A query's answer slot. A query checks the sequence number before the address and names a
// foreign address "Wrong Address Nr".
ReplyVerdict judgeQueryReply(FrameParser& parser, const PendingRequest& request, const TraceFn& trace);

// A set's acknowledge slot, then its answer slot. A set checks the address first and says
// "Wrong Address".
ReplyVerdict judgeSetReply(FrameParser& parser, const PendingRequest& request, const TraceFn& trace);

QString payloadTooLongText(std::size_t size);

}  // namespace kelvix::link
