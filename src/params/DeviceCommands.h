#pragma once
// The device's parameter commands over the link. A failed request tears the link down
// (CommError) where the command requires it, so the connection manager rebuilds it. Answers
// are decoded by the pure decoders of AnswerDecoders.h.

#include "params/ParameterAccess.h"

#include <QString>

#include <functional>

namespace kelvix::link {
class Link;
}

namespace kelvix::params {

class DeviceCommands final : public ParameterAccess {
public:
    DeviceCommands(link::Link& link, std::function<bool()> serviceComDisabled,
                   std::function<void(const QString&)> DebugMsg);

    [[nodiscard]] std::optional<std::int32_t> PAR_Get(std::uint32_t ParID, std::uint32_t Inst) override;
    CommandResult PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::int32_t value) override;
    [[nodiscard]] std::optional<sParLimits> PAR_GetLimit(std::uint32_t ParID, std::uint32_t Inst) override;
    [[nodiscard]] std::optional<BulkValues> PAR_GetMultiple(std::span<const ParRef> refs) override;
    [[nodiscard]] std::optional<ParBytes> PAR_GetBytes(std::uint32_t ParID, std::uint32_t Inst) override;
    CommandResult PAR_SetBytes(std::uint32_t ParID, std::uint32_t Inst, std::span<const std::uint8_t> value) override;
    [[nodiscard]] std::optional<std::uint8_t> GetDeviceStatus() override;
    CommandResult ResetTheDevice() override;

    // How often "VB" is sent at most while the device keeps refusing it: the attempt after
    // this many fails whatever its answer.
    static constexpr int kBigSetAttempts = 500;

private:
    link::Link& link_;
    std::function<bool()> serviceComDisabled_;
    std::function<void(const QString&)> DebugMsg_;
};

}  // namespace kelvix::params
