#pragma once
// CRC-16 of the device frames: polynomial 0x1021, initial value 0, no reflection,
// no final XOR (the XMODEM variant), computed byte by byte through a 256-entry table.

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvix::link {

// Entry i is the register after shifting byte i, placed in the upper half, through
// eight steps of the polynomial.
const std::array<std::uint16_t, 256>& crc16Table();

// One update step: the register after taking in one more character.
std::uint16_t CalcCRC(std::uint16_t reg, std::uint8_t character);

// The CRC of a run of characters, starting from 0.
std::uint16_t crc16(std::string_view text);

}  // namespace kelvix::link
