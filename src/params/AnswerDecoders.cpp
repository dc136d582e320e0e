#include "params/AnswerDecoders.h"

#include "link/HexCodec.h"

#include <algorithm>
#include <cctype>

namespace kelvix::params::answer {

using link::HexToUc;
using link::HexToUi;
using link::HexToUl;

namespace {

constexpr std::size_t kBytesLengthDigits = 4;
constexpr std::size_t kBytesDataStart = 6;  // after the length and the two skipped characters

}  // namespace

std::int32_t value(std::string_view answer)
{
    return static_cast<std::int32_t>(HexToUl(answer, 0));
}

sParLimits limits(std::string_view answer)
{
    return sParLimits{HexToUc(answer, 0), HexToUl(answer, 2), HexToUl(answer, 10)};
}

BulkValues bulkValues(std::string_view answer, std::size_t count)
{
    BulkValues out;
    out.count = std::min(count, kMaxBulkCount);
    for (std::size_t k = 0; k < out.count; ++k)
        out.values[k] = static_cast<std::int32_t>(HexToUl(answer, 8 * k));
    return out;
}

ParBytes bytes(std::string_view answer)
{
    static_assert(kBytesDataStart >= kBytesLengthDigits);
    ParBytes out;
    const std::size_t announced = HexToUi(answer, 0);
    const std::size_t present = answer.size() > kBytesDataStart ? (answer.size() - kBytesDataStart) / 2 : 0;
    out.length = std::min({announced, kBigParSize, present});
    link::HexToUcArray(std::span(out.bytes), answer, out.length, kBytesDataStart);
    return out;
}

std::uint8_t firstDigit(std::string_view answer)
{
    return answer.empty() ? 0 : link::HEXtoNr(answer[0]);
}

std::uint8_t deviceStatus(std::string_view answer)
{
    return HexToUc(answer, 0);
}

bool identityEquals(std::string_view answer, std::string_view expected)
{
    return answer.size() >= kIdentityLength && expected.size() >= kIdentityLength &&
           answer.substr(0, kIdentityLength) == expected.substr(0, kIdentityLength);
}

FirmwareVersion firmwareVersion(std::string_view answer)
{
    return {HexToUi(answer, 0), HexToUi(answer, 4)};
}

std::uint8_t lookupTableStatus(std::string_view answer)
{
    if (answer.empty() || !std::isxdigit(static_cast<unsigned char>(answer.front())))
        return kLutStatusUnreadable;
    return link::HEXtoNr(answer.front());
}

std::array<std::uint16_t, 6> uniqueId(std::string_view answer)
{
    std::array<std::uint16_t, 6> id{};
    for (std::size_t k = 0; k < id.size(); ++k)
        id[k] = static_cast<std::uint16_t>(HexToUi(answer, 4 * k));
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
    out.more = HexToUc(answer, 4) == 1;
    const std::size_t present = answer.size() > kValuesStart ? (answer.size() - kValuesStart) / 8 : 0;
    out.count = std::min({static_cast<std::size_t>(HexToUi(answer, 6)), kMaxSampleValues, present});
    for (std::size_t k = 0; k < out.count; ++k)
        out.values[k] = link::HexToFloat(answer, kValuesStart + 8 * k);
    return out;
}

ParameterMeta parameterMeta(std::string_view answer)
{
    constexpr std::size_t kValueStart = 30;
    return ParameterMeta{HexToUc(answer, 0), HexToUl(answer, kValueStart)};
}

}  // namespace kelvix::params::answer
