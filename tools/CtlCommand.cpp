/*
 * Runs kelvixctl subcommands from a table: dispatch matches args[0] exactly against each row's
 * name and hands the rest to its handler; otherwise it prints every row's usage lines and returns
 * kExitUsage.
 */
#include "CtlCommand.h"

#include <ostream>

namespace kelvix::ctl {

void printUsage(std::span<const Command> table, std::string_view prefix, std::ostream& err)
{
    err << "usage:\n";
    for (const Command& command : table)
        printUsageLines(prefix, command.usage, err);
}

void printUsageLines(std::string_view prefix, std::string_view usage, std::ostream& err)
{
    while (!usage.empty()) {
        const auto nl = usage.find('\n');
        err << "  " << prefix << usage.substr(0, nl) << '\n';
        // With no newline left, substr(0, npos) prints the remainder and usage empties, ending the
        // loop; "a\nb\n" prints two lines, not a blank third.
        usage = nl == std::string_view::npos ? std::string_view() : usage.substr(nl + 1);
    }
}

int reportUsage(Streams& io, std::string_view name, std::string_view message, std::string_view usage,
                std::string_view help)
{
    if (!message.empty())
        io.err << "kelvixctl " << name << ": " << message << '\n';
    io.err << "usage:\n";
    printUsageLines("kelvixctl ", usage, io.err);
    io.err << help;
    return kExitUsage;
}

int dispatch(std::span<const Command> table, std::string_view prefix, Args args, Streams& io)
{
    if (!args.empty()) {
        for (const Command& command : table) {
            if (command.name == args[0])
                return command.run(args.subspan(1), io);
        }
        // Empty args skip this message and print only the usage.
        io.err << prefix << "unknown command '" << args[0] << "'\n";
    }
    printUsage(table, prefix, io.err);
    return kExitUsage;
}

}  // namespace kelvix::ctl
