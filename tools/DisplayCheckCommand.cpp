// kelvixctl display-check TEXT: the window's check of a display format string, for scripts.
// TEXT arrives in the terminal's encoding; it is converted to characters and each must fit in
// one byte, as for text typed into the window.

#include "CtlCommand.h"

#include "params/DisplayString.h"

#include <QString>

#include <langinfo.h>

#include <clocale>
#include <cwchar>
#include <iostream>
#include <optional>
#include <string>

namespace kelvix::ctl {

const std::string_view kDisplayCheckUsage = "display-check TEXT   (prints ok or error; exit status 0 or 1)";

namespace {

// The argument's characters, decoded with the terminal's (the locale's) multi-byte encoding;
// nothing when the bytes are not valid in it.
std::optional<QString> fromTerminal(std::string_view text)
{
    const std::string codeset = nl_langinfo(CODESET);
    if (codeset == "ANSI_X3.4-1968" || codeset == "ASCII") {
        // No encoding configured (the C locale): terminals send UTF-8.
        QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        if (out.contains(QChar::ReplacementCharacter))
            return std::nullopt;
        return out;
    }
    QString out;
    std::mbstate_t state{};
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, p, left, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
            return std::nullopt;
        const std::size_t used = n == 0 ? 1 : n;  // an embedded zero byte
        out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&wc), 1);
        p += used;
        left -= used;
    }
    return out;
}

}  // namespace

int runDisplayCheck(Args args, Streams& io)
{
    if (args.size() != 1) {
        io.err << "usage: kelvixctl " << kDisplayCheckUsage << '\n';
        return kExitUsage;
    }
    std::setlocale(LC_CTYPE, "");
    const std::optional<QString> text = fromTerminal(args[0]);
    const bool rejected = !text || params::displayTextRejected(*text);
    io.out << (rejected ? "error" : "ok") << '\n';
    return rejected ? kExitFailed : kExitOk;
}

}  // namespace kelvix::ctl
