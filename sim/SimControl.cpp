/*
 * Runs one text command line against a simulated device and returns a single line that starts with
 * "ok" or "error". The line is split into words and dispatched on the first word to SimDevice
 * setters, or to SimServer for "close". The fault commands that take an optional trailing count
 * share one parser, which accepts a number or "always". Boot commands are handed to
 * executeBootCommand before any other command except "help". "get" and "set" refresh the device
 * model first, and "load-config" reads the raw rest of the line so that a path containing blanks
 * stays whole.
 */
#include "SimControl.h"

#include "BootControl.h"
#include "ConfigLoad.h"

#include "SimDevice.h"
#include "SimServer.h"

#include "link/FrameText.h"
#include "link/HexCodec.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace kelvix::sim {

namespace {

// Splits on spaces, tabs, CR and LF, and runs of separators make no empty words. For example, "
// drop  3\r\n" gives {"drop", "3"}. The views point into line, so line must outlive the result.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A reply count: a number or "always"; missing means 1.
std::optional<int> count(const std::vector<std::string_view>& w, std::size_t index)
{
    // A missing word means one reply, so "drop" and "drop 1" act the same. A word that is neither
    // "always" nor accepted by parseUnsigned (upper bound 1000000) gives no value, and callers
    // report that as bad arguments.
    if (index >= w.size())
        return 1;
    if (w[index] == "always")
        return kAlways;
    const auto n = link::parseUnsigned(w[index], 1000000);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

// Unlike count, a missing word gives no value, so this is used for arguments that must be present.
std::optional<std::uint32_t> number(const std::vector<std::string_view>& w, std::size_t index,
                                    std::uint32_t max = UINT32_MAX)
{
    return index < w.size() ? link::parseUnsigned(w[index], max) : std::nullopt;
}

// A value for a parameter: "0x..." raw bits, else a number read as the parameter's type.
std::optional<std::uint32_t> valueFor(const Parameter& p, std::string_view text)
{
    // A 0x prefix stores the bits as given whatever the type, so a float parameter can be set to
    // an exact bit pattern. Otherwise from_chars must consume the whole text: "12abc" is rejected,
    // "1.5" on a float becomes its IEEE bits, and "-1" on an integer becomes 0xFFFFFFFF.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return link::parseUnsigned(text, UINT32_MAX);
    if (p.type == ParType::Float) {
        float f = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), f);
        if (ec != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return std::bit_cast<std::uint32_t>(f);
    }
    std::int32_t i = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return static_cast<std::uint32_t>(i);
}

// Shows the raw bits and then the value decoded by type. For example, an integer holding
// 0xFFFFFFFF prints "ok 0xFFFFFFFF -1", and a float prints through %g.
std::string describeValue(const Parameter& p)
{
    char text[64];
    if (p.type == ParType::Float)
        std::snprintf(text, sizeof text, "ok 0x%08X %g", p.value, static_cast<double>(std::bit_cast<float>(p.value)));
    else
        std::snprintf(text, sizeof text, "ok 0x%08X %d", p.value, static_cast<std::int32_t>(p.value));
    return text;
}

// Shared reply for every argument-shape failure.
const std::string kBadArguments = "error bad arguments (try: help)";

}  // namespace

// server may be null; then "close" answers "error no server" and every other command still works.
SimControl::SimControl(SimDevice& device, SimServer* server) : device_(device), server_(server) {}

