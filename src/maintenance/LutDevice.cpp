#include "maintenance/LutDevice.h"

#include "link/Link.h"
#include "params/AnswerDecoders.h"
#include "params/Payloads.h"

namespace kelvix::maintenance {

std::uint8_t LinkLutDevice::LUT_DownloadPage(const params::lut::RecordMemory& memory, std::uint32_t pageOffset, int cmd)
{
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
    const link::Answer reply = link_.Service_Query(params::payload::VR(ParamId, ParamInst));
    if (!reply) {
        link_.CommError();
        return 0;
    }
    return params::answer::value(*reply);
}

bool LinkLutDevice::LUT_WriteInt(std::uint32_t ParamId, std::uint32_t ParamInst, std::int32_t Value)
{
    if (link_.Service_Set(0, params::payload::VS(ParamId, ParamInst, Value)) != link::SetResult::Acknowledged) {
        link_.CommError();
        return true;
    }
    return false;
}

}  // namespace kelvix::maintenance
