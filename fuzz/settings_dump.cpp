// The settings-dump verifier. The first eight input bytes give the firmware version and build
// the dump is checked against; the rest are dump lines (LF or CR LF ends).
//
// Invariants: a line that parses and verifies is exactly the line the writer makes of its
// fields (case aside); the writer's line of any parsed fields parses back to them and
// verifies; a line verified for one firmware is refused for another build.

#include "FuzzCheck.h"

#include "params/SettingsDump.h"

#include <algorithm>
#include <cctype>
#include <string>

using namespace kelvix;
using kelvix::fuzz::require;

namespace {

std::string upper(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return out;
}

void checkLine(std::string_view line, const params::DumpFirmware& firmware)
{
    const std::optional<params::DumpSetting> setting = params::parseDumpLine(line);
    if (!setting) {
        require(
            line.size() != params::kDumpLineLength ||
                !std::ranges::all_of(line, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }),
            "26 hex characters always parse");
        return;
    }
    const std::string made = params::dumpLine(setting->id, setting->instance, setting->value, firmware);
    require(made.size() == params::kDumpLineLength, "a written line has its fixed length");
    const std::optional<params::DumpSetting> reread = params::parseDumpLine(made);
    require(
        reread && reread->id == setting->id && reread->instance == setting->instance && reread->value == setting->value,
        "a written line parses back to its fields");
    require(params::dumpLineValid(*reread, firmware), "a written line verifies");

    if (params::dumpLineValid(*setting, firmware)) {
        require(made == upper(line), "a verified line is the line the writer makes");
        params::DumpFirmware other = firmware;
        other.build = firmware.build + 1;
        require(!params::dumpLineValid(*setting, other), "a verified line is refused for another build");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    params::DumpFirmware firmware;
    firmware.version = in.u32() % 10000;
    firmware.build = in.u32() % 10000;
    std::string_view text = in.rest();
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        checkLine(line, firmware);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return 0;
}
