#pragma once
// A query's answer decoded, with a garbled answer taking the road of a missing one: the
// caller's read fails and the link is torn down (CommError), so the connection manager
// rebuilds it and reads the configuration afresh. No value is made up from a garbled answer.

#include "link/Link.h"

#include <optional>

namespace kelvix::params {

template <typename Decoder>
auto decodedOrCommError(link::Link& link, const link::Answer& reply, Decoder decode) -> decltype(decode(*reply))
{
    if (reply) {
        if (auto decoded = decode(*reply))
            return decoded;
    }
    link.CommError();
    return std::nullopt;
}

}  // namespace kelvix::params
