// The firmware file's byte reader and the framer that packs its lines into record text. The
// first input byte can ask for a long fixed prefix, so the reader's 64 KiB buffer ends inside
// the fuzzed text; the text is written to a scratch file and read from there.
//
// Invariants: the reader returns the file byte for byte and counts its line feeds; the file
// check refuses a file exactly when a line (without its LF or CR LF ending, or the lone CR
// that may end the last line) holds a byte outside printable ASCII or a frame character, and
// names that line and column; no frame's record text exceeds its limit; the frames together
// hold every byte of the file except the line ends (no line feed at all); a file the check
// passes yields record text of printable ASCII without frame characters only; the completed
// lines counted are the line feeds with more of the file behind them; packing ends.

#include "FuzzCheck.h"

#include "maintenance/FirmwareSource.h"

#include <QDir>

#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

using namespace kelvix;
using kelvix::fuzz::require;

namespace {

QString scratchFile()
{
    static const QString path =
        QDir::temp().filePath(QStringLiteral("kelvix-fuzz-firmware-%1.hex").arg(static_cast<qint64>(::getpid())));
    return path;
}

// The text with its CR LF and LF line ends removed; carriage returns at the very end of the
// text are dropped too (the last line may end there without a line feed).
std::string withoutLineEnds(std::string_view text)
{
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n' || (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n'))
            continue;
        out.push_back(text[k]);
    }
    while (!out.empty() && out.back() == '\r')
        out.pop_back();
    return out;
}

bool sendable(unsigned char c)
{
    return c >= 0x20 && c <= 0x7E && c != '#' && c != '%' && c != '!';
}

// The first line (1-based) and column that the check must name, or {0, 0}: the file cut at
// its line feeds, one CR dropped from the end of each line, every byte left must be sendable.
std::pair<std::uint32_t, std::uint32_t> firstUnsendable(std::string_view text)
{
    std::uint32_t line = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t lf = text.find('\n', start);
        std::string_view body = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (!body.empty() && body.back() == '\r')
            body.remove_suffix(1);
        for (std::size_t k = 0; k < body.size(); ++k)
            if (!sendable(static_cast<unsigned char>(body[k])))
                return {line, static_cast<std::uint32_t>(k + 1)};
        if (lf == std::string_view::npos)
            break;
        start = lf + 1;
        ++line;
    }
    return {0, 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    // A first byte 0xFF puts 63 to 65 KiB of fixed record lines in front of the text (the
    // second byte says how much), so that the text straddles the end of the reader's buffer;
    // any other first byte takes the text alone.
    std::string content;
    if (in.byte() == 0xFF) {
        const std::size_t filler = 63u * 1024u + std::size_t{in.byte()} * 8u;
        while (content.size() < filler)
            content += ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
        content.resize(filler);
    }
    content += in.rest();
    {
        std::ofstream out(scratchFile().toStdString(), std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        require(out.good(), "the scratch file is written");
    }

    maintenance::FirmwareSource source;
    require(source.fopen(scratchFile()), "the scratch file opens");
    require(source.size() == static_cast<std::int64_t>(content.size()), "the file has the size written");
    std::string read;
    for (int c = source.fgetc(); c >= 0; c = source.fgetc())
        read.push_back(static_cast<char>(c));
    require(read == content, "the reader returns the file byte for byte");
    source.fseek(0);
    const auto lineFeeds = static_cast<std::uint32_t>(std::ranges::count(content, '\n'));
    require(source.countLineFeeds() == lineFeeds, "the reader counts every line feed");
    source.fseek(0);
    const maintenance::FirmwareFileCheck check = source.check();
    require(check.lineFeeds() == lineFeeds, "the check counts every line feed");
    const auto [badLine, badColumn] = firstUnsendable(content);
    require(check.badLine() == badLine, "the check names the first line that cannot be sent");
    require(check.badColumn() == badColumn, "the check names the column of the first byte that cannot be sent");
    require(check.ok() == check.problem().isEmpty(), "a refused file has its message");
    source.fseek(0);

    maintenance::FirmwareFramer framer(source);
    std::string packed;
    std::int64_t completed = 0;
    std::size_t frames = 0;
    while (!framer.finished()) {
        const maintenance::FirmwareFramer::Frame frame = framer.next();
        require(frame.text.size() <= maintenance::kMaxRecordText, "a frame's record text fits its limit");
        require(frame.completedLines <= maintenance::kLinesPerFrame, "a frame holds at most ten lines");
        if (check.ok())
            require(std::ranges::all_of(frame.text, [](char c) { return sendable(static_cast<unsigned char>(c)); }),
                    "a file the check passes sends nothing that could end or start a frame");
        packed += frame.text;
        completed += frame.completedLines;
        require(++frames <= content.size() + 1, "packing ends");
    }
    require(packed.find('\n') == std::string::npos, "no line feed is sent");
    std::string sent = packed;
    while (!sent.empty() && sent.back() == '\r')
        sent.pop_back();
    require(sent == withoutLineEnds(content), "packing loses no line bytes and keeps their order");
    const bool endsWithLineFeed = !content.empty() && content.back() == '\n';
    require(completed == lineFeeds - (endsWithLineFeed ? 1 : 0), "completed lines are the inner line feeds");
    source.fclose();
    return 0;
}
