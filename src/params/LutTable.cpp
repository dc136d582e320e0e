/*
 * Compiles a lookup-table CSV text into device records. loadFile opens a path, load reads the
 * bytes from a device up to a size limit, and loadBytes checks the title and every line before it
 * compiles any of them. Each data line is cut at its first two semicolons and passed to
 * LUT_EnummerateAndSave, which maps the instruction and fields through compile into a RecordFields
 * and stores it at the next record index. Compiling stops at the first EOF record;
 * LUT_AddCRC_ToTable then closes the table, and only after that does the new memory replace
 * memory_ and LUT_NrOfRecords.
 */
#include "params/LutTable.h"

#include "link/RegularFile.h"

#include <QFile>
#include <QIODevice>

#include <bit>
#include <cmath>
#include <limits>

namespace kelvix::params::lut {

namespace {

// Pairs an instruction keyword with its record code; compile looks instructions up by exact,
// case-sensitive text.
struct Keyword {
    QStringView text;
    Code code;
};

constexpr Keyword kInstructions[] = {
    {u"TABLE_INFO", Code::TableInfo},
    {u"SIN_RAMP_TO", Code::SinRampTo},
    {u"REPEAT_MARK", Code::RepeatMark},
    {u"LIN_RAMP_TIME", Code::LinRampTime},
    {u"STATUS", Code::Status},
    {u"WAIT", Code::Wait},
    {u"SET_FLOAT", Code::SetFloat},
    {u"SET_INT", Code::SetInt},
    {u"TILL_TEMP_STABLE", Code::TillTempStable},
    {u"EOF", Code::Eof},
};

// Field 1 keywords and their values, per instruction that has them.
struct Choice {
    QStringView text;
    std::uint32_t value;
};
// START and END give 0 and 1 for both TABLE_INFO and REPEAT_MARK.
constexpr Choice kStartEnd[] = {{u"START", 0}, {u"END", 1}};
constexpr Choice kRampFrom[] = {{u"FROM_ACT", 0}, {u"FROM_NOM", 1}};
// ENABLE is stored as 2, not 1.
constexpr Choice kStatus[] = {{u"DISABLE", 0}, {u"ENABLE", 2}};
constexpr Choice kWait[] = {{u"FOREVER", 0}, {u"TIME", 1}};
// The WAIT Field 1 value for which Field 2 is read; FOREVER leaves Field 2 at zero.
constexpr std::uint32_t kWaitTime = 1;

template <std::size_t N>
std::optional<std::uint32_t> choose(const Choice (&choices)[N], QStringView text)
{
    // Linear search for an exact match; empty or unknown text gives nothing, which the callers
    // turn into Field1Keyword.
    for (const Choice& c : choices) {
        if (c.text == text)
            return c.value;
    }
    return std::nullopt;
}

// A single-precision number in the locale's conventions (grouping allowed); finite only.
std::optional<float> toFloat32(QStringView text, const QLocale& locale)
{
    bool ok = false;
    // Surrounding blanks are trimmed and the locale's own number options apply, so unlike toInt32
    // digit grouping is accepted; a result that is not finite is dropped.
    const float v = locale.toFloat(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Field 1 as an identifier or time: integer, then range (lower bound first).
CompileError field1UInt24(QStringView text, const QLocale& locale, std::uint32_t minimum, CompileError belowMinimum,
                          std::uint32_t& out)
{
    const auto v = toInt32(text, locale);
    if (!v)
        return CompileError::Field1UInt24;
    // Compared in 64 bits, so a negative value fails the lower bound and reports belowMinimum
    // instead of wrapping: -1 for SET_INT gives Field1Negative.
    if (*v < static_cast<std::int64_t>(minimum))
        return belowMinimum;
    // Only values that passed the lower bound reach the check against kMaxField1.
    if (*v > static_cast<std::int64_t>(kMaxField1))
        return CompileError::Field1UInt24;
    out = static_cast<std::uint32_t>(*v);
    return CompileError::None;
}

CompileError field2Float(QStringView text, const QLocale& locale, std::uint32_t& out)
{
    const auto v = toFloat32(text, locale);
    if (!v)
        return CompileError::Field2Float;
    // The record holds the float's IEEE bit pattern, so 1.0 becomes 0x3F800000.
    out = std::bit_cast<std::uint32_t>(*v);
    return CompileError::None;
}

CompileError field2Int(QStringView text, const QLocale& locale, CompileError error, std::uint32_t& out)
{
    const auto v = toInt32(text, locale);
    if (!v)
        return error;
    // A negative value is kept as its two's-complement pattern; the WAIT case casts it back to
    // check the sign.
    out = static_cast<std::uint32_t>(*v);
    return CompileError::None;
}

CompileError compile(QStringView instruction, QStringView f1, QStringView f2, const QLocale& locale, RecordFields& r)
{
    const Keyword* kw = nullptr;
    // No early exit; the table's keywords are distinct, so at most one matches.
    for (const Keyword& k : kInstructions) {
        if (k.text == instruction)
            kw = &k;
    }
    if (!kw)
        return CompileError::Instruction;
    // Both fields start at zero, so instructions that read none, and WAIT FOREVER, store zeros.
    r = RecordFields{static_cast<std::uint8_t>(kw->code), 0, 0};

    // Maps Field 1 through the instruction's keyword table into r.field1.
    auto keyword = [&](const auto& choices) {
        const auto v = choose(choices, f1);
        if (!v)
            return CompileError::Field1Keyword;
        r.field1 = *v;
        return CompileError::None;
    };
    CompileError e = CompileError::None;
    switch (kw->code) {
    case Code::TableInfo:
        if ((e = keyword(kStartEnd)) != CompileError::None)
            return e;
        return field2Int(f2, locale, CompileError::Field2Int32, r.field2);
    case Code::RepeatMark: return keyword(kStartEnd);
    case Code::SinRampTo:
        if ((e = keyword(kRampFrom)) != CompileError::None)
            return e;
        return field2Float(f2, locale, r.field2);
    case Code::LinRampTime:
        if ((e = field1UInt24(f1, locale, kMinRampTimeMs, CompileError::Field1Min10ms, r.field1)) != CompileError::None)
            return e;
        return field2Float(f2, locale, r.field2);
    case Code::Status: return keyword(kStatus);
    case Code::Wait:
        // FOREVER returns here with e still None and Field 2 unread; only TIME goes on to read
        // Field 2.
        if ((e = keyword(kWait)) != CompileError::None || r.field1 != kWaitTime)
            return e;
        if ((e = field2Int(f2, locale, CompileError::Field2Positive, r.field2)) != CompileError::None)
            return e;
        // field2Int accepts any int32, so the sign is checked here: "-5" converts as an integer
        // but gives Field2Positive.
        return static_cast<std::int32_t>(r.field2) < 0 ? CompileError::Field2Positive : CompileError::None;
    case Code::SetFloat:
        if ((e = field1UInt24(f1, locale, 0, CompileError::Field1Negative, r.field1)) != CompileError::None)
            return e;
        return field2Float(f2, locale, r.field2);
    case Code::SetInt:
        if ((e = field1UInt24(f1, locale, 0, CompileError::Field1Negative, r.field1)) != CompileError::None)
            return e;
        return field2Int(f2, locale, CompileError::Field2Int32, r.field2);
    case Code::TillTempStable:
    // Both fields are ignored, whatever text they hold.
    case Code::Eof: break;
    }
    return CompileError::None;
}

LoadResult failure(LoadResult::Outcome outcome, QString message, QStringView info)
{
    LoadResult r;
    r.outcome = outcome;
    r.message = std::move(message);
    r.info = info.toString();
    return r;
}

// The file's lines (line ends CR LF, LF or CR; a line end before the end of the file does not
// start an empty last line). Bytes after a byte-order mark.
std::vector<QByteArrayView> splitLines(QByteArrayView content)
{
    // A UTF-8 byte-order mark is dropped so the title still compares equal.
    if (content.startsWith("\xEF\xBB\xBF"))
        content = content.sliced(3);
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    const qsizetype n = content.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = content[i];
        if (c != '\n' && c != '\r')
            continue;
        lines.push_back(content.sliced(start, i - start));
        // CR LF counts as one line end, so "a\r\nb" gives two lines, while "a\n\nb" gives three
        // with an empty middle one.
        if (c == '\r' && i + 1 < n && content[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Text after the last line end becomes the last line; "a\nb\n" gives two lines and empty input
    // gives none.
    if (start < n)
        lines.push_back(content.sliced(start));
    return lines;
}

// Largest file the checks need to see: one title, 8192 records and one line more, each at
// the longest length plus a line end. Anything beyond fails a check within these bytes.
constexpr qint64 kReadLimit = (kMaxRecords + 2) * (std::int64_t{kMaxLineLength} * 4 + 2) + 3;

}  // namespace

std::optional<std::int32_t> toInt32(QStringView text, const QLocale& locale)
{
    // A copy, so the caller's locale keeps its options; RejectGroupSeparator makes "1,000" fail
    // where the group separator is a comma.
    QLocale strict = locale;
    strict.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    // Parsed at 64 bits and then range-checked, so 2147483648 is refused instead of wrapped.
    const qlonglong v = strict.toLongLong(text.trimmed(), &ok);
    if (!ok || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

QString compileErrorText(CompileError error, int line)
{
    switch (error) {
    // None has no message and gives an empty string.
    case CompileError::None: break;
    case CompileError::Instruction: return QStringLiteral("Error in Instruction Enummeration on Line %1").arg(line);
    case CompileError::Field1Keyword: return QStringLiteral("Error in Field1 Enummeration on Line %1").arg(line);
    case CompileError::Field2Int32:
        return QStringLiteral("Error in Field2 Conversion on Line %1 (Int32 expected)").arg(line);
    case CompileError::Field1UInt24:
        return QStringLiteral("Error in Field1 Conversion on Line %1 (UInt24 expected)").arg(line);
    case CompileError::Field2Float:
        return QStringLiteral("Error in Field2 Conversion on Line %1 (Float32 expected)").arg(line);
    case CompileError::Field2Positive:
        return QStringLiteral("Error in Field2 Conversion on Line %1 (Positive Int32 expected)").arg(line);
    case CompileError::Field1Min10ms:
        return QStringLiteral("Error in Field1 Value Range on Line %1 (min Value is 10ms)").arg(line);
    case CompileError::Field1Negative:
        return QStringLiteral("Error in Field1 Value Range on Line %1 (min Value is 0)").arg(line);
    }
    return {};
}

CompileError LUT_EnummerateAndSave(RecordMemory& memory, std::uint32_t& nrOfRecords, QStringView instruction,
                                   QStringView field1, QStringView field2, const QLocale& locale)
{
    if (nrOfRecords >= kMaxRecords)
        return CompileError::Instruction;  // unreachable through a load: it refuses longer files first
    RecordFields f;
    const CompileError e = compile(instruction, field1, field2, locale, f);
    // An unknown instruction writes no record at all.
    if (e == CompileError::Instruction)
        return e;
    // The code is set before the fields are read; a failing field leaves it with zero fields.
    memory.setRecord(nrOfRecords, makeRecord(f.code, e == CompileError::None ? f.field1 : 0,
                                             e == CompileError::None ? f.field2 : 0));
    // Only a fully compiled line advances the count, so a failing line's record sits at an index
    // the next call reuses.
    if (e == CompileError::None)
        ++nrOfRecords;
    return e;
}

LoadResult LutTable::loadFile(const QString& path, const QLocale& locale)
{
    QFile file;
    if (const auto refusal = link::openRegularFile(file, path))
        return failure(LoadResult::Outcome::ReadError, refusal->text, kInfoReadError);
    return load(file, locale);
}

LoadResult LutTable::load(QIODevice& file, const QLocale& locale)
{
    // Reads in pieces up to the limit the checks need; a larger file fails them anyway.
    QByteArray content;
    // Reads 64 KiB pieces while the content is at or below kReadLimit, so it can end up to one
    // piece beyond it; the buffer is grown for each piece, then shrunk to what was read.
    constexpr qint64 kChunk = 1 << 16;
    while (content.size() <= kReadLimit) {
        const qsizetype had = content.size();
        content.resize(had + kChunk);
        const qint64 got = file.read(content.data() + had, kChunk);
        if (got < 0)
            return failure(LoadResult::Outcome::ReadError, file.errorString(), kInfoReadError);
        content.resize(had + got);
        // A read of zero bytes is the end of the file.
        if (got == 0)
            break;
    }
    return loadBytes(content, locale);
}

LoadResult LutTable::loadBytes(const QByteArray& content, const QLocale& locale)
{
    const std::vector<QByteArrayView> lines = splitLines(content);
    // The title must match exactly, with no blanks or extra fields; an empty file fails here too.
    if (lines.empty() || QString::fromUtf8(lines.front()) != kTitle) {
        return failure(LoadResult::Outcome::TitleWrong,
                       QStringLiteral("The Title of the CSV File must be 'Instruction;Field 1;Field 2'."),
                       kInfoTitleWrong);
    }

    // Whole-file checks first: nothing is compiled from a file that is not a table.
    std::vector<QString> text;
    // Lines beyond kMaxRecords + 1 are never stored, because the loop stops at the first of them.
    text.reserve(std::min(lines.size(), kMaxRecords + 1));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const int lineNr = static_cast<int>(i) + 1;
        // At most kMaxRecords lines may follow the title; this runs before compiling, so lines
        // behind the EOF line count too.
        if (i > kMaxRecords) {
            return failure(LoadResult::Outcome::TooManyRecords,
                           QStringLiteral("The Lookup Table has more than %1 lines after the title (Line %2). "
                                          "The device holds %1 records at most.")
                               .arg(kMaxRecords)
                               .arg(lineNr),
                           kInfoTooLong);
        }
        // Checked on the raw bytes, before they are decoded.
        if (lines[i].contains('\0')) {
            return failure(
                LoadResult::Outcome::ReadError,
                QStringLiteral("Line %1 contains a NUL character. A Lookup Table must be a text file.").arg(lineNr),
                kInfoReadError);
        }
        QString line = QString::fromUtf8(lines[i]);
        // The length is counted in UTF-16 units of the decoded line, not in bytes.
        if (line.size() > kMaxLineLength) {
            return failure(LoadResult::Outcome::ReadError,
                           QStringLiteral("Line %1 is longer than %2 characters.").arg(lineNr).arg(kMaxLineLength),
                           kInfoReadError);
        }
        text.push_back(std::move(line));
    }

    // Compiled into a table of its own that replaces the loaded one only when the whole file
    // compiled: a file that fails half-way leaves the loaded table as it was. The first EOF
    // line ends the table: nothing behind it is compiled, counted or downloaded.
    RecordMemory memory;
    std::uint32_t records = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int lineNr = static_cast<int>(i) + 2;
        const QStringView line = text[i];
        const qsizetype first = line.indexOf(u';');
        // Only the first two semicolons split; Field 2 is the rest of the line, further semicolons
        // included, and a line with fewer than two, an empty one included, is refused.
        const qsizetype second = first < 0 ? -1 : line.indexOf(u';', first + 1);
        if (second < 0) {
            return failure(
                LoadResult::Outcome::ReadError,
                QStringLiteral("Line %1 does not hold the three fields 'Instruction;Field 1;Field 2'.").arg(lineNr),
                kInfoReadError);
        }
        const CompileError e =
            LUT_EnummerateAndSave(memory, records, line.first(first), line.sliced(first + 1, second - first - 1),
                                  line.sliced(second + 1), locale);
        if (e != CompileError::None)
            return failure(LoadResult::Outcome::CompileError, compileErrorText(e, lineNr), kInfoCompileError);
        // A successful call has just counted its record, so records - 1 is the line just compiled.
        if (fieldsOf(memory.record(records - 1)).code == static_cast<std::uint8_t>(Code::Eof))
            break;
    }

    // Called with the records up to and including the EOF record; when it yields nothing, the
    // table is reported as lacking an EOF line.
    const auto crc = LUT_AddCRC_ToTable(memory, records);
    if (!crc) {
        return failure(LoadResult::Outcome::NoEof,
                       QStringLiteral("The Lookup Table has no 'EOF' line. The table must end with the line 'EOF;;'."),
                       kInfoNoEof);
    }
    // The only place the loaded table changes; every earlier return leaves memory_ and
    // LUT_NrOfRecords as they were.
    memory_ = std::move(memory);
    LUT_NrOfRecords = records;
    LoadResult r;
    r.outcome = LoadResult::Outcome::Loaded;
    r.info = kInfoLoaded.toString();
    r.crc = *crc;
    return r;
}

}  // namespace kelvix::params::lut
