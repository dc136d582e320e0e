#pragma once
// Decoders of the device's answer payloads. Each one reads fixed-width hex fields at fixed
// positions. Pure functions: the answer text in, the decoded value out; nothing throws.
//
// An answer whose layout has a fixed length must have exactly that length and hex digits in
// every field that is read: anything else (one character short or long, a foreign character)
// decodes to nothing, and the caller treats it like a failed query. A value is never made up
// from a garbled answer. Only the answers that announce their own length ("?VB", "?RS" data)
// take what the announcement and the answer agree on.

#include "params/ParameterAccess.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvix::params::answer {

// "?PR", "?VR", and the bootloader's flag word: the 32-bit value, 8 characters.
std::optional<std::int32_t> value(std::string_view answer);

// "?PL", "?VL": type (2), minimum (8), maximum (8).
std::optional<sParLimits> limits(std::string_view answer);

// "?PX": `count` values (at most 50) of 8 characters each, in the order of the request; the
// answer holds exactly that many.
std::optional<BulkValues> bulkValues(std::string_view answer, std::size_t count);

// "?VB": length (4), two characters that carry nothing for us, then the bytes (2 each). The
// length must be 4 hex digits (else nothing); the length taken is the announced one, bounded
// by the 232-byte buffer and by the whole bytes really present in the answer, whose foreign
// characters count as 0.
std::optional<ParBytes> bytes(std::string_view answer);

// "?SD": the device's verdict on one settings line. Only the answer "0" is an acceptance and
// only "1" a CRC refusal; every other answer, empty or garbled included, is a verdict the
// program does not know (the device may not have stored the setting).
enum class DumpLineVerdict : std::uint8_t { Accepted, CrcWrong, Unknown };
DumpLineVerdict dumpLineVerdict(std::string_view answer);

// "?DS": the device state (2).
std::optional<std::uint8_t> deviceStatus(std::string_view answer);

// "?LT": the download status, one hex digit. An answer that is not exactly one hex digit is
// kLutStatusUnreadable, a status no device sends (never 0, "download successful").
inline constexpr std::uint8_t kLutStatusUnreadable = 0x10;
std::uint8_t lookupTableStatus(std::string_view answer);

// "?IF": whether the first 20 characters of the answer are the expected identity. An answer
// (or an expected text) shorter than 20 characters is not equal.
inline constexpr std::size_t kIdentityLength = 20;
bool identityEquals(std::string_view answer, std::string_view expected);

// "?VI": firmware version (4, hundredths: 450 is 4.50) and build number (4).
struct FirmwareVersion {
    std::uint32_t version = 0;
    std::uint32_t build = 0;

    friend bool operator==(const FirmwareVersion&, const FirmwareVersion&) = default;
};
std::optional<FirmwareVersion> firmwareVersion(std::string_view answer);

// "?ID": six 16-bit groups of 4 digits each, most significant digit first.
std::optional<std::array<std::uint16_t, 6>> uniqueId(std::string_view answer);

// "?RS" pointer query: the device's 16-bit write position (4).
std::uint16_t sampleWritePosition(std::string_view answer);

// "?RS" data read: next read position (4), "more" flag (2, 1 = more waiting), count (4), then
// the values (8 each, IEEE float bits). The count taken is the announced one, bounded by the
// 50 values asked for and by the whole values really present in the answer.
inline constexpr std::size_t kMaxSampleValues = 50;
struct SampleChunk {
    std::uint16_t nextPosition = 0;
    bool more = false;
    std::size_t count = 0;
    std::array<float, kMaxSampleValues> values{};
};
SampleChunk sampleChunk(std::string_view answer);

// "?VM": 38 characters: the type (2) at the start and the 32-bit value (8) at character 30;
// the characters between are not looked at.
struct ParameterMeta {
    std::uint8_t type = 0;
    std::uint32_t bits = 0;

    friend bool operator==(const ParameterMeta&, const ParameterMeta&) = default;
};
std::optional<ParameterMeta> parameterMeta(std::string_view answer);

}  // namespace kelvix::params::answer
