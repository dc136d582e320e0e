// kelvixctl: the command-line companion of Kelvix. One row per subcommand group below;
// a new group (remote, lut, zopar, ...) is a handler and a row.

#include "CtlCommand.h"

#include <iostream>
#include <string_view>
#include <vector>

namespace {

using namespace kelvix::ctl;

const Command kCommands[] = {
    {"frame", kFrameUsage, runFrame},
    {"lut", kLutUsage, runLut},
    {"remote", kRemoteUsage, runRemote},
    {"zopar", kZoparUsage, runZopar},
    {"display-check", kDisplayCheckUsage, runDisplayCheck},
    {"ini", kIniUsage, runIni},
};

}  // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    std::vector<std::string_view> args(argv + 1, argv + argc);
    Streams io{std::cin, std::cout, std::cerr};
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help" || args[0] == "help")) {
        printUsage(kCommands, "kelvixctl ", std::cout);
        return kExitOk;
    }
    const int code = dispatch(kCommands, "kelvixctl ", args, io);
    std::cout.flush();
    return code;
}
