#pragma once
// Text commands that steer a running simulator: fault injection, device state and values.
// Used by the control port (one command per line), by kelvix-sim's --fault option and by
// tests. Every command answers one line: "ok ..." or "error ...".

#include <string>
#include <string_view>

namespace kelvix::sim {

class SimDevice;
class SimServer;

class SimControl {
public:
    explicit SimControl(SimDevice& device, SimServer* server = nullptr);

    std::string execute(std::string_view line);

    static std::string_view help();

private:
    SimDevice& device_;
    SimServer* server_;
};

}  // namespace kelvix::sim
