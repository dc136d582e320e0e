// kelvixctl lut compile: compiles a lookup-table CSV file exactly as the program's "Load CSV
// File" does and prints the records and the table CRC.

#include "CtlCommand.h"

#include "params/LutTable.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace kelvix::ctl {

const std::string_view kLutUsage = "lut compile [--locale NAME] FILE.csv";

namespace {

constexpr std::string_view kLutUsageHelp =
    "  prints one line per compiled record (its 8 bytes as 16 hex digits in memory order),\n"
    "  then the table CRC (8 hex digits); on a load error the error message, exit status 1\n"
    "  --locale NAME: number conventions of the fields (e.g. C, de_DE); default: the user's\n";

int usage(Streams& io, std::string_view message)
{
    return reportUsage(io, "lut", message, kLutUsage, kLutUsageHelp);
}

// Two uppercase digits per byte in the given order, e.g. {0x0A, 0xFF} gives "0AFF"; digits holds
// two characters and the terminator.
std::string hex(std::span<const std::uint8_t> bytes)
{
    std::string s;
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        s += digits;
    }
    return s;
}

// Options and the file may come in any order. --locale consumes the next argument, and a second
// file name is an error.
int compile(Args args, Streams& io)
{
    // A default-constructed QLocale, i.e. the user's default locale, unless --locale replaces it.
    QLocale locale;
    std::string_view file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--locale") {
            if (i + 1 >= args.size())
                return usage(io, "--locale needs a name");
            const std::string_view name = args[++i];
            locale = QLocale(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        } else if (args[i].starts_with("--")) {
            return usage(io, "unknown option " + std::string(args[i]));
        } else if (file.empty()) {
            file = args[i];
        } else {
            return usage(io, "compile takes one file");
        }
    }
    if (file.empty())
        return usage(io, "compile needs a file");

    params::lut::LutTable table;
    const params::lut::LoadResult result =
        table.loadFile(QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size())), locale);
    // A load error prints the loader's message alone and exits kExitFailed, with no records
    // written.
    if (!result.ok()) {
        io.err << result.message.toStdString() << '\n';
        return kExitFailed;
    }
    // One line for each of the table's LUT_NrOfRecords records, read back from the table's memory
    // after loading.
    for (std::uint32_t i = 0; i < table.LUT_NrOfRecords; ++i)
        io.out << hex(table.memory().record(i)) << '\n';
    char crc[9];
    // Eight zero-padded digits, e.g. 0x1234 prints "00001234"; crc has room for eight digits and
    // the terminator.
    std::snprintf(crc, sizeof crc, "%08X", result.crc);
    io.out << crc << '\n';
    return kExitOk;
}

// substr(4) drops the leading "lut ", giving "compile [--locale NAME] FILE.csv" as this row's
// usage.
const Command kLutCommands[] = {
    {"compile", kLutUsage.substr(4), compile},
};

}  // namespace

int runLut(Args args, Streams& io)
{
    if (args.empty())
        return usage(io, "");
    return dispatch(kLutCommands, "kelvixctl lut ", args, io);
}

}  // namespace kelvix::ctl
