#include "params/DeviceCommands.h"

#include "link/Link.h"
#include "params/AnswerDecoders.h"
#include "params/Payloads.h"

#include <QThread>

#include <algorithm>

namespace kelvix::params {

DeviceCommands::DeviceCommands(link::Link& link, std::function<bool()> serviceComDisabled,
                               std::function<void(const QString&)> DebugMsg)
    : link_(link), serviceComDisabled_(std::move(serviceComDisabled)), DebugMsg_(std::move(DebugMsg)) {}

// The routing functions of the link report a failed query as true.

std::optional<std::int32_t> DeviceCommands::PAR_Get(std::uint32_t ParID, std::uint32_t Inst) {
    if (link_.Service_Query(0, payload::PR(ParID, Inst))) {
        link_.CommError();
        return std::nullopt;
    }
    return answer::value(link_.answer());
}

CommandResult DeviceCommands::PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::int32_t value) {
    if (link_.Service_Set(0, payload::PS(ParID, Inst, value)) != link::kSetAcknowledged) {
        link_.CommError();
        return CommandResult::Failed;
    }
    return CommandResult::Done;
}

std::optional<sParLimits> DeviceCommands::PAR_GetLimit(std::uint32_t ParID, std::uint32_t Inst) {
    if (link_.Service_Query(0, payload::PL(ParID, Inst))) {
        link_.CommError();
        return std::nullopt;
    }
    return answer::limits(link_.answer());
}

std::optional<BulkValues> DeviceCommands::PAR_GetMultiple(std::span<const ParRef> refs) {
    const std::size_t n = std::min(refs.size(), kMaxBulkCount);
    if (link_.Service_Query(0, payload::PX(refs.first(n))))
        return std::nullopt;
    return answer::bulkValues(link_.answer(), n);
}

std::optional<ParBytes> DeviceCommands::PAR_GetBytes(std::uint32_t ParID, std::uint32_t Inst) {
    if (link_.Control_Query(0, payload::VBget(ParID, Inst))) {
        // The trace line keeps its established wording.
        if (DebugMsg_)
            DebugMsg_(QStringLiteral("BIG_PAR_Get Error"));
        return std::nullopt;
    }
    return answer::bytes(link_.answer());
}

CommandResult DeviceCommands::PAR_SetBytes(std::uint32_t ParID, std::uint32_t Inst,
                                           std::span<const std::uint8_t> value) {
    const std::string p = payload::VBset(ParID, Inst, value);
    int attempts = 0;
    for (;;) {
        const std::uint8_t result = link_.Control_Set(0, p);
        ++attempts;
        QThread::msleep(1);
        if (attempts > kBigSetAttempts)
            break;
        if (result == link::kSetErrorAnswer)
            continue;
        if (result == link::kSetAcknowledged)
            return CommandResult::Done;
        break;
    }
    link_.CommError();
    return CommandResult::Failed;
}

std::optional<std::uint8_t> DeviceCommands::GetDeviceStatus() {
    const bool control = serviceComDisabled_ && serviceComDisabled_();
    const bool failed = control ? link_.Control_Query(0, payload::DS()) : link_.Service_Query(0, payload::DS());
    if (failed) {
        link_.CommError();
        return std::nullopt;
    }
    return answer::deviceStatus(link_.answer());
}

CommandResult DeviceCommands::ResetTheDevice() {
    if (link_.Service_Set(0, payload::RS()) != link::kSetAcknowledged) {
        link_.CommError();
        return CommandResult::Failed;
    }
    return CommandResult::Done;
}

}  // namespace kelvix::params
