/*
 * Turns each parameter command into a payload sent over the link and decodes the answer. Value,
 * limit and status queries go through decodedOrCommError, so a missing or undecodable answer tears
 * the link down; plain sets do the same on any result other than an acknowledgement. The bulk read
 * and the byte-string read are the exceptions: they return nothing without calling CommError, and
 * the byte-string read only reports through the debug callback. Byte-string commands use the
 * control channel and the others the service channel, except the status query when service
 * communication is reported disabled.
 */
#include "params/DeviceCommands.h"

#include "link/Link.h"
#include "params/AnswerDecoders.h"
#include "params/DecodedAnswer.h"
#include "params/Payloads.h"

#include <algorithm>

namespace kelvix::params {

DeviceCommands::DeviceCommands(link::Link& link, std::function<bool()> serviceComDisabled,
                               std::function<void(const QString&)> DebugMsg)
    : link_(link), serviceComDisabled_(std::move(serviceComDisabled)), DebugMsg_(std::move(DebugMsg))
{
}

std::optional<std::int32_t> DeviceCommands::PAR_Get(std::uint32_t ParID, std::uint32_t Inst)
{
    const link::Answer reply = link_.Service_Query(payload::PR(ParID, Inst));
    return decodedOrCommError(link_, reply, answer::value);
}

CommandResult DeviceCommands::PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::int32_t value)
{
    if (link_.Service_Set(0, payload::PS(ParID, Inst, value)) != link::SetResult::Acknowledged) {
        link_.CommError();
        return CommandResult::Failed;
    }
    return CommandResult::Done;
}

std::optional<sParLimits> DeviceCommands::PAR_GetLimit(std::uint32_t ParID, std::uint32_t Inst)
{
    const link::Answer reply = link_.Service_Query(payload::PL(ParID, Inst));
    return decodedOrCommError(link_, reply, answer::limits);
}

std::optional<BulkValues> DeviceCommands::PAR_GetMultiple(std::span<const ParRef> refs)
{
    // Refs beyond kMaxBulkCount are dropped rather than sent in a second request, so the caller
    // must split longer lists; the answer is decoded for exactly n values.
    const std::size_t n = std::min(refs.size(), kMaxBulkCount);
    const link::Answer reply = link_.Service_Query(payload::PX(refs.first(n)));
    // A garbled answer is a failed request, like a missing one.
    if (!reply)
        return std::nullopt;
    return answer::bulkValues(*reply, n);
}

std::optional<ParBytes> DeviceCommands::PAR_GetBytes(std::uint32_t ParID, std::uint32_t Inst)
{
    const link::Answer reply = link_.Control_Query(payload::VBget(ParID, Inst));
    std::optional<ParBytes> read = reply ? answer::bytes(*reply) : std::nullopt;
    if (!read && DebugMsg_)
        DebugMsg_(QStringLiteral("BIG_PAR_Get Error"));  // the established wording; a garbled answer alike
    return read;
}

CommandResult DeviceCommands::PAR_SetBytes(std::uint32_t ParID, std::uint32_t Inst, std::span<const std::uint8_t> value)
{
    const std::string p = payload::VBset(ParID, Inst, value);
    // Every send counts and is followed by a sleep, the acknowledged one included. The count is
    // checked before the answer: with kBigSetAttempts at 500, the result of the 501st send is
    // discarded even when it is an acknowledgement.
    int attempts = 0;
    for (;;) {
        const link::SetResult result = link_.Control_Set(0, p);
        ++attempts;
        link_.sleep(1);
        if (attempts > kBigSetAttempts)
            break;
        // An error answer is retried. Any other result that is not an acknowledgement fails at
        // once, without further attempts.
        if (result == link::SetResult::ErrorAnswer)
            continue;
        if (result == link::SetResult::Acknowledged)
            return CommandResult::Done;
        break;
    }
    link_.CommError();
    return CommandResult::Failed;
}

std::optional<std::uint8_t> DeviceCommands::GetDeviceStatus()
{
    // An empty callback counts as service communication enabled, so the service channel is used.
    const bool control = serviceComDisabled_ && serviceComDisabled_();
    const link::Answer reply = control ? link_.Control_Query(payload::DS()) : link_.Service_Query(payload::DS());
    return decodedOrCommError(link_, reply, answer::deviceStatus);
}

CommandResult DeviceCommands::ResetTheDevice()
{
    if (link_.Service_Set(0, payload::RS()) != link::SetResult::Acknowledged) {
        link_.CommError();
        return CommandResult::Failed;
    }
    return CommandResult::Done;
}

}  // namespace kelvix::params
