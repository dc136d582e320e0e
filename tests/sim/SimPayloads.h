#pragma once
// Payload builders and answer readers for driving the simulated controller the way the
// program does ("?PR", "PS", "?PL", "?PX", "?VB", "VB"), for the catalogue and model tests.

#include "SimTestClient.h"

#include "link/HexCodec.h"

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvix::sim::test {

inline std::string hex2(std::uint32_t v)
{
    std::string s;
    link::AddUcHex(s, static_cast<std::uint8_t>(v));
    return s;
}
inline std::string hex4(std::uint32_t v)
{
    std::string s;
    link::AddUiHex(s, v);
    return s;
}
inline std::string hex8(std::uint32_t v)
{
    std::string s;
    link::AddUlHex(s, v);
    return s;
}
inline std::uint32_t bits(float f)
{
    return std::bit_cast<std::uint32_t>(f);
}
inline std::uint32_t bits(std::int32_t i)
{
    return static_cast<std::uint32_t>(i);
}

inline std::string parQuery(std::string_view cmd, std::uint32_t id, std::uint8_t inst)
{
    return std::string(cmd) + hex8(id) + hex2(inst);
}
inline std::string parSet(std::uint32_t id, std::uint8_t inst, std::uint32_t raw)
{
    return parQuery("PS", id, inst) + hex8(raw);
}
inline std::string bulkRead(std::span<const std::pair<std::uint32_t, std::uint8_t>> pairs)
{
    std::string s = "?PX" + hex2(static_cast<std::uint32_t>(pairs.size()));
    for (const auto& [id, inst] : pairs)
        s += hex8(id) + hex2(inst);
    return s;
}
inline std::string bigRead(std::uint32_t id, std::uint8_t inst)
{
    return "?VB" + hex4(id) + hex2(inst) + "00000000" + "00E8";
}
// A display-text write as the program sends it: the text and its terminating zero byte.
inline std::string bigWrite(std::uint32_t id, std::uint8_t inst, std::string_view text)
{
    std::string s =
        "VB" + hex4(id) + hex2(inst) + "00000000" + hex4(static_cast<std::uint32_t>(text.size() + 1)) + "01";
    for (char c : text)
        s += hex2(static_cast<std::uint8_t>(c));
    return s + "00";
}

// "?PL" answer: type, minimum, maximum.
struct Limits {
    int type = -1;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    float minF() const { return std::bit_cast<float>(min); }
    float maxF() const { return std::bit_cast<float>(max); }
    std::int32_t minI() const { return static_cast<std::int32_t>(min); }
    std::int32_t maxI() const { return static_cast<std::int32_t>(max); }
};
inline Limits parseLimits(std::string_view answer)
{
    return {link::HexToUc(answer, 0), link::HexToUl(answer, 2), link::HexToUl(answer, 10)};
}

// The error code of an error answer to a set, or 0 when the set was acknowledged.
inline int setResult(SimClient& client, std::string_view payload, Clock::time_point at)
{
    const Exchange ex = client.send(payload, at);
    if (ex.decoded.size() != 1)
        return -1;
    if (ex.decoded[0].kind == link::DecodedReply::Kind::Ack)
        return ex.decoded[0].echoedCrc == ex.requestCrc ? 0 : -1;
    return ex.decoded[0].isErrorAnswer() ? ex.decoded[0].errorCode() : -1;
}

}  // namespace kelvix::sim::test
