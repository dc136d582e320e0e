/*
 * Runs the service-value operations over one link::Link held by reference. Each read builds a
 * payload, sends it with Service_Query and hands the answer to decodedOrCommError with a decoder;
 * the write goes through Service_Set and checks for an acknowledgement. The broadcast skips both
 * paths and only reports whether its frame left. uniqueIdText formats what readUniqueId returns.
 */
#include "params/ServiceValues.h"

#include "link/Link.h"
#include "params/AnswerDecoders.h"
#include "params/DecodedAnswer.h"
#include "params/Payloads.h"

#include <QStringList>

namespace kelvix::params {

// Each group is padded to four hex digits, so six groups always give 29 characters; for example, a
// first group of 0x1A starts the text with "001A-".
QString uniqueIdText(const UniqueId& id)
{
    QStringList parts;
    for (std::uint16_t group : id)
        parts << QStringLiteral("%1").arg(group, 4, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char('-'));
}

std::optional<std::int32_t> DeviceServiceValues::readValue(std::uint32_t id16, std::uint32_t inst)
{
    const link::Answer reply = link_.Service_Query(payload::VR(id16, inst));
    return decodedOrCommError(link_, reply, answer::value);
}

CommandResult DeviceServiceValues::writeValue(std::uint32_t id16, std::uint32_t inst, std::int32_t value)
{
    // Only Acknowledged counts as success, and every other SetResult drops the link before the
    // call reports Failed.
    if (link_.Service_Set(0, payload::VS(id16, inst, value)) != link::SetResult::Acknowledged) {
        link_.CommError();
        return CommandResult::Failed;
    }
    return CommandResult::Done;
}

std::optional<UniqueId> DeviceServiceValues::readUniqueId()
{
    const link::Answer reply = link_.Service_Query(payload::ID());
    return decodedOrCommError(link_, reply, answer::uniqueId);
}

CommandResult DeviceServiceValues::broadcastSetAddress(std::int32_t deviceType, std::int32_t serialNumber,
                                                       std::uint8_t option, std::uint8_t address)
{
    // Straight to the USB bridge: the address-assignment mode runs on a USB link that was
    // opened but never identified, and nobody answers a broadcast.
    const bool sent = link_.sendUnansweredUsbFrame(link::kControlFrame, link::kBroadcastAddress,
                                                   payload::SA(deviceType, serialNumber, option, address));
    // Done means only that the frame was sent, because no device confirms a broadcast.
    return sent ? CommandResult::Done : CommandResult::Failed;
}

}  // namespace kelvix::params
