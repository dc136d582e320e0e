// kelvixctl ini diff: which parameters two exported configuration files set differently, named
// as the window shows them, for support staff comparing a customer's file with a reference.

#include "CtlCommand.h"

#include "ConfigFile.h"

#include <QString>

#include <ostream>
#include <string>

namespace kelvix::ctl {

const std::string_view kIniUsage = "ini diff A.ini B.ini [--all]";

namespace {

constexpr std::string_view kIniUsageHelp =
    "  lists every parameter whose value differs (tab / group / caption: A -> B), then a count;\n"
    "  numbers compare as numbers (25 = 25.000), texts as texts; a key that only one file holds\n"
    "  is listed as such. What the device measures is left out unless --all is given.\n"
    "  exit status: 0 equal, 1 different, 2 a file cannot be read or is no configuration file\n";

int usage(Streams& io, std::string_view message)
{
    return reportUsage(io, "ini", message, kIniUsage, kIniUsageHelp);
}

// Converts through QString::toStdString, which yields UTF-8.
std::string text(const QString& s)
{
    return s.toStdString();
}

// A value as the line shows it: an empty one in quotes, so that it is seen.
std::string shown(const QString& value)
{
    return value.isEmpty() ? std::string("\"\"") : text(value);
}

// --all may stand anywhere. Any other "--" argument is an error, and exactly two file names must
// remain.
int runDiff(Args args, Streams& io)
{
    bool all = false;
    std::vector<std::string_view> files;
    for (std::string_view a : args) {
        if (a == "--all")
            all = true;
        else if (a.starts_with("--"))
            return usage(io, "unknown option " + std::string(a));
        else
            files.push_back(a);
    }
    if (files.size() != 2)
        return usage(io, "diff needs two files");

    // The files are read in order and the first failure stops the run. Its message comes from
    // readConfigFile, and the exit is kExitUsage, not the "different" status.
    std::optional<sim::ConfigFile> read[2];
    for (int k = 0; k < 2; ++k) {
        QString error;
        read[k] =
            sim::readConfigFile(QString::fromUtf8(files[k].data(), static_cast<qsizetype>(files[k].size())), &error);
        if (!read[k]) {
            io.err << "kelvixctl ini diff: " << text(error) << '\n';
            return kExitUsage;
        }
    }
    const sim::ConfigDiff diff = sim::diffConfigFiles(*read[0], *read[1], all);
    // An empty b means the key exists only in the first file, an empty a only in the second; each
    // is named by the path as given on the command line.
    for (const sim::ConfigDifference& d : diff.differences) {
        io.out << text(sim::rowLabel(*d.row)) << ": ";
        if (!d.b)
            io.out << shown(*d.a) << " -> (not in " << files[1] << ")\n";
        else if (!d.a)
            io.out << "(not in " << files[0] << ") -> " << shown(*d.b) << '\n';
        else
            io.out << shown(*d.a) << " -> " << shown(*d.b) << '\n';
    }
    const auto n = diff.differences.size();
    // Summary line, e.g. "1 parameter differs (40 compared)", with compared taken from the diff.
    io.out << n << (n == 1 ? " parameter differs" : " parameters differ") << " (" << diff.compared << " compared)\n";
    // kExitOk when nothing differs, kExitFailed otherwise; a read failure has already returned
    // kExitUsage.
    return n == 0 ? kExitOk : kExitFailed;
}

}  // namespace

// diff is the only subcommand; an empty argument list prints the usage with no message.
int runIni(Args args, Streams& io)
{
    if (args.empty() || args[0] != "diff")
        return usage(io, args.empty() ? "" : "unknown command '" + std::string(args[0]) + "'");
    return runDiff(args.subspan(1), io);
}

}  // namespace kelvix::ctl
