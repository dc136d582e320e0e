#pragma once
// A generated Intel-HEX firmware file for the firmware benchmarks.

#include <cstdint>
#include <cstdio>
#include <string>

namespace kelvix::bench {

// `lines` data records of 16 bytes (addresses counting up from 0, wrapping at 64 KiB) and an
// end record, CR LF endings: 45 characters a data record.
inline std::string hexFileText(int lines)
{
    std::string text;
    char record[64];
    for (int k = 0; k < lines; ++k) {
        const int address = (k * 16) & 0xFFFF;
        auto sum = static_cast<std::uint8_t>(16 + (address >> 8) + (address & 0xFF));
        int n = std::snprintf(record, sizeof record, ":10%04X00", address);
        for (int b = 0; b < 16; ++b) {
            const auto v = static_cast<std::uint8_t>(k * 7 + b);
            n += std::snprintf(record + n, sizeof record - static_cast<std::size_t>(n), "%02X", v);
            sum = static_cast<std::uint8_t>(sum + v);
        }
        std::snprintf(record + n, sizeof record - static_cast<std::size_t>(n), "%02X\r\n",
                      static_cast<std::uint8_t>(-sum));
        text += record;
    }
    return text + ":00000001FF\r\n";
}

}  // namespace kelvix::bench
