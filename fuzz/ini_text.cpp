// The INI reader and writer. The input is split at the first two NUL bytes into a section
// name, a key and a value to write; what follows is the file's text.
//
// Invariants: reading and writing back unchanged gives the same bytes; a write that is not
// refused reads back exactly as written (blanks and quotes included); the written text read
// again gives the same bytes and the same value, and writing the same value again changes
// nothing.

#include "FuzzCheck.h"

#include "params/IniText.h"

using namespace kelvix;
using kelvix::fuzz::require;

namespace {

std::string_view field(std::string_view& text)
{
    const std::size_t nul = text.find('\0');
    const std::string_view f = text.substr(0, nul);
    text = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
    return f;
}

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const QString section = latin1(field(text));
    const QString key = latin1(field(text));
    const QString value = latin1(field(text));
    const QByteArray file(text.data(), static_cast<qsizetype>(text.size()));

    params::IniText ini(file);
    require(ini.bytes() == file, "unchanged text is written back byte for byte");
    (void)ini.value(section, key);

    if (!ini.setValue(section, key, value).isEmpty()) {
        require(ini.bytes() == file, "a refused write changes nothing");
        return 0;
    }
    const std::optional<QString> read = ini.value(section, key);
    require(read.has_value(), "a written key is found");
    require(*read == value, "a written value reads back unchanged");

    const QByteArray written = ini.bytes();
    params::IniText again(written);
    require(again.bytes() == written, "written text read again gives the same bytes");
    require(again.value(section, key) == read, "written text read again gives the same value");
    require(again.setValue(section, key, value).isEmpty(), "the same write is accepted again");
    require(again.bytes() == written, "writing the same value again changes nothing");
    return 0;
}