std::string_view SimControl::help()
{
    return "commands (N: a count of replies or 'always', default 1):\n"
           "  drop [N] | corrupt [N] | stale [N] | plain [N] | merge [N] [before]\n"
           "  error CODE [N] | split SEGMENTS [N] | close-next [N] | delay MS | silent on|off | clear\n"
           "  mangle PERCENT [SEED]       rewrite that share of the answers (cut short, one character,\n"
           "                              non-hex characters, overlong; correct CRC); 0 turns it off\n"
           "  mangle-samples PERCENT [SEED]  the same for the sample-buffer answers (\"?RS\") only\n"
           "  close                       close the TCP connection now\n"
           "  reset                       restart the device now (silent for the reset silence;\n"
           "                              the TCP connection closes at the next request)\n"
           "  reset-silence MS | init-time MS | state CODE|auto | address N\n"
           "  get ID INST | set ID INST VALUE | get16 ID INST | set16 ID INST VALUE\n"
           "                              (set on a measured value lasts until the next request)\n"
           "  ambient CELSIUS | supply VOLTS   the room temperature and the input voltage\n"
           "  raise-error NUMBER [INST [PARAM]] | clear-error   latch or clear a device error\n"
           "  load-config FILE            load the device values of a configuration file exported by\n"
           "                              Kelvix (all of it, or nothing when a value cannot be taken)\n"
           "  lut-busy ERASE PAGE ANALYSIS  busy answers to \"?LT\": before page 0, before each further\n"
           "                              page, and to the analysis query\n"
           "  status";
}

