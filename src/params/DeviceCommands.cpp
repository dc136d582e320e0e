#include "params/DeviceCommands.h"

#include "link/HexCodec.h"
#include "link/Link.h"
#include "params/Payloads.h"

#include <QThread>

#include <algorithm>

namespace kelvix::params {

using link::HexToUc;
using link::HexToUi;
using link::HexToUl;

DeviceCommands::DeviceCommands(link::Link& link, std::function<bool()> serviceComDisabled,
                               std::function<void(const QString&)> DebugMsg)
    : link_(link), serviceComDisabled_(std::move(serviceComDisabled)), DebugMsg_(std::move(DebugMsg)) {}

bool DeviceCommands::PAR_Get(std::uint32_t ParID, std::uint32_t Inst, std::int32_t& value) {
    const link::Answer answer = link_.Service_Query(payload::PR(ParID, Inst));
    if (!answer) {
        link_.CommError();
        return true;
    }
    value = static_cast<std::int32_t>(HexToUl(*answer, 0));
    return false;
}

bool DeviceCommands::PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::int32_t value) {
    if (link_.Service_Set(0, payload::PS(ParID, Inst, value)) != link::SetResult::Acknowledged) {
        link_.CommError();
        return true;
    }
    return false;
}

sParLimits DeviceCommands::PAR_GetLimit(std::uint32_t ParID, std::uint32_t Inst) {
    const link::Answer answer = link_.Service_Query(payload::PL(ParID, Inst));
    if (!answer) {
        link_.CommError();
        return sParLimits{};
    }
    const std::string_view a = *answer;
    return sParLimits{HexToUc(a, 0), HexToUl(a, 2), HexToUl(a, 10)};
}

bool DeviceCommands::PAR_GetMultiple(std::span<const ParRef> refs, std::span<std::int32_t> values) {
    const std::size_t n = std::min({refs.size(), values.size(), kMaxBulkCount});
    const link::Answer answer = link_.Service_Query(payload::PX(refs.first(n)));
    if (!answer)
        return true;
    const std::string_view a = *answer;
    for (std::size_t k = 0; k < n; ++k)
        values[k] = static_cast<std::int32_t>(HexToUl(a, 8 * k));
    return false;
}

bool DeviceCommands::BIG_PAR_Get(std::uint32_t ParID, std::uint32_t Inst,
                                 std::array<std::uint8_t, kBigParSize>& value, std::uint32_t& length) {
    const link::Answer answer = link_.Control_Query(payload::VBget(ParID, Inst));
    if (!answer) {
        if (DebugMsg_)
            DebugMsg_(QStringLiteral("BIG_PAR_Get Error"));
        return true;
    }
    const std::string_view a = *answer;
    // The device may announce more than was asked for, or send fewer characters than it
    // announces: copy only what fits the buffer and what is really there.
    const std::size_t announced = HexToUi(a, 0);
    const std::size_t present = a.size() > 6 ? (a.size() - 6) / 2 : 0;
    const std::size_t n = std::min({announced, kBigParSize, present});
    link::HexToUcArray(std::span<std::uint8_t>(value.data(), n), a.substr(6), n);
    length = static_cast<std::uint32_t>(n);
    return false;
}

bool DeviceCommands::Big_PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::span<const std::uint8_t> value) {
    const std::string p = payload::VBset(ParID, Inst, value);
    int attempts = 0;
    for (;;) {
        const link::SetResult result = link_.Control_Set(0, p);
        ++attempts;
        QThread::msleep(1);
        if (attempts > kBigSetAttempts)
            break;
        if (result == link::SetResult::ErrorAnswer)
            continue;
        if (result == link::SetResult::Acknowledged)
            return false;
        break;
    }
    link_.CommError();
    return true;
}

std::int32_t DeviceCommands::GetDeviceStatus(std::int32_t& Status) {
    const bool control = serviceComDisabled_ && serviceComDisabled_();
    const link::Answer answer = control ? link_.Control_Query(payload::DS()) : link_.Service_Query(payload::DS());
    if (!answer) {
        link_.CommError();
        return 1;
    }
    Status = HexToUc(*answer, 0);
    return 0;
}

bool DeviceCommands::ResetTheDevice() {
    if (link_.Service_Set(0, payload::RS()) != link::SetResult::Acknowledged) {
        link_.CommError();
        return true;
    }
    return false;
}

}  // namespace kelvix::params
