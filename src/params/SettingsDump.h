#pragma once
// Settings-dump lines: one parameter setting as 26 hex characters (identifier 8, instance 2,
// value 8, CRC 8) whose CRC also covers the firmware it was made for (identification string,
// version in hundredths, build number), so a device accepts a line only when it runs exactly
// that firmware. The program, kelvixctl and the simulated controller share this code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvix::params {

// The firmware identification string the connection checks, 20 characters.
inline constexpr std::string_view kFirmwareIdentification = "4790-TEC SW G01     ";
inline constexpr std::size_t kDumpLineLength = 26;  // without its CR LF
inline constexpr std::size_t kMaxSentDumpLine = 80;

// One step of the CRC over one 32-bit word (CRC-32/MPEG-2 over the word's big-endian bytes).
std::uint32_t CRC32Calc(std::uint32_t CRC, std::uint32_t Data);

struct DumpFirmware {
    std::uint32_t version = 0;  // hundredths: 501 is 5.01
    std::uint32_t build = 0;
    std::string_view identification = kFirmwareIdentification;
};

// The line's CRC: identifier, instance, value, the 20 identification characters, version, build.
std::uint32_t CalcDownloadSettingsCRC(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value,
                                      const DumpFirmware& firmware);

// The 26 characters of one line (no line end).
std::string dumpLine(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value, const DumpFirmware& firmware);

struct DumpSetting {
    std::uint32_t id;
    std::uint8_t instance;
    std::uint32_t value;
    std::uint32_t crc;
};

// The fields of a line of exactly 26 hex characters (either case); nothing otherwise.
std::optional<DumpSetting> parseDumpLine(std::string_view line);
bool dumpLineValid(const DumpSetting& setting, const DumpFirmware& firmware);

}  // namespace kelvix::params
