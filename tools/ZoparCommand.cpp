// kelvixctl zopar line / verify: settings-dump lines without a device, for production lines.
// "line" prints the line of one setting, "verify" checks every line of a file.

#include "CtlCommand.h"

#include "link/FrameText.h"
#include "link/RegularFile.h"
#include "params/SettingsDump.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace kelvix::ctl {

const std::string_view kZoparUsage =
    "zopar line --version V --build B ID INST VALUE\n"
    "zopar verify --version V --build B FILE";

namespace {

constexpr std::string_view kZoparUsageHelp =
    "  V: the firmware version as the Monitor tab shows it (5.01); B: the build number\n"
    "  ID 32-bit, INST 0..255: decimal or 0x-hex; VALUE: a decimal integer, or a float when it\n"
    "  has a decimal point or an exponent\n"
    "  verify prints the number of every bad line and exits 1 if there is one\n";

int usage(Streams& io, std::string_view message)
{
    return reportUsage(io, "zopar", message, kZoparUsage, kZoparUsageHelp);
}

// The whole text as a finite double (C format: "." as decimal point).
std::optional<double> parseDouble(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

struct Parsed {
    params::DumpFirmware firmware;
    std::vector<std::string_view> positional;
};

// The options and the positional arguments; an error text when they are not right.
std::string parseArgs(Args args, Parsed& out)
{
    bool haveVersion = false;
    bool haveBuild = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string_view a = args[k];
        if (a == "--version" || a == "--build") {
            if (k + 1 >= args.size())
                return std::string(a) + " needs a value";
            const std::string_view v = args[++k];
            if (a == "--version") {
                const auto version = parseDouble(v);
                // Hundredths, halves to the even neighbour, as the program computes them.
                const double hundredths = version ? std::nearbyint(*version * 100.0) : -1.0;
                if (hundredths < 0 || hundredths > 4294967295.0)
                    return "--version must be a number like 5.01";
                out.firmware.version = static_cast<std::uint32_t>(hundredths);
                haveVersion = true;
            } else {
                const auto build = link::parseUnsigned(v, 0xFFFFFFFFu);
                if (!build)
                    return "--build must be a whole number 0..4294967295";
                out.firmware.build = *build;
                haveBuild = true;
            }
        } else if (a.size() > 2 && a.substr(0, 2) == "--") {
            return "unknown option " + std::string(a);
        } else {
            out.positional.push_back(a);
        }
    }
    if (!haveVersion || !haveBuild)
        return "--version and --build are required";
    return {};
}

// A decimal integer (two's complement), or the bits of a float when the text has a decimal
// point or an exponent.
std::optional<std::uint32_t> parseValue(std::string_view text)
{
    if (text.find_first_of(".eE") != std::string_view::npos) {
        const auto v = parseDouble(text);
        if (!v || std::fabs(*v) > 3.4028234663852886e38)
            return std::nullopt;
        return std::bit_cast<std::uint32_t>(static_cast<float>(*v));
    }
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < INT32_MIN || v > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

int line(Args args, Streams& io)
{
    Parsed p;
    if (const std::string error = parseArgs(args, p); !error.empty())
        return usage(io, error);
    if (p.positional.size() != 3)
        return usage(io, "line needs ID, INST and VALUE");
    const auto id = link::parseUnsigned(p.positional[0], 0xFFFFFFFFu);
    const auto inst = link::parseUnsigned(p.positional[1], 0xFF);
    const auto value = parseValue(p.positional[2]);
    if (!id)
        return usage(io, "ID must be 0..0xFFFFFFFF");
    if (!inst)
        return usage(io, "INST must be 0..255");
    if (!value)
        return usage(io, "VALUE must be a 32-bit integer or a float");
    // CR LF, as in a dump file: lines collected with `>> FILE` make a file that verify accepts.
    io.out << params::dumpLine(*id, static_cast<std::uint8_t>(*inst), *value, p.firmware) << "\r\n";
    return io.out.good() ? kExitOk : kExitFailed;
}

int verify(Args args, Streams& io)
{
    Parsed p;
    if (const std::string error = parseArgs(args, p); !error.empty())
        return usage(io, error);
    if (p.positional.size() != 1)
        return usage(io, "verify needs one FILE");
    const std::string path(p.positional[0]);
    QFile file;
    if (const auto refusal = link::openRegularFile(file, QFile::decodeName(path.c_str()))) {
        io.err << "kelvixctl zopar: cannot read " << path << " (" << refusal->text.toStdString() << ")\n";
        return kExitFailed;
    }
    // Read a line at a time: a dump is a few hundred short lines, and a file that is not one
    // (of any size, lines of any length) costs no more memory than one dump line.
    constexpr qint64 kLongestDumpLine = 64;  // 26 characters and CR LF, with room to spare
    std::array<char, kLongestDumpLine + 1> line{};
    std::array<char, 4096> skipped{};
    int bad = 0;
    std::size_t number = 0;
    while (!file.atEnd()) {
        const qint64 got = file.readLine(line.data(), line.size());
        if (got <= 0)
            break;
        ++number;
        // A line ends at LF; the format wants CR LF, and a file edited on a system that ends
        // lines with LF alone is named as such.
        bool ended = line[got - 1] == '\n';
        bool tooLong = false;
        while (!ended && !file.atEnd()) {  // longer than any dump line: the rest is passed over
            tooLong = true;
            const qint64 more = file.readLine(skipped.data(), skipped.size());
            if (more <= 0)
                break;
            ended = skipped[more - 1] == '\n';
        }
        const std::size_t length = static_cast<std::size_t>(got) - (ended && !tooLong ? 1 : 0);
        const bool crlf = ended && !tooLong && length > 0 && line[length - 1] == '\r';
        const std::string_view lineText(line.data(), crlf ? length - 1 : length);
        const char* reason = nullptr;
        const auto setting = tooLong ? std::nullopt : params::parseDumpLine(lineText);
        if (!setting)
            reason = "not 26 hex characters";
        else if (!params::dumpLineValid(*setting, p.firmware))
            reason = "CRC wrong";
        else if (!ended)
            reason = "no line end";
        else if (!crlf)
            reason = "line ends in LF, not CR LF";
        if (reason) {
            ++bad;
            io.out << number << ": " << reason << '\n';
        }
    }
    if (file.error() != QFileDevice::NoError) {
        io.err << "kelvixctl zopar: cannot read " << path << '\n';
        return kExitFailed;
    }
    return bad ? kExitFailed : kExitOk;
}

constexpr Command kZoparCommands[] = {
    {"line", "", line},
    {"verify", "", verify},
};

}  // namespace

int runZopar(Args args, Streams& io)
{
    if (args.empty())
        return usage(io, "");
    for (const Command& command : kZoparCommands) {
        if (command.name == args[0])
            return command.run(args.subspan(1), io);
    }
    return usage(io, "unknown zopar command '" + std::string(args[0]) + "'");
}

}  // namespace kelvix::ctl
