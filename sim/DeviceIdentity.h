#pragma once
// Who the simulated controller is: the answers to the identification commands and the
// factory values behind the identity parameters, kept consistent with each other.

#include <array>
#include <cstdint>
#include <string>

namespace kelvix::sim {

struct DeviceIdentity {
    std::string identification = "4790-TEC SW G01     ";
    std::uint16_t version = 501;  // hundredths: 501 is 5.01 ("?VI" and the firmware-version parameter)
    std::uint16_t build = 1;
    std::uint16_t branch = 0;
    std::uint8_t address = 0;
    std::array<std::uint16_t, 6> uniqueId{0x0012, 0x0034, 0x5678, 0x9ABC, 0xDEF0, 0x0001};
    std::uint32_t lineSpeed = 57600;  // the serial speed after power-up and after a reset
    // Factory values.
    std::int32_t deviceType = 7320;
    std::int32_t hardwareVersion = 150;  // hundredths
    std::int32_t serialNumber = 12345;
    std::int32_t minFirmwareVersion = 500;  // hundredths
};

}  // namespace kelvix::sim
