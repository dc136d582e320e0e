#pragma once
// What the program settles before Qt starts: --help and --version, and whether the window
// has a display to open on (Qt would abort in its platform plugin otherwise).

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvix::app {

// The build's version, "major.minor".
const char* programVersion();

// How to call the program: the program's own options and the slash options, one line each.
// `windowBuild`: the program was built with its window.
std::string usageText(bool windowBuild);

// Reads an environment variable: nullptr when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// Whether Qt can open a window: the platform plugin chosen (by "-platform NAME" or else by
// QT_QPA_PLATFORM; a list "a;b" is tried in order) needs no display server, or DISPLAY or
// WAYLAND_DISPLAY is set. `args` are the arguments after the program's path.
bool haveDisplay(std::span<const std::string_view> args, const EnvLookup& env);

// The program stops before it starts: its exit code and what it prints.
struct EarlyExit {
    int code = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
};

// Decides on --help, -h and --version (anywhere among `args`, the first one wins) and, when a
// window would be opened (`windowBuild` and no --headless), on a missing display (exit code 2).
// nullopt: the program goes on.
std::optional<EarlyExit> earlyExit(std::span<const std::string_view> args, bool windowBuild, const EnvLookup& env);

// earlyExit() on the process's arguments and environment; prints what it decided. Returns the
// exit code when the program is to stop now.
std::optional<int> handleProgramInfo(int argc, char** argv, bool windowBuild);

}  // namespace kelvix::app
