// "?LT": the lookup-table download, answered by the device's lookup-table side.

#include "SimDevice.h"

#include "link/HexCodec.h"

namespace kelvix::sim {

SimDevice::Outcome SimDevice::cmdLookupTable(std::string_view args, const Request&, Clock::time_point now)
{
    const std::optional<std::uint8_t> status = lut_.request(args);
    if (!status)
        return refuse(DeviceError::MalformedRequest);
    lut_.advance(now, store16_);  // the table status follows the download at once
    std::string s;
    link::AddDigitHex(s, *status);
    return answer(s);
}

}  // namespace kelvix::sim
