/*
 * Turns the device's answer texts into typed values by reading fixed-width hex fields at fixed
 * offsets. Most decoders read every field through the local `field` helper, which refuses a field
 * that runs past the answer's end or holds a non-hex character, and they also demand an exact
 * answer length, so a garbled answer gives nothing. The byte-array and sample-chunk decoders
 * instead bound their counts by what the answer really holds. sampleWritePosition and sampleChunk
 * read their header fields through HexToUi and HexToUc and return no optional result.
 */
#include "params/AnswerDecoders.h"

#include "link/HexCodec.h"

#include <algorithm>
#include <cctype>

namespace kelvix::params::answer {

using link::HexToUc;
using link::HexToUi;

namespace {

constexpr std::size_t kBytesLengthDigits = 4;
constexpr std::size_t kBytesDataStart = 6;  // after the length and the two skipped characters

constexpr std::size_t kValueDigits = 8;
constexpr std::size_t kLimitsLength = 2 + 8 + 8;
constexpr std::size_t kDeviceStatusLength = 2;
constexpr std::size_t kFirmwareVersionLength = 4 + 4;
constexpr std::size_t kUniqueIdLength = 6 * 4;
// The meta value field, 8 digits starting at character 30, ends exactly at the 38th character.
constexpr std::size_t kMetaLength = 38;
constexpr std::size_t kMetaValueStart = 30;

// The `digits`-digit field at `pos`, when every one of its characters is a hex digit.
std::optional<std::uint32_t> field(std::string_view answer, std::size_t pos, std::size_t digits)
{
    // Testing pos > size first keeps size - pos from wrapping around; e.g. size 10, pos 4, digits
    // 8 leaves 6 < 8 and gives nothing.
    if (pos > answer.size() || answer.size() - pos < digits)
        return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : answer.substr(pos, digits)) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        // Each character shifts in one hex digit, most significant first: "1A" builds 0x1, then
        // 0x1A = 26; eight digits fill the 32 bits exactly.
        v = (v << 4) | link::HEXtoNr(c);
    }
    return v;
}

}  // namespace

std::optional<std::int32_t> value(std::string_view answer)
{
    // The length check comes first, so a longer answer whose first 8 characters are valid hex is
    // still refused.
    const auto v = answer.size() == kValueDigits ? field(answer, 0, kValueDigits) : std::nullopt;
    if (!v)
        return std::nullopt;
    // The conversion to a signed value wraps, so "FFFFFFFF" decodes to -1.
    return static_cast<std::int32_t>(*v);
}

std::optional<sParLimits> limits(std::string_view answer)
{
    if (answer.size() != kLimitsLength)
        return std::nullopt;
    // The layout is type at 0 (2 digits), minimum at 2 (8) and maximum at 10 (8), together 18
    // characters.
    const auto type = field(answer, 0, 2);
    const auto minimum = field(answer, 2, 8);
    const auto maximum = field(answer, 10, 8);
    if (!type || !minimum || !maximum)
        return std::nullopt;
    return sParLimits{static_cast<std::uint8_t>(*type), *minimum, *maximum};
}

std::optional<BulkValues> bulkValues(std::string_view answer, std::size_t count)
{
    BulkValues out;
    // The count is capped before the length check, so a larger request expects only the capped
    // number of values; for a count of 3 the answer must be exactly 24 characters.
    out.count = std::min(count, kMaxBulkCount);
    if (answer.size() != kValueDigits * out.count)
        return std::nullopt;
    for (std::size_t k = 0; k < out.count; ++k) {
        const auto v = field(answer, kValueDigits * k, kValueDigits);
        if (!v)
            return std::nullopt;
        out.values[k] = static_cast<std::int32_t>(*v);
    }
    return out;
}

