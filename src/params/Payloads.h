#pragma once
// Every payload the program sends, built in one place: the mnemonic first, then fixed-width
// upper-case hex fields (raw text only in "?SD" and "?BS").

#include "params/ParameterAccess.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvix::params::payload {

std::string PR(std::uint32_t id, std::uint32_t inst);                      // "?PR"
std::string PS(std::uint32_t id, std::uint32_t inst, std::int32_t value);  // "PS"
std::string PL(std::uint32_t id, std::uint32_t inst);                      // "?PL"
std::string PX(std::span<const ParRef> refs);                              // "?PX", at most 50 pairs
std::string VBget(std::uint32_t id16, std::uint32_t inst);                 // "?VB", 232 bytes from 0
std::string VBset(std::uint32_t id16, std::uint32_t inst, std::span<const std::uint8_t> bytes);  // "VB"
std::string DS();                                                                                // "?DS"
std::string RS();                                                                                // "RS"
std::string VR(std::uint32_t id16, std::uint32_t inst);                                          // "?VR"
std::string VS(std::uint32_t id16, std::uint32_t inst, std::int32_t value);                      // "VS"
std::string VL(std::uint32_t id16, std::uint32_t inst);                                          // "?VL"
std::string VM(std::uint32_t id16, std::uint32_t inst);                                          // "?VM"
std::string SD(std::string_view line);  // "?SD", raw line, at most 80
std::string SA(std::int32_t deviceType, std::int32_t serialNumber, std::uint8_t option, std::uint8_t address);
std::string BC(std::uint32_t command);                                                  // "?BC"
std::string BS(std::string_view record);                                                // "?BS"
std::string LT(std::uint8_t subCommand);                                                // "?LT" other than 1
std::string LTpage(std::uint32_t pageOffset, std::span<const std::uint8_t, 256> page);  // "?LT" sub-command 1
std::string ID();                                                                       // "?ID"
std::string RSpointer(std::uint32_t inst);                                              // "?RS" kind 0
std::string RSdata(std::uint32_t inst, std::uint32_t startIndex);                       // "?RS" kind 1, 50 samples
std::string IF();                                                                       // "?IF"
std::string VI();                                                                       // "?VI"
std::string BI();                                                                       // "?BI"
std::string CS(std::uint32_t baud);                                                     // "CS"

inline constexpr std::uint32_t kSampleBufferId = 52310;
inline constexpr std::uint32_t kSampleChunk = 50;

}  // namespace kelvix::params::payload
