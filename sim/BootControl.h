#pragma once
// Control commands of the simulated bootloader ("boot-..."): clear time, installed version,
// update memory size, injected error bits and a report of what arrived.

#include <string>
#include <string_view>

namespace kelvix::sim {

class SimDevice;

// True when `line` is a bootloader control command (it starts with "boot-").
bool isBootCommand(std::string_view line);
// Runs one; answers "ok ..." or "error ...".
std::string executeBootCommand(SimDevice& device, std::string_view line);
std::string_view bootCommandHelp();

}  // namespace kelvix::sim