std::optional<ParBytes> bytes(std::string_view answer)
{
    static_assert(kBytesDataStart >= kBytesLengthDigits);
    const auto length = field(answer, 0, kBytesLengthDigits);
    // An answer shorter than 6 characters is refused even when its 4 length digits are valid.
    if (!length || answer.size() < kBytesDataStart)
        return std::nullopt;
    ParBytes out;
    const std::size_t announced = *length;
    // Only whole byte pairs after the header count: an 11-character answer holds (11 - 6) / 2 = 2
    // bytes, and its odd last character is ignored.
    const std::size_t present = answer.size() > kBytesDataStart ? (answer.size() - kBytesDataStart) / 2 : 0;
    // E.g. an announced length of 10 with 2 bytes present takes 2.
    out.length = std::min({announced, kBigParSize, present});
    link::HexToUcArray(std::span(out.bytes), answer, out.length, kBytesDataStart);
    return out;
}

DumpLineVerdict dumpLineVerdict(std::string_view answer)
{
    // Only the exact texts count, so "00" or "0 " is Unknown.
    if (answer == "0")
        return DumpLineVerdict::Accepted;
    if (answer == "1")
        return DumpLineVerdict::CrcWrong;
    return DumpLineVerdict::Unknown;
}

std::optional<std::uint8_t> deviceStatus(std::string_view answer)
{
    const auto v = answer.size() == kDeviceStatusLength ? field(answer, 0, 2) : std::nullopt;
    if (!v)
        return std::nullopt;
    return static_cast<std::uint8_t>(*v);
}

bool identityEquals(std::string_view answer, std::string_view expected)
{
    // Characters past the first kIdentityLength in either text are ignored.
    return answer.size() >= kIdentityLength && expected.size() >= kIdentityLength &&
           answer.substr(0, kIdentityLength) == expected.substr(0, kIdentityLength);
}

std::optional<FirmwareVersion> firmwareVersion(std::string_view answer)
{
    if (answer.size() != kFirmwareVersionLength)
        return std::nullopt;
    const auto version = field(answer, 0, 4);
    const auto build = field(answer, 4, 4);
    if (!version || !build)
        return std::nullopt;
    return FirmwareVersion{*version, *build};
}

std::uint8_t lookupTableStatus(std::string_view answer)
{
    // Exactly one character is required; "A" gives 10.
    const auto v = answer.size() == 1 ? field(answer, 0, 1) : std::nullopt;
    return v ? static_cast<std::uint8_t>(*v) : kLutStatusUnreadable;
}

std::optional<std::array<std::uint16_t, 6>> uniqueId(std::string_view answer)
{
    if (answer.size() != kUniqueIdLength)
        return std::nullopt;
    std::array<std::uint16_t, 6> id{};
    for (std::size_t k = 0; k < id.size(); ++k) {
        const auto group = field(answer, 4 * k, 4);
        if (!group)
            return std::nullopt;
        id[k] = static_cast<std::uint16_t>(*group);
    }
    return id;
}

std::uint16_t sampleWritePosition(std::string_view answer)
{
    return static_cast<std::uint16_t>(HexToUi(answer, 0));
}

SampleChunk sampleChunk(std::string_view answer)
{
    constexpr std::size_t kValuesStart = 10;  // next position (4), more (2), count (4)
    SampleChunk out;
    out.nextPosition = static_cast<std::uint16_t>(HexToUi(answer, 0));
    // The flag is set only when the two-digit field decodes to exactly 1.
    out.more = HexToUc(answer, 4) == 1;
    // Only whole 8-character values count: a 30-character answer yields (30 - 10) / 8 = 2 values,
    // even when its count field announces 5.
    const std::size_t present = answer.size() > kValuesStart ? (answer.size() - kValuesStart) / 8 : 0;
    out.count = std::min({static_cast<std::size_t>(HexToUi(answer, 6)), kMaxSampleValues, present});
    for (std::size_t k = 0; k < out.count; ++k)
        out.values[k] = link::HexToFloat(answer, kValuesStart + 8 * k);
    return out;
}

std::optional<ParameterMeta> parameterMeta(std::string_view answer)
{
    if (answer.size() != kMetaLength)
        return std::nullopt;
    const auto type = field(answer, 0, 2);
    const auto bits = field(answer, kMetaValueStart, kValueDigits);
    if (!type || !bits)
        return std::nullopt;
    return ParameterMeta{static_cast<std::uint8_t>(*type), *bits};
}

}  // namespace kelvix::params::answer
