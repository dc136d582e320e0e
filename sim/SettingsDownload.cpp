// "?SD": one settings-dump line sent to the device. The device checks the line's CRC against
// its own firmware (identification, version, build) and, when it matches, stores the value
// as a parameter write would. The answer is one hex digit.

#include "SimDevice.h"
#include "params/SettingsDump.h"

namespace kelvix::sim {

SimDevice::Outcome SimDevice::cmdSettingsDownload(std::string_view args, const Request&, Clock::time_point now)
{
    const auto setting = params::parseDumpLine(args);
    if (!setting)
        return answer(std::string(1, static_cast<char>('0' + static_cast<int>(DumpVerdict::Malformed))));
    const params::DumpFirmware firmware{identity_.version, identity_.build, identity_.identification};
    DumpVerdict verdict = DumpVerdict::Accepted;
    if (!params::dumpLineValid(*setting, firmware)) {
        verdict = DumpVerdict::CrcWrong;
    } else if (store32_.set(setting->id, setting->instance, setting->value) != SetResult::Ok) {
        verdict = DumpVerdict::Refused;
    } else {
        onWritten(setting->id, setting->instance, setting->value, now);
    }
    return answer(std::string(1, static_cast<char>('0' + static_cast<int>(verdict))));
}

}  // namespace kelvix::sim
