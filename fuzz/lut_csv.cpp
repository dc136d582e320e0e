// The lookup-table CSV compiler. The first input byte picks the regional format the numbers
// are read in; the rest is the file.
//
// Invariants: a loaded table ends at its first EOF record, has no more records than the
// memory holds, and the CRC it reports is the one stored in its EOF record; loading the same
// file again gives the same outcome and the same memory; a file that fails to load, at any
// check or line, leaves the table that was loaded before untouched.

#include "FuzzCheck.h"

#include "params/LutTable.h"

#include <QLocale>

#include <algorithm>

using namespace kelvix;
using namespace kelvix::params::lut;
using kelvix::fuzz::require;

namespace {

const QByteArray kLoadedBefore =
    "Instruction;Field 1;Field 2\r\n"
    "TABLE_INFO;START;0\r\n"
    "SIN_RAMP_TO;FROM_ACT;25\r\n"
    "WAIT;TIME;1000\r\n"
    "TABLE_INFO;END;0\r\n"
    "EOF;;\r\n";

QLocale localeOf(std::uint8_t pick)
{
    switch (pick % 3) {
    case 0: return QLocale::c();
    case 1: return QLocale(QLocale::German, QLocale::Germany);
    default: return QLocale(QLocale::French, QLocale::France);
    }
}

bool sameMemory(const LutTable& a, const LutTable& b)
{
    return std::ranges::equal(a.memory().bytes(), b.memory().bytes());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const QLocale locale = localeOf(in.byte());
    const std::string_view text = in.rest();
    const QByteArray file(text.data(), static_cast<qsizetype>(text.size()));

    LutTable before;
    require(before.loadBytes(kLoadedBefore, locale).ok(), "the fixed table loads");
    LutTable table;
    require(table.loadBytes(kLoadedBefore, locale).ok(), "the fixed table loads");

    const LoadResult r = table.loadBytes(file, locale);
    require(r.ok() == r.message.isEmpty(), "a message exactly when the load failed");
    if (!r.ok()) {
        require(sameMemory(table, before) && table.LUT_NrOfRecords == before.LUT_NrOfRecords,
                "a refused file leaves the table as it was");
    }

    if (r.ok()) {
        require(table.LUT_NrOfRecords >= 1 && table.LUT_NrOfRecords <= kMaxRecords, "record count within memory");
        for (std::size_t i = 0; i < table.LUT_NrOfRecords; ++i) {
            const RecordFields f = fieldsOf(table.memory().record(i));
            const bool last = i + 1 == table.LUT_NrOfRecords;
            require((f.code == static_cast<std::uint8_t>(Code::Eof)) == last, "the table ends at its first EOF record");
            if (last)
                require(f.field2 == r.crc, "the EOF record holds the reported CRC");
        }
    }

    const LoadResult again = table.loadBytes(file, locale);
    require(again.outcome == r.outcome && again.crc == r.crc && again.message == r.message,
            "loading the same file again gives the same result");
    LutTable fresh;
    const LoadResult once = fresh.loadBytes(file, locale);
    require(once.outcome == r.outcome && once.crc == r.crc, "the result does not depend on the table before");
    if (r.ok()) {
        for (std::size_t i = 0; i < table.LUT_NrOfRecords; ++i)
            require(table.memory().record(i) == fresh.memory().record(i),
                    "loaded records do not depend on the table before");
    }
    return 0;
}
