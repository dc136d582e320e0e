// The bootloader commands of the simulated controller ("?BC", "?BS"), the restart with the
// new firmware after a boot, and the "boot-..." control commands.

#include "BootControl.h"
#include "ParameterIds.h"
#include "SimDevice.h"

#include "link/FrameText.h"
#include "link/HexCodec.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace kelvix::sim {

namespace {

// Formats the bootloader flag word as hex, the answer payload of both boot commands.
std::string flagsPayload(std::uint32_t flags)
{
    std::string s;
    link::AddUlHex(s, flags);
    return s;
}

// An 8-digit hex field, all of the arguments.
std::optional<std::uint32_t> hex8Field(std::string_view args)
{
    // Only the first 8 characters are parsed. Shorter text or a non-hex character gives no value,
    // and callers decide what may follow.
    if (args.size() < 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : args.substr(0, 8)) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = (value << 4) | link::HEXtoNr(c);
    }
    return value;
}

}  // namespace

SimDevice::Outcome SimDevice::cmdBootControl(std::string_view args, const Request&, Clock::time_point now)
{
    const auto code = hex8Field(args);
    // Boot control takes exactly the 8-digit code and nothing after it.
    if (!code || args.size() != 8)
        return refuse(DeviceError::MalformedRequest);
    Outcome outcome = answer(flagsPayload(bootloader_.control(*code, now)));
    // control() may have started a boot. takeBoot() reports that here, and the reset silence then
    // begins.
    if (bootloader_.takeBoot()) {
        // Decrypting and installing take the reset silence; then the device starts the new firmware.
        installingVersion_ = bootloader_.installVersion().value_or(static_cast<std::uint16_t>(identity_.version + 1));
        silentUntil_ = now + resetSilence_;
        outcome.closeAfter = resetClosesConnection_;
    }
    return outcome;
}

SimDevice::Outcome SimDevice::cmdBootSend(std::string_view args, const Request&, Clock::time_point now)
{
    // The length field must tell the truth; the record text itself is the bootloader's to judge.
    const auto length = hex8Field(args);
    // The text after the 8-digit length must be exactly that many characters. For example,
    // 00000010 must be followed by 16 characters.
    if (!length || *length != args.size() - 8)
        return refuse(DeviceError::MalformedRequest);
    return answer(flagsPayload(bootloader_.receive(args.substr(8), now)));
}

void SimDevice::installFirmware()
{
    // The bootloader restarts even when no version is pending. A pending version updates the
    // identity and the firmware-version parameter, and it is cleared so a second call installs
    // nothing.
    bootloader_.restart();
    if (!installingVersion_)
        return;
    identity_.version = *installingVersion_;
    store32_.force(par::kFirmwareVersion, 1, identity_.version);
    installingVersion_.reset();
}

// f runs with the device mutex held, so control commands are serialised with the other locked
// SimDevice methods.
void SimDevice::withBootloader(const std::function<void(Bootloader&)>& f)
{
    std::lock_guard lock(mutex_);
    f(bootloader_);
}

// --- control commands --------------------------------------------------------------------

bool isBootCommand(std::string_view line)
{
    // Leading spaces and tabs are skipped before the "boot-" prefix is checked.
    const auto start = line.find_first_not_of(" \t");
    return start != std::string_view::npos && line.substr(start, 5) == "boot-";
}

std::string_view bootCommandHelp()
{
    return "  boot-clear-time MS          how long clearing the update memory takes (default 300)\n"
           "  boot-version N              firmware version a boot installs (default: running + 1)\n"
           "  boot-capacity BYTES         data bytes the update memory holds (default 1048576)\n"
           "  boot-error BITS [activate|clear|download|verify]   report these flag bits once at\n"
           "                              that step of the next update (default verify)\n"
           "  boot-status                 flags, frames, records, longest record text, boots";
}

std::string executeBootCommand(SimDevice& device, std::string_view line)
{
    std::vector<std::string_view> w;
    // Splits the line into whitespace-separated words. Runs of whitespace produce no empty words.
    for (std::size_t i = 0; i < line.size();) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i > start)
            w.push_back(line.substr(start, i - start));
    }
    const std::string bad = "error bad arguments (try: help)";
    const std::string_view cmd = w.empty() ? std::string_view() : w[0];
    // Gives no value for a missing word, and otherwise whatever parseUnsigned returns for the word
    // with that maximum.
    const auto arg = [&](std::size_t k, std::uint32_t max) {
        return k < w.size() ? link::parseUnsigned(w[k], max) : std::nullopt;
    };

    if (cmd == "boot-clear-time" || cmd == "boot-version" || cmd == "boot-capacity") {
        // The version is limited to 16 bits because it becomes the firmware version. The clear
        // time and capacity take any 32-bit value.
        const auto v = arg(1, cmd == "boot-version" ? 65535 : UINT32_MAX);
        // Each of these three commands takes exactly one argument. A missing or extra word gives
        // the bad-arguments text.
        if (!v || w.size() != 2)
            return bad;
        device.withBootloader([&](Bootloader& b) {
            if (cmd == "boot-clear-time")
                b.setClearTime(std::chrono::milliseconds(*v));
            else if (cmd == "boot-version")
                b.setInstallVersion(static_cast<std::uint16_t>(*v));
            else
                b.setCapacity(*v);
        });
        return "ok";
    }
    if (cmd == "boot-error") {
        const auto bits = arg(1, UINT32_MAX);
        // boot-error takes the bits and at most one stage word. Without a stage word the errors
        // are injected at the verify step.
        if (!bits || w.size() > 3)
            return bad;
        BootStage stage = BootStage::Verify;
        if (w.size() == 3) {
            if (w[2] == "activate")
                stage = BootStage::Activate;
            else if (w[2] == "clear")
                stage = BootStage::Clear;
            else if (w[2] == "download")
                stage = BootStage::Download;
            else if (w[2] != "verify")
                return bad;
        }
        device.withBootloader([&](Bootloader& b) { b.injectErrors(*bits, stage); });
        return "ok";
    }
    if (cmd == "boot-status" && w.size() == 1) {
        Bootloader::Report r;
        device.withBootloader([&](Bootloader& b) { r = b.report(); });
        char text[200];
        // snprintf truncates the report to fit the 200-character buffer.
        std::snprintf(text, sizeof text, "ok flags 0x%X frames %llu records %llu data %llu longest %zu boots %d",
                      r.flags, static_cast<unsigned long long>(r.frames), static_cast<unsigned long long>(r.records),
                      static_cast<unsigned long long>(r.dataBytes), r.longestText, r.boots);
        return text;
    }
    // Also reached by boot-status followed by extra words, which is reported as an unknown command
    // rather than as bad arguments.
    return "error unknown command '" + std::string(cmd) + "' (try: help)";
}

}  // namespace kelvix::sim
