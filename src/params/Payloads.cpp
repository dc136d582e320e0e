/*
 * Builds the text payload of each command the program sends: a mnemonic string followed by fields
 * appended with the link layer's hex helpers. Each function returns a new std::string and keeps no
 * state. Two helpers share the common layout of an identifier (32-bit, or 16-bit for the "V" and
 * "RS" commands) followed by a one-byte instance. The rest add their own fields after that layout
 * or after a bare mnemonic. Only SD and BS append raw text, and lengths or counts that exceed the
 * fixed caps are cut silently instead of rejected.
 */
#include "params/Payloads.h"

#include "link/HexCodec.h"

#include <algorithm>

namespace kelvix::params::payload {

using namespace kelvix::link;

namespace {

std::string idInst32(const char* mnemonic, std::uint32_t id, std::uint32_t inst)
{
    std::string p = mnemonic;
    AddUlHex(p, id);
    // Only the low 8 bits of the instance are kept, e.g. 0x1FF is sent as 0xFF.
    AddUcHex(p, static_cast<std::uint8_t>(inst));
    return p;
}

std::string idInst16(const char* mnemonic, std::uint32_t id16, std::uint32_t inst)
{
    std::string p = mnemonic;
    AddUiHex(p, id16);
    AddUcHex(p, static_cast<std::uint8_t>(inst));
    return p;
}

}  // namespace

std::string PR(std::uint32_t id, std::uint32_t inst)
{
    return idInst32("?PR", id, inst);
}

std::string PS(std::uint32_t id, std::uint32_t inst, std::int32_t value)
{
    std::string p = idInst32("PS", id, inst);
    AddSlHex(p, value);
    return p;
}

std::string PL(std::uint32_t id, std::uint32_t inst)
{
    return idInst32("?PL", id, inst);
}

std::string PX(std::span<const ParRef> refs)
{
    // References beyond kMaxBulkCount are dropped, and the count byte gives the number actually
    // sent.
    const auto n = std::min(refs.size(), kMaxBulkCount);
    std::string p = "?PX";
    AddUcHex(p, static_cast<std::uint8_t>(n));
    for (std::size_t k = 0; k < n; ++k) {
        AddUlHex(p, refs[k].id);
        AddUcHex(p, static_cast<std::uint8_t>(refs[k].inst));
    }
    return p;
}

std::string VBget(std::uint32_t id16, std::uint32_t inst)
{
    std::string p = idInst16("?VB", id16, inst);
    // Asks for kBigParSize bytes from offset 0.
    AddUlHex(p, 0);
    AddUiHex(p, kBigParSize);
    return p;
}

std::string VBset(std::uint32_t id16, std::uint32_t inst, std::span<const std::uint8_t> bytes)
{
    // Bytes beyond kBigParSize are dropped, and the length field carries the count actually sent.
    const auto n = std::min(bytes.size(), kBigParSize);
    std::string p = idInst16("VB", id16, inst);
    AddUlHex(p, 0);
    AddUiHex(p, static_cast<std::uint32_t>(n));
    AddUcHex(p, 1);
    AddScArrayHex(p, bytes.first(n));
    return p;
}

std::string DS()
{
    return "?DS";
}
std::string RS()
{
    return "RS";
}
std::string VR(std::uint32_t id16, std::uint32_t inst)
{
    return idInst16("?VR", id16, inst);
}

std::string VS(std::uint32_t id16, std::uint32_t inst, std::int32_t value)
{
    std::string p = idInst16("VS", id16, inst);
    AddSlHex(p, value);
    return p;
}

std::string VL(std::uint32_t id16, std::uint32_t inst)
{
    return idInst16("?VL", id16, inst);
}
std::string VM(std::uint32_t id16, std::uint32_t inst)
{
    return idInst16("?VM", id16, inst);
}

std::string SD(std::string_view line)
{
    // Keeps at most the first 80 characters, appended raw with no hex encoding.
    return "?SD" + std::string(line.substr(0, 80));
}

std::string SA(std::int32_t deviceType, std::int32_t serialNumber, std::uint8_t option, std::uint8_t address)
{
    std::string p = "SA";
    AddSlHex(p, deviceType);
    AddSlHex(p, serialNumber);
    AddUcHex(p, option);
    AddUcHex(p, address);
    return p;
}

std::string BC(std::uint32_t command)
{
    std::string p = "?BC";
    AddUlHex(p, command);
    return p;
}

std::string BS(std::string_view record)
{
    std::string p = "?BS";
    // The record's length goes first as 32-bit hex, followed by the record as raw text.
    AddUlHex(p, static_cast<std::uint32_t>(record.size()));
    p += record;
    return p;
}

std::string LT(std::uint8_t subCommand)
{
    std::string p = "?LT";
    AddDigitHex(p, subCommand);
    return p;
}

std::string LTpage(std::uint32_t pageOffset, std::span<const std::uint8_t, 256> page)
{
    // Sub-command 1, followed by the page offset and the page's 256 bytes.
    std::string p = LT(1);
    AddUlHex(p, pageOffset);
    AddScArrayHex(p, page);
    return p;
}

std::string ID()
{
    return "?ID";
}

std::string RSpointer(std::uint32_t inst)
{
    // Kind 0 asks only for the pointer of the sample buffer.
    std::string p = idInst16("?RS", kSampleBufferId, inst);
    AddUcHex(p, 0);
    return p;
}

std::string RSdata(std::uint32_t inst, std::uint32_t startIndex)
{
    std::string p = idInst16("?RS", kSampleBufferId, inst);
    // Kind 1 asks for kSampleChunk samples from startIndex, both sent as 16-bit fields.
    AddUcHex(p, 1);
    AddUiHex(p, startIndex);
    AddUiHex(p, kSampleChunk);
    return p;
}

std::string IF()
{
    return "?IF";
}
std::string VI()
{
    return "?VI";
}
std::string BI()
{
    return "?BI";
}

std::string CS(std::uint32_t baud)
{
    std::string p = "CS";
    AddUlHex(p, baud);
    return p;
}

}  // namespace kelvix::params::payload
