#pragma once
// The device's parameter commands over the link. A failed request tears the link down
// (CommError) where the command requires it, so the connection manager rebuilds it.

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

    bool PAR_Get(std::uint32_t ParID, std::uint32_t Inst, std::int32_t& value) override;
    bool PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::int32_t value) override;
    sParLimits PAR_GetLimit(std::uint32_t ParID, std::uint32_t Inst) override;
    bool PAR_GetMultiple(std::span<const ParRef> refs, std::span<std::int32_t> values) override;
    bool BIG_PAR_Get(std::uint32_t ParID, std::uint32_t Inst, std::array<std::uint8_t, kBigParSize>& value,
                     std::uint32_t& length) override;
    bool Big_PAR_Set(std::uint32_t ParID, std::uint32_t Inst, std::span<const std::uint8_t> value) override;
    std::int32_t GetDeviceStatus(std::int32_t& Status) override;
    bool ResetTheDevice() override;

    // How often "VB" is sent at most while the device keeps refusing it.
    static constexpr int kBigSetAttempts = 500;

private:
    link::Link& link_;
    std::function<bool()> serviceComDisabled_;
    std::function<void(const QString&)> DebugMsg_;
};

}  // namespace kelvix::params
