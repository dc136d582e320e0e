/*
 * Builds and checks settings-dump lines. CalcDownloadSettingsCRC chains CRC32Calc over the setting
 * words and then the firmware words, and dumpLine prints the four fields as fixed-width upper-case
 * hex. parseDumpLine and dumpLineValid undo that, so a line written for one firmware fails the
 * check on another.
 */
#include "params/SettingsDump.h"

#include <cstdio>

namespace kelvix::params {

// The word is XORed in whole and shifted out most significant bit first for 32 steps, with no
// reflection and no final XOR; callers chain the result into the next call.
std::uint32_t CRC32Calc(std::uint32_t CRC, std::uint32_t Data)
{
    CRC ^= Data;
    for (int bit = 0; bit < 32; ++bit)
        CRC = (CRC & 0x80000000u) ? (CRC << 1) ^ 0x04C11DB7u : CRC << 1;
    return CRC;
}

std::uint32_t CalcDownloadSettingsCRC(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value,
                                      const DumpFirmware& firmware)
{
    // The CRC starts from all ones and is returned without inversion.
    std::uint32_t crc = 0xFFFFFFFFu;
    crc = CRC32Calc(crc, ParID);
    crc = CRC32Calc(crc, Inst);
    crc = CRC32Calc(crc, Value);
    // Each character goes in as its own 32-bit word (0 to 255), not packed four to a word. The
    // unsigned char cast keeps bytes above 0x7F from sign-extending.
    for (char c : firmware.identification)
        crc = CRC32Calc(crc, static_cast<unsigned char>(c));
    crc = CRC32Calc(crc, firmware.version);
    return CRC32Calc(crc, firmware.build);
}

std::string dumpLine(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value, const DumpFirmware& firmware)
{
    // The format prints 8+2+8+8 = 26 digits plus the terminator. Inst is at most 255, so it always
    // fits its two digits.
    char text[kDumpLineLength + 1];
    std::snprintf(text, sizeof text, "%08X%02X%08X%08X", static_cast<unsigned>(ParID), static_cast<unsigned>(Inst),
                  static_cast<unsigned>(Value),
                  static_cast<unsigned>(CalcDownloadSettingsCRC(ParID, Inst, Value, firmware)));
    return text;
}

std::optional<DumpSetting> parseDumpLine(std::string_view line)
{
    if (line.size() != kDumpLineLength)
        return std::nullopt;
    const auto field = [&](std::size_t at, std::size_t digits) -> std::optional<std::uint32_t> {
        std::uint32_t v = 0;
        for (char c : line.substr(at, digits)) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return std::nullopt;
            // Each digit shifts the value four bits left, so eight digits fill exactly 32 bits
            // without overflow; for example, "0000C350" gives 50000.
            v = (v << 4) | static_cast<std::uint32_t>(d);
        }
        return v;
    };
    const auto id = field(0, 8);
    // Two digits give at most 255, so the uint8_t cast below loses nothing.
    const auto inst = field(8, 2);
    const auto value = field(10, 8);
    const auto crc = field(18, 8);
    if (!id || !inst || !value || !crc)
        return std::nullopt;
    return DumpSetting{*id, static_cast<std::uint8_t>(*inst), *value, *crc};
}

bool dumpLineValid(const DumpSetting& setting, const DumpFirmware& firmware)
{
    return CalcDownloadSettingsCRC(setting.id, setting.instance, setting.value, firmware) == setting.crc;
}

}  // namespace kelvix::params
