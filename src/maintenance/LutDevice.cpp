/*
 * Implements LutDevice over the link. Page writes and analysis queries go out as "?LT" queries
 * whose status digit is decoded from the answer, and table-control values are read and written
 * through DeviceServiceValues.
 */
#include "maintenance/LutDevice.h"

#include "link/Link.h"
#include "params/AnswerDecoders.h"
#include "params/Payloads.h"

namespace kelvix::maintenance {

std::uint8_t LinkLutDevice::LUT_DownloadPage(const params::lut::RecordMemory& memory, std::uint32_t pageOffset, int cmd)
{
    // Any cmd other than kLutWritePage sends the bare sub-command, with no page data.
    const std::string payload = cmd == kLutWritePage ? params::payload::LTpage(pageOffset, memory.page(pageOffset))
                                                     : params::payload::LT(static_cast<std::uint8_t>(cmd));
    const link::Answer reply = link_.Control_Query(payload);
    if (!reply) {
        link_.CommError();
        return kLutQueryFailed;
    }
    return params::answer::lookupTableStatus(*reply);
}

std::int32_t LinkLutDevice::LUT_ReadInt(std::uint32_t ParamId, std::uint32_t ParamInst)
{
    // A failed read has no value and counts as 0.
    return values_.readValue(ParamId, ParamInst).value_or(0);
}

bool LinkLutDevice::LUT_WriteInt(std::uint32_t ParamId, std::uint32_t ParamInst, std::int32_t Value)
{
    // True only for a Failed result, which is the interface's true-on-failure rule.
    return values_.writeValue(ParamId, ParamInst, Value) == params::CommandResult::Failed;
}

}  // namespace kelvix::maintenance
