#pragma once
// The speed setting of a serial line (here: the simulator's pseudo-terminal), any rate,
// through the kernel's termios2 interface.

#include <cstdint>
#include <optional>

namespace kelvix::sim {

bool setLineSpeed(int fd, std::uint32_t baud);
std::optional<std::uint32_t> getLineSpeed(int fd);

}  // namespace kelvix::sim
