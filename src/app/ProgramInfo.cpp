/*
 * Settles, before Qt is started, whether the process stops at once. It handles --help and -h with
 * the usage text, --version, and exit code 2 when a window build has no display to open on.
 * handleProgramInfo collects the arguments after the program path and calls earlyExit with getenv
 * as the environment lookup, then prints what it decided. haveDisplay first looks at the platform
 * plugin the user chose and only then at the display variables.
 */
#include "app/ProgramInfo.h"

#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Set from the build's project version (src/CMakeLists.txt).
#ifndef KELVIX_VERSION
#error "KELVIX_VERSION must be defined by the build"
#endif

namespace kelvix::app {

namespace {

// Qt platform plugins that draw without a display server.
constexpr std::array<std::string_view, 7> kDisplaylessPlatforms = {
    "offscreen", "minimal", "minimalegl", "eglfs", "linuxfb", "vnc", "vkkhrdisplay",
};

// A variable that is set but empty counts as not set, the same as one that is missing.
bool isSet(const EnvLookup& env, const char* name)
{
    const char* value = env(name);
    return value != nullptr && *value != '\0';
}

bool contains(std::span<const std::string_view> args, std::string_view word)
{
    return std::find(args.begin(), args.end(), word) != args.end();
}

// The platform Qt will use as written by the user: the value of the last "-platform" (or
// "--platform") argument, else QT_QPA_PLATFORM; empty when neither is given.
std::string_view chosenPlatform(std::span<const std::string_view> args, const EnvLookup& env)
{
    std::string_view platform;
    // The bound k + 1 < size ignores a trailing "-platform" that has no value. ++k skips the value
    // so it is not read as an option. A later occurrence overwrites an earlier one, so
    // {"-platform", "xcb", "--platform", "offscreen"} yields "offscreen".
    for (std::size_t k = 0; k + 1 < args.size(); ++k)
        if (args[k] == "-platform" || args[k] == "--platform")
            platform = args[++k];
    // The environment is consulted only when no argument gave a non-empty value. So "-platform"
    // followed by an empty argument still falls back to QT_QPA_PLATFORM.
    if (platform.empty()) {
        if (const char* fromEnv = env("QT_QPA_PLATFORM"))
            platform = fromEnv;
    }
    return platform;
}

void appendPadded(std::string& text, std::string_view left, std::string_view right)
{
    // Right-hand texts start at column 30. "--headless" (10 characters) gets 2 + 10 characters
    // plus 18 spaces. A left part of 28 or more characters gets a single space instead, so the two
    // parts never touch.
    constexpr std::size_t kColumn = 30;
    text += "  ";
    text += left;
    text.append(left.size() + 2 < kColumn ? kColumn - left.size() - 2 : 1, ' ');
    text += right;
    text += '\n';
}

}  // namespace

const char* programVersion()
{
    return KELVIX_VERSION;
}

std::string usageText(bool windowBuild)
{
    std::string text =
        "Usage: kelvix [OPTION]...\n"
        "Service program for dual-channel thermo-electric cooler controllers.\n";
    text += windowBuild ? "Opens the window unless --headless is given.\n\n"
                        : "This build has no window: it always runs as with --headless.\n\n";
    appendPadded(text, "--headless", "no window: status lines, messages and trace on standard output");
    appendPadded(text, "--realtime-log FILE", "with --headless: write the real-time log into FILE (CSV)");
    appendPadded(text, "-h, --help", "print this help and exit");
    appendPadded(text, "--version", "print the version and exit");
    for (const OptionHelp& option : slashOptions()) {
        std::string left = option.name;
        if (option.value != nullptr)
            left.append(" ").append(option.value);
        appendPadded(text, left, option.text);
    }
    text +=
        "\n"
        "Qt's own options (-platform NAME, ...) are accepted as well.\n"
        "Exit status: 0 when the program ends normally, 2 when there is no display for the window.\n";
    return text;
}

bool haveDisplay(std::span<const std::string_view> args, const EnvLookup& env)
{
    std::string_view platforms = chosenPlatform(args, env);
    while (!platforms.empty()) {
        // Each ';'-separated entry is cut at its first ':'. "xcb;offscreen:fontengine=freetype"
        // tests "xcb" and then "offscreen", and the second match returns true without looking at
        // DISPLAY.
        const std::size_t end = platforms.find(';');
        std::string_view entry = platforms.substr(0, end);
        entry = entry.substr(0, entry.find(':'));  // "offscreen:fontengine=freetype"
        if (std::find(kDisplaylessPlatforms.begin(), kDisplaylessPlatforms.end(), entry) != kDisplaylessPlatforms.end())
            return true;
        platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
    }
    return isSet(env, "DISPLAY") || isSet(env, "WAYLAND_DISPLAY");
}

std::optional<EarlyExit> earlyExit(std::span<const std::string_view> args, bool windowBuild, const EnvLookup& env)
{
    // Options are checked in argument order, so with "--version --help" the version is printed.
    // This comes before the display check, so help and version work without a display.
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h")
            return EarlyExit{.code = 0, .out = usageText(windowBuild), .err = {}};
        if (arg == "--version")
            return EarlyExit{.code = 0, .out = std::string("kelvix ") + programVersion() + "\n", .err = {}};
    }
    // The display check is skipped when --headless appears anywhere or the build has no window.
    if (windowBuild && !contains(args, "--headless") && !haveDisplay(args, env))
        return EarlyExit{
            .code = 2,
            .out = {},
            .err =
                "kelvix: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
                "use --headless to run without a window\n",
        };
    return std::nullopt;
}

std::optional<int> handleProgramInfo(int argc, char** argv, bool windowBuild)
{
    std::vector<std::string_view> args;
    // argv[0], the program path, is left out. The views point into argv, which stays valid while
    // the process runs.
    for (int k = 1; k < argc; ++k)
        args.emplace_back(argv[k]);
    const auto decision = earlyExit(args, windowBuild, [](const char* name) { return std::getenv(name); });
    if (!decision)
        return std::nullopt;
    // An empty out or err string prints nothing, so only the stream the decision filled gets text.
    std::fputs(decision->out.c_str(), stdout);
    std::fputs(decision->err.c_str(), stderr);
    std::fflush(stdout);
    return decision->code;
}

}  // namespace kelvix::app
