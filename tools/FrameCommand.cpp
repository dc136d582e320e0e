// kelvixctl frame encode / decode: build a frame from its fields, or decode device replies
// from raw bytes with the program's own receive parser.

#include "CtlCommand.h"

#include "link/FrameCodec.h"
#include "link/FrameText.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace kelvix::ctl {

// Usage lines for the frame group, printed through reportUsage here and also listed as the frame
// row's usage in kelvixctl's command table.
const std::string_view kFrameUsage =
    "frame encode [--raw] [--escaped] TYPE ADDR SEQ PAYLOAD\n"
    "frame encode [--raw] ack ADDR SEQ CRC\n"
    "frame decode [--escaped]   (device replies from standard input)";

namespace {

constexpr std::string_view kFrameUsageHelp =
    "  TYPE: '#' or control, '%' or service (requests), '!' or answer (device answers)\n"
    "  ADDR 0..255, SEQ 0..65535, CRC 0..65535: decimal or 0x-hex\n"
    "  --raw: write the frame bytes only; --escaped: PAYLOAD / input use \\r \\n \\\\ \\xHH\n";

int usage(Streams& io, std::string_view message)
{
    return reportUsage(io, "frame", message, kFrameUsage, kFrameUsageHelp);
}

// Collects the flags wherever they stand among the arguments; positional holds views into the
// argument strings, in their order, so it stays valid only as long as those strings do.
struct Flags {
    bool raw = false;
    bool escaped = false;
    std::vector<std::string_view> positional;
};

// A lone "-" or any text not starting with "--" is positional, while "--" itself counts as an
// unknown option. On an unknown option the usage is printed here, and the caller returns
// kExitUsage itself.
bool parseFlags(Args args, Flags& flags, Streams& io)
{
    for (std::string_view a : args) {
        if (a == "--raw") {
            flags.raw = true;
        } else if (a == "--escaped") {
            flags.escaped = true;
        } else if (a.size() > 1 && a.substr(0, 2) == "--") {
            usage(io, "unknown option " + std::string(a));
            return false;
        } else {
            flags.positional.push_back(a);
        }
    }
    return true;
}

int encode(Args args, Streams& io)
{
    Flags flags;
    if (!parseFlags(args, flags, io))
        return kExitUsage;
    const auto& p = flags.positional;
    // Exactly four positionals: TYPE, ADDR and SEQ, then the payload, or the CRC in the ack form.
    if (p.size() != 4)
        return usage(io, "encode needs four arguments");

    // Both are parsed before either is checked, so a bad ADDR is reported first. The bounds 255
    // and 0xFFFF make the narrowing casts below lossless.
    const auto address = link::parseUnsigned(p[1], 255);
    const auto seq = link::parseUnsigned(p[2], 0xFFFF);
    if (!address)
        return usage(io, "ADDR must be 0..255");
    if (!seq)
        return usage(io, "SEQ must be 0..65535");

    link::BuiltFrame frame;
    // "ack" is tested before TYPE parsing and reads its fourth argument as a number, so --escaped
    // has no effect on an ack.
    if (p[0] == "ack") {
        const auto crc = link::parseUnsigned(p[3], 0xFFFF);
        if (!crc)
            return usage(io, "CRC must be 0..65535");
        frame = link::BuildAckFrame(static_cast<std::uint8_t>(*address), static_cast<std::uint16_t>(*seq),
                                    static_cast<std::uint16_t>(*crc));
    } else {
        // With --escaped the length checks below count bytes after unescaping: "\x41" is one
        // payload byte, not four.
        std::string payload(p[3]);
        if (flags.escaped) {
            const auto unescaped = link::unescapeBytes(p[3]);
            if (!unescaped)
                return usage(io, "malformed escape in PAYLOAD");
            payload = *unescaped;
        }
        // Answers are recognised here rather than by parseFrameType, and *type is dereferenced
        // only on the request path, where it has been checked.
        const bool answer = p[0] == "!" || p[0] == "answer";
        const auto type = link::parseFrameType(p[0]);
        if (!answer && !type)
            return usage(io, "TYPE must be '#', '%', control, service, '!', answer or ack");
        frame = answer ? link::BuildAnswerFrame(static_cast<std::uint8_t>(*address), static_cast<std::uint16_t>(*seq),
                                                payload)
                       : link::BuildRequestFrame(*type, static_cast<std::uint8_t>(*address), payload,
                                                 static_cast<std::uint16_t>(*seq));
        // The limit quoted depends on the kind of frame built: kMaxAnswerPayload for answers,
        // kMaxRequestPayload for requests. Build failures exit with kExitFailed, not with the
        // usage text.
        if (frame.status == link::FrameBuild::PayloadTooLong) {
            io.err << "kelvixctl frame: payload of " << payload.size() << " characters is too long (at most "
                   << (answer ? link::kMaxAnswerPayload : link::kMaxRequestPayload) << ")\n";
            return kExitFailed;
        }
        if (frame.status == link::FrameBuild::EmptyPayload) {
            io.err << "kelvixctl frame: an answer needs at least one payload character\n";
            return kExitFailed;
        }
    }

    // --raw writes the bare bytes with no newline. Otherwise the escaped frame is printed, then
    // the CRC as four hex digits, e.g. 0x0A3F.
    if (flags.raw) {
        io.out << frame.bytes();
    } else {
        char crc[16];
        std::snprintf(crc, sizeof crc, "0x%04X", static_cast<unsigned>(frame.crc));
        io.out << link::escapeBytes(frame.bytes()) << '\n' << "crc " << crc << '\n';
    }
    // The exit status follows the stream state, so a failed write to standard output reports
    // failure.
    return io.out.good() ? kExitOk : kExitFailed;
}

int decode(Args args, Streams& io)
{
    Flags flags;
    if (!parseFlags(args, flags, io))
        return kExitUsage;
    // parseFlags accepts --raw, so decode has to reject it explicitly.
    if (flags.raw || !flags.positional.empty())
        return usage(io, "decode takes no arguments; it reads standard input");

    // All of standard input is read to EOF before parsing, so one run can hold several replies.
    std::string input((std::istreambuf_iterator<char>(io.in)), std::istreambuf_iterator<char>());
    if (flags.escaped) {
        // Line breaks typed around escaped text are layout, not data.
        std::string text;
        for (char c : input)
            if (c != '\n' && c != '\r')
                text += c;
        // Only literal line-break bytes were dropped above, so a break written as an escape still
        // reaches the parser.
        const auto unescaped = link::unescapeBytes(text);
        if (!unescaped) {
            io.err << "kelvixctl frame: malformed escape in input\n";
            return kExitFailed;
        }
        input = *unescaped;
    }

    // A fresh parser for each run, so no partial frame from earlier input carries over.
    link::FrameParser parser;
    const auto replies = link::decodeReplies(parser, input);
    for (const auto& reply : replies)
        io.out << link::describe(reply) << '\n';
    // Replies are printed before this check. With none, the byte count helps tell empty input from
    // a truncated frame, e.g. "no complete reply in 5 bytes".
    if (replies.empty()) {
        io.err << "kelvixctl frame: no complete reply in " << input.size() << " bytes\n";
        return kExitFailed;
    }
    return kExitOk;
}

constexpr Command kFrameCommands[] = {
    {"encode", "", encode},
    {"decode", "", decode},
};

}  // namespace

// The first argument selects encode or decode, and only the arguments after it are passed on. With
// no arguments the usage is printed with an empty message.
int runFrame(Args args, Streams& io)
{
    if (args.empty())
        return usage(io, "");
    for (const Command& command : kFrameCommands) {
        if (command.name == args[0])
            return command.run(args.subspan(1), io);
    }
    return usage(io, "unknown frame command '" + std::string(args[0]) + "'");
}

}  // namespace kelvix::ctl