std::string SimControl::execute(std::string_view line)
{
    const auto w = words(line);
    if (w.empty())
        return "error empty command";
    const std::string_view cmd = w[0];

    // Reads the count at index and rejects any word after it. "drop 3" applies 3, "drop 3 4" is
    // rejected because the vector holds three words, and "drop" applies 1.
    auto withCount = [&](std::size_t index, auto apply) -> std::string {
        const auto n = count(w, index);
        if (!n || w.size() > index + 1)
            return kBadArguments;
        apply(*n);
        return "ok";
    };

    if (cmd == "help")
        return "ok " + std::string(help()) + "\n" + std::string(bootCommandHelp());
    // The whole line is passed rather than the words, so the boot command code does its own
    // parsing.
    if (isBootCommand(line))
        return executeBootCommand(device_, line);
    if (cmd == "drop")
        return withCount(1, [&](int n) { device_.dropReplies(n); });
    if (cmd == "corrupt")
        return withCount(1, [&](int n) { device_.corruptCrc(n); });
    if (cmd == "stale")
        return withCount(1, [&](int n) { device_.staleSequence(n); });
    if (cmd == "plain")
        return withCount(1, [&](int n) { device_.answerSetsPlainly(n); });
    if (cmd == "close-next")
        return withCount(1, [&](int n) { device_.closeConnectionOnRequest(n); });
    // An optional trailing "before" picks the stale-before order and is removed before the count
    // is read. For example, "merge 2 before" merges two replies with StaleBefore, "merge before"
    // merges one, and "merge" merges one with DuplicateAfter.
    if (cmd == "merge") {
        std::vector<std::string_view> rest(w.begin(), w.end());
        MergeOrder order = MergeOrder::DuplicateAfter;
        if (rest.back() == "before" && rest.size() > 1) {
            order = MergeOrder::StaleBefore;
            rest.pop_back();
        }
        const auto n = count(rest, 1);
        if (!n || rest.size() > 2)
            return kBadArguments;
        device_.mergeReplies(*n, order);
        return "ok";
    }
    if (cmd == "error") {
        // The code must be present and no larger than 255, because it is narrowed to a byte. The
        // count follows it at index 2.
        const auto code = number(w, 1, 255);
        if (!code)
            return kBadArguments;
        return withCount(2, [&](int n) { device_.errorAnswers(static_cast<std::uint8_t>(*code), n); });
    }
    if (cmd == "split") {
        // At least two segments are required, because one segment would not split anything. The
        // upper bound is 64.
        const auto segments = number(w, 1, 64);
        if (!segments || *segments < 2)
            return kBadArguments;
        return withCount(2, [&](int n) { device_.splitReplies(static_cast<int>(*segments), n); });
    }
    if (cmd == "delay" || cmd == "reset-silence" || cmd == "init-time") {
        // Exactly one argument, capped at 3600000 ms (one hour), and all three commands share the
        // same parsing.
        const auto ms = number(w, 1, 3600000);
        if (!ms || w.size() != 2)
            return kBadArguments;
        if (cmd == "delay")
            device_.setReplyDelay(milliseconds(*ms));
        else if (cmd == "reset-silence")
            device_.setResetSilence(milliseconds(*ms));
        else
            device_.setInitTime(milliseconds(*ms));
        return "ok";
    }
    if (cmd == "mangle" || cmd == "mangle-samples") {
        const auto percent = number(w, 1, 100);
        // Without a seed the mangler is seeded with 1, so repeated runs produce the same
        // manglings. "mangle 0" leaves a percentage of zero, which per the help text turns
        // mangling off.
        const auto seed = w.size() > 2 ? number(w, 2) : std::optional<std::uint32_t>(1);
        if (!percent || !seed || w.size() > 3)
            return kBadArguments;
        if (cmd == "mangle")
            device_.mangleAnswers(static_cast<int>(*percent), *seed);
        else
            device_.mangleSampleAnswers(static_cast<int>(*percent), *seed);
        return "ok";
    }
    if (cmd == "silent") {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off"))
            return kBadArguments;
        device_.setSilent(w[1] == "on");
        return "ok";
    }
    if (cmd == "clear") {
        // clearFaults replaces the whole fault plan, so this also ends silence, the reply delay
        // and both mangle percentages.
        device_.clearFaults();
        return "ok";
    }
    if (cmd == "close") {
        if (!server_)
            return "error no server";
        server_->closeConnection();
        return "ok";
    }
    if (cmd == "reset") {
        if (w.size() != 1)
            return kBadArguments;
        // The device goes quiet for the reset silence; the restart takes effect through
        // SimDevice::handle at later requests.
        device_.restart();
        return "ok";
    }
    if (cmd == "state") {
        // "auto" drops the override, so the state is derived from the device again; any numeric
        // code up to 255 is forced as is.
        if (w.size() == 2 && w[1] == "auto") {
            device_.setStateOverride(std::nullopt);
            return "ok";
        }
        const auto code = number(w, 1, 255);
        if (!code || w.size() != 2)
            return kBadArguments;
        device_.setStateOverride(static_cast<DeviceState>(*code));
        return "ok";
    }
    if (cmd == "address") {
        const auto address = number(w, 1, 255);
        if (!address || w.size() != 2)
            return kBadArguments;
        device_.setAddress(static_cast<std::uint8_t>(*address));
        return "ok";
    }
    if (cmd == "get" || cmd == "get16" || cmd == "set" || cmd == "set16") {
        // get and set work on the 32-bit parameter store with full 32-bit ids, while get16 and
        // set16 use the 16-bit store with ids up to 0xFFFF. A command whose first letter is 's'
        // writes, and then needs a fourth word.
        const bool wide = cmd == "get" || cmd == "set";
        const bool write = cmd[0] == 's';
        const auto id = number(w, 1, wide ? UINT32_MAX : 0xFFFF);
        const auto instance = number(w, 2, 255);
        if (!id || !instance || w.size() != (write ? 4u : 3u))
            return kBadArguments;
        const auto inst = static_cast<std::uint8_t>(*instance);
        // Without this update, measured values would still show the last time the model was
        // advanced.
        device_.update();  // measured values as of now
        // The returned Parameter is a copy, so after a write its value is updated by hand below to
        // make the reply show the forced value. For example, "set16 300 1 -1" on an integer
        // parameter answers "ok 0xFFFFFFFF -1".
        auto p = wide ? device_.parameter(*id, inst) : device_.parameter16(*id, inst);
        if (!p)
            return "error no such parameter";
        if (write) {
            const auto raw = valueFor(*p, w[3]);
            if (!raw)
                return "error bad value";
            wide ? device_.forceValue(*id, inst, *raw) : device_.forceValue16(*id, inst, *raw);
            p->value = *raw;
        }
        return describeValue(*p);
    }
    if (cmd == "ambient" || cmd == "supply") {
        double v = 0;
        if (w.size() != 2)
            return kBadArguments;
        // The whole word must parse as a double, and infinity or NaN is rejected.
        const auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), v);
        if (ec != std::errc() || end != w[1].data() + w[1].size() || !std::isfinite(v))
            return kBadArguments;
        // Read-modify-write, so setting the ambient temperature keeps the input voltage and the
        // other way round.
        Environment env = device_.environment();
        (cmd == "ambient" ? env.ambient : env.inputVoltage) = v;
        device_.setEnvironment(env);
        return "ok";
    }
    if (cmd == "raise-error") {
        const auto code = number(w, 1, 255);
        // The instance defaults to 1 and the parameter number to 0, so "raise-error 7" raises {7,
        // 1, 0}.
        const auto inst = w.size() > 2 ? number(w, 2, 255) : std::optional<std::uint32_t>(1);
        const auto param = w.size() > 3 ? number(w, 3) : std::optional<std::uint32_t>(0);
        if (!code || !inst || !param || w.size() > 4)
            return kBadArguments;
        device_.raiseDeviceError({static_cast<int>(*code), static_cast<int>(*inst), *param});
        return "ok";
    }
    if (cmd == "clear-error") {
        device_.clearDeviceError();
        return "ok";
    }
    if (cmd == "load-config") {
        // The path is the rest of the line, blanks inside it included.
        std::string_view path = line.substr(static_cast<std::size_t>(cmd.data() - line.data()) + cmd.size());
        while (!path.empty() && (path.front() == ' ' || path.front() == '\t'))
            path.remove_prefix(1);
        while (!path.empty() &&
               (path.back() == ' ' || path.back() == '\t' || path.back() == '\r' || path.back() == '\n'))
            path.remove_suffix(1);
        if (path.empty())
            return kBadArguments;
        QString error;
        const auto load =
            loadConfigFile(device_, QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())), &error);
        // The loader's own error text is passed through after "error ".
        if (!load)
            return "error " + error.toStdString();
        // The report lines are joined with "; " so that the reply stays on one line.
        return "ok " + load->reportLines().join(QStringLiteral("; ")).toStdString();
    }
    if (cmd == "lut-busy") {
        // All three busy counts are required and are capped at 1000.
        const auto erase = number(w, 1, 1000);
        const auto page = number(w, 2, 1000);
        const auto analysis = number(w, 3, 1000);
        if (!erase || !page || !analysis || w.size() != 4)
            return kBadArguments;
        // The current lookup-table settings are copied, changed and written back, so fields other
        // than the three busy counts keep their values.
        device_.withLookupTable([&](LookupTableDevice& lut) {
            auto settings = lut.settings();
            settings.eraseBusyAnswers = static_cast<int>(*erase);
            settings.pageBusyAnswers = static_cast<int>(*page);
            settings.analysisBusyAnswers = static_cast<int>(*analysis);
            lut.setSettings(settings);
        });
        return "ok";
    }
    if (cmd == "status") {
        // One time point is used for every field, but each getter locks separately, so the fields
        // are not one atomic snapshot.
        const auto now = Clock::now();
        char text[200];
        const auto error = device_.deviceError(now);
        // " restarting" appears only during the reset silence, and the error number is 0 when no
        // device error is latched.
        std::snprintf(text, sizeof text, "ok boot %d address %u speed %u state %u requests %llu%s error %d",
                      device_.bootCount(now), device_.address(), device_.lineSpeed(now),
                      static_cast<unsigned>(device_.state(now)),
                      static_cast<unsigned long long>(device_.requestsHandled()),
                      device_.resetting(now) ? " restarting" : "", error ? error->number : 0);
        return text;
    }
    return "error unknown command '" + std::string(cmd) + "' (try: help)";
}

}  // namespace kelvix::sim
