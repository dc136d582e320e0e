#include "params/AnswerDecoders.h"

#include "link/HexCodec.h"

#include <algorithm>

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

}  // namespace kelvix::params::answer
