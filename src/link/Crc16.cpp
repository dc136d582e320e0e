/*
 * Computes a 16-bit CRC, MSB first, with polynomial 0x1021 and initial register 0, through a
 * 256-entry table built at compile time.
 */
#include "link/Crc16.h"

namespace kelvix::link {

namespace {

constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reg = i << 8;
        // Only bit 15 is tested, so bits shifted above 16 never feed back and are masked off.
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x8000u) ? ((reg << 1) ^ 0x1021u) : (reg << 1);
        table[i] = static_cast<std::uint16_t>(reg & 0xFFFFu);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = makeTable();

}  // namespace

const std::array<std::uint16_t, 256>& crc16Table()
{
    return kTable;
}

// CalcCRC(0, 1) takes index 1 and returns table[1], which is 0x1021.
std::uint16_t CalcCRC(std::uint16_t reg, std::uint8_t character)
{
    const unsigned index = ((reg >> 8) ^ character) & 0xFFu;
    return static_cast<std::uint16_t>(kTable[index] ^ ((reg & 0xFFu) << 8));
}

std::uint16_t crc16(std::string_view text)
{
    // An empty text gives 0.
    std::uint16_t reg = 0;
    for (char c : text)
        reg = CalcCRC(reg, static_cast<std::uint8_t>(c));
    return reg;
}

}  // namespace kelvix::link
