#pragma once
// kelvixctl: each subcommand is a row of a table, name -> handler. A handler gets the
// arguments after its name and the three streams, and returns the exit code
// (0 done, 1 failed, 2 usage error).

#include <iosfwd>
#include <span>
#include <string_view>

namespace kelvix::ctl {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

using Args = std::span<const std::string_view>;
using Handler = int (*)(Args args, Streams& io);

struct Command {
    std::string_view name;
    std::string_view usage;  // lines after "kelvixctl ", one per form
    Handler run;
};

// Finds `args[0]` in the table and runs it with the rest; prints the table's usage to
// io.err and returns kExitUsage when the name is missing or unknown.
int dispatch(std::span<const Command> table, std::string_view prefix, Args args, Streams& io);
void printUsage(std::span<const Command> table, std::string_view prefix, std::ostream& err);
// One usage line per line of `usage`, each indented and led by `prefix`.
void printUsageLines(std::string_view prefix, std::string_view usage, std::ostream& err);
// A subcommand's usage error: "kelvixctl NAME: MESSAGE" (when there is one), its usage lines
// and help text on io.err; returns kExitUsage.
int reportUsage(Streams& io, std::string_view name, std::string_view message, std::string_view usage,
                std::string_view help);

// Subcommand groups.
int runFrame(Args args, Streams& io);
extern const std::string_view kFrameUsage;
int runLut(Args args, Streams& io);
extern const std::string_view kLutUsage;
int runRemote(Args args, Streams& io);
extern const std::string_view kRemoteUsage;
int runZopar(Args args, Streams& io);
extern const std::string_view kZoparUsage;
int runIni(Args args, Streams& io);
extern const std::string_view kIniUsage;
int runDisplayCheck(Args args, Streams& io);
extern const std::string_view kDisplayCheckUsage;

}  // namespace kelvix::ctl
