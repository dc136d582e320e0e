#pragma once

#include <cstdint>

namespace kelvix::link {

// Timeout profiles of the transports.
enum class STimeout : std::uint8_t {
    Normal = 0,  // 300 ms per USB attempt, 3000 ms over Ethernet
    Short = 1,   // 100 ms, 3000 ms
    Long = 2,    // 10000 ms, 32000 ms
};

}  // namespace kelvix::link
