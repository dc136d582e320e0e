// Lookup-table CSV loading and compiling: titles, keywords, field conversions and ranges,
// the record layout, the table CRC, line ends, and the whole-file checks that refuse a file
// before anything is compiled.

#include "params/AnswerDecoders.h"
#include "params/LutTable.h"
#include "support/FifoWithRescue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelvix::params::lut {
namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QByteArray kTitleLine = "Instruction;Field 1;Field 2\n";

// Renders a record as uppercase hex, two characters per byte in memory order, so an 8-byte record
// gives 16 characters that tests compare with the expected layout strings.
std::string hex(const Record& r)
{
    return QByteArray(reinterpret_cast<const char*>(r.data()), static_cast<qsizetype>(r.size()))
        .toHex()
        .toUpper()
        .toStdString();
}

QByteArray table(std::initializer_list<const char*> lines, const char* end = "\n")
{
    QByteArray out = "Instruction;Field 1;Field 2";
    out += end;
    for (const char* l : lines) {
        out += l;
        out += end;
    }
    return out;
}

// CRC-32/MPEG-2 over bytes, most significant bit first: the reference the table CRC must equal
// when each 32-bit word is fed most significant byte first.
std::uint32_t crc32Mpeg2(const std::vector<std::uint8_t>& bytes)
{
    // MSB-first CRC with initial value all ones, polynomial 0x04C11DB7 and no final XOR. An empty
    // input returns 0xFFFFFFFF unchanged, which is the CRC an EOF-only table must report.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        // Each byte enters the top 8 bits of the register before its 8 shift steps.
        crc ^= std::uint32_t{b} << 24;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// --- one line ----------------------------------------------------------------------------

struct LineCase {
    // The single line under test; the fixture places it after the title and before an EOF line.
    const char* line;
    CompileError error;  // None: compiles
    const char* record;  // the 8 bytes as hex when it compiles
};

// Parameterised over LineCase so that every line in the Lines suite runs and reports as its own
// test.
class CompileLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CompileLine, GivesTheRecordOrTheError)
{
    const LineCase& c = GetParam();
    LutTable t;
    const LoadResult r = t.loadBytes(table({c.line, "EOF;;"}), kEnglish);
    if (c.error == CompileError::None) {
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        // Only record 0 is checked; record 1 is the EOF record that carries the CRC.
        EXPECT_EQ(hex(t.memory().record(0)), c.record);
    } else {
        EXPECT_EQ(r.outcome, LoadResult::Outcome::CompileError);
        EXPECT_EQ(r.message, compileErrorText(c.error, 2));
        EXPECT_EQ(r.info, QStringLiteral("Error while Enummeration."));
        // On a fresh table a failed compile keeps the record count at zero.
        EXPECT_EQ(t.LUT_NrOfRecords, 0u);
    }
}

// The record string is empty for failing cases and is not read for them. As a worked case,
// "TABLE_INFO;END;-2" gives code 00, Field 1 as 01 00 00 and Field 2 as -2 in two's complement,
// little-endian FE FF FF FF. "SIN_RAMP_TO;FROM_NOM;1.5" puts the IEEE single 1.5f, 0x3FC00000,
// little-endian as 00 00 C0 3F.
INSTANTIATE_TEST_SUITE_P(Lines, CompileLine,
                         ::testing::Values(
                             // Keywords are exact and case-sensitive, without trimming.
                             LineCase{"wait;TIME;100", CompileError::Instruction, ""},
                             LineCase{" WAIT;TIME;100", CompileError::Instruction, ""},
                             LineCase{"WAIT;time;100", CompileError::Field1Keyword, ""},
                             LineCase{"TABLE_INFO;BEGIN;1", CompileError::Field1Keyword, ""},
                             LineCase{"SIN_RAMP_TO;FROM;1", CompileError::Field1Keyword, ""},
                             LineCase{"STATUS;ENABLED;", CompileError::Field1Keyword, ""},
                             // Record layout: code, Field 1 (24 bits LE), Field 2 (32 bits LE).
                             LineCase{"STATUS;ENABLE;", CompileError::None, "0402000000000000"},
                             LineCase{"STATUS;DISABLE;anything", CompileError::None, "0400000000000000"},
                             LineCase{"TABLE_INFO;START;1", CompileError::None, "0000000001000000"},
                             LineCase{"TABLE_INFO;END;-2", CompileError::None, "00010000FEFFFFFF"},
                             LineCase{"TABLE_INFO;START;1.5", CompileError::Field2Int32, ""},
                             LineCase{"TABLE_INFO;START;2147483648", CompileError::Field2Int32, ""},
                             LineCase{"TABLE_INFO;START;", CompileError::Field2Int32, ""},
                             LineCase{"REPEAT_MARK;END;ignored", CompileError::None, "0201000000000000"},
                             LineCase{"SIN_RAMP_TO;FROM_NOM;1.5", CompileError::None, "010100000000C03F"},
                             LineCase{"SIN_RAMP_TO;FROM_ACT;x", CompileError::Field2Float, ""},
                             // WAIT: FOREVER ignores Field 2; TIME needs 0..2147483647.
                             LineCase{"WAIT;TIME;-1", CompileError::Field2Positive, ""},
                             LineCase{"WAIT;TIME;0", CompileError::None, "0501000000000000"},
                             LineCase{"WAIT;TIME;2147483647", CompileError::None, "05010000FFFFFF7F"},
                             LineCase{"WAIT;TIME;1e3", CompileError::Field2Positive, ""},
                             LineCase{"WAIT;FOREVER;xyz", CompileError::None, "0500000000000000"},
                             // LIN_RAMP_TIME: 10..16777215 ms, the lower bound checked first.
                             LineCase{"LIN_RAMP_TIME;9;20.5", CompileError::Field1Min10ms, ""},
                             LineCase{"LIN_RAMP_TIME;-5;20.5", CompileError::Field1Min10ms, ""},
                             LineCase{"LIN_RAMP_TIME;10;20.5", CompileError::None, "030A00000000A441"},
                             LineCase{"LIN_RAMP_TIME;16777215;20.5", CompileError::None, "03FFFFFF0000A441"},
                             LineCase{"LIN_RAMP_TIME;16777216;20.5", CompileError::Field1UInt24, ""},
                             LineCase{"LIN_RAMP_TIME;ten;20.5", CompileError::Field1UInt24, ""},
                             LineCase{"LIN_RAMP_TIME;9;bad", CompileError::Field1Min10ms,
                                      ""},  // Field 1 before Field 2
                             LineCase{"LIN_RAMP_TIME;100;bad", CompileError::Field2Float, ""},
                             // SET_FLOAT / SET_INT: identifier 0..16777215.
                             LineCase{"SET_FLOAT;100;1.5", CompileError::None, "066400000000C03F"},
                             LineCase{"SET_FLOAT;-1;1.5", CompileError::Field1Negative, ""},
                             LineCase{"SET_FLOAT;16777216;1.5", CompileError::Field1UInt24, ""},
                             LineCase{"SET_INT;100;1.5", CompileError::Field2Int32, ""},
                             LineCase{"SET_INT; +7 ; -3 ", CompileError::None, "07070000FDFFFFFF"},  // blanks and signs
                             LineCase{"SET_INT;1,000;3", CompileError::Field1UInt24, ""},  // no grouping in integers
                             // Field 2 is the whole rest of the line.
                             LineCase{"TABLE_INFO;START;1;2", CompileError::Field2Int32, ""},
                             LineCase{"TILL_TEMP_STABLE;a;b;c", CompileError::None, "0800000000000000"}));

TEST(LutCompile, ErrorMessagesCarryTheLineNumberOfTheFile)
{
    LutTable t;
    const LoadResult r = t.loadBytes(table({"STATUS;ENABLE;", "WAIT;FOREVER;", "SET_INT;1;x", "EOF;;"}), kEnglish);
    EXPECT_EQ(r.message, QStringLiteral("Error in Field2 Conversion on Line 4 (Int32 expected)"));
    // Nothing of a file that did not compile is kept, not even the lines before the failing one.
    EXPECT_EQ(t.LUT_NrOfRecords, 0u);
    EXPECT_TRUE(std::ranges::all_of(t.memory().bytes(), [](std::uint8_t b) { return b == 0; }));
}

// A file that fails to compile half-way must not touch the table loaded before it: that table
// is what the device may still be sent, and a half-filled one would replace a valid table.
TEST(LutCompile, AFileThatFailsHalfWayLeavesTheLoadedTableByteForByte)
{
    // A table with three lines plus EOF, giving four records to protect.
    LutTable t;
    ASSERT_TRUE(t.loadBytes(table({"TABLE_INFO;START;1", "WAIT;TIME;500", "SET_INT;7;3", "EOF;;"}), kEnglish).ok());
    // A copy of the whole record memory, not only the used records. Any stray write anywhere would
    // then show up.
    const std::vector<std::uint8_t> before(t.memory().bytes().begin(), t.memory().bytes().end());
    // Each file fails for a different reason: a keyword, a range, a missing EOF and a line with
    // only two fields.
    for (const QByteArray& failing : {
             table({"STATUS;ENABLE;", "STATUS;ENABLED;", "EOF;;"}),          // compile error on line 3
             table({"STATUS;DISABLE;", "WAIT;TIME;-1", "EOF;;"}),            // range error on line 3
             table({"STATUS;ENABLE;", "STATUS;ENABLE;", "STATUS;ENABLE;"}),  // no EOF line
             table({"STATUS;ENABLE;", "WAIT;FOREVER", "EOF;;"}),             // two fields on line 3
         }) {
        SCOPED_TRACE(failing.toStdString());
        EXPECT_FALSE(t.loadBytes(failing, kEnglish).ok());
        // Still the four records of the earlier good load.
        EXPECT_EQ(t.LUT_NrOfRecords, 4u);
        EXPECT_TRUE(std::ranges::equal(t.memory().bytes(), before));
    }
}

// The first EOF line ends the table: what follows it is not compiled, counted or downloaded,
// even when it would compile or would not.
TEST(LutCompile, NothingBehindTheFirstEofCounts)
{
    // Each case puts something different behind the first EOF line; every case must load exactly
    // as if the file ended there.
    struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"records", table({"STATUS;ENABLE;", "EOF;;", "SET_INT;1;5", "WAIT;TIME;100"})},
        {"a second EOF", table({"STATUS;ENABLE;", "EOF;;", "EOF;;"})},
        {"lines that do not compile", table({"STATUS;ENABLE;", "EOF;;", "STATUS;ENABLED;", "notes"})},
        {"empty spreadsheet rows", table({"STATUS;ENABLE;", "EOF;;", ";;", ";;"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LutTable t;
        const LoadResult r = t.loadBytes(c.content, kEnglish);
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        // One STATUS record plus the EOF record.
        EXPECT_EQ(t.LUT_NrOfRecords, 2u);
        EXPECT_EQ(fieldsOf(t.memory().record(1)).code, static_cast<std::uint8_t>(Code::Eof));
        // The EOF record's Field 2 holds the same CRC that the load result reports.
        EXPECT_EQ(fieldsOf(t.memory().record(1)).field2, r.crc);
        // The record after EOF stays zero, so nothing behind EOF was written into the memory.
        EXPECT_EQ(hex(t.memory().record(2)), "0000000000000000");
    }
}

TEST(LutCompile, EveryErrorHasItsText)
{
    const std::pair<CompileError, const char*> texts[] = {
        {CompileError::Instruction, "Error in Instruction Enummeration on Line 7"},
        {CompileError::Field1Keyword, "Error in Field1 Enummeration on Line 7"},
        {CompileError::Field2Int32, "Error in Field2 Conversion on Line 7 (Int32 expected)"},
        {CompileError::Field1UInt24, "Error in Field1 Conversion on Line 7 (UInt24 expected)"},
        {CompileError::Field2Float, "Error in Field2 Conversion on Line 7 (Float32 expected)"},
        {CompileError::Field2Positive, "Error in Field2 Conversion on Line 7 (Positive Int32 expected)"},
        {CompileError::Field1Min10ms, "Error in Field1 Value Range on Line 7 (min Value is 10ms)"},
        {CompileError::Field1Negative, "Error in Field1 Value Range on Line 7 (min Value is 0)"},
    };
    for (const auto& [error, text] : texts)
        EXPECT_EQ(compileErrorText(error, 7), QString::fromLatin1(text));
}

TEST(LutCompile, NumbersFollowTheLocale)
{
    LutTable t;
    const QLocale german(QLocale::German, QLocale::Germany);
    // In German the comma is the decimal separator, so "1,5" becomes 1.5f, whose bit pattern is
    // 0x3FC00000.
    ASSERT_TRUE(t.loadBytes(table({"SET_FLOAT;100;1,5", "EOF;;"}), german).ok());
    EXPECT_EQ(fieldsOf(t.memory().record(0)).field2, 0x3FC00000u);
    // Floats accept the English group separator, unlike integer fields ("SET_INT;1,000;3" fails).
    ASSERT_TRUE(t.loadBytes(table({"SIN_RAMP_TO;FROM_ACT;1,000.25", "EOF;;"}), kEnglish).ok());  // grouping in floats
    EXPECT_EQ(fieldsOf(t.memory().record(0)).field2, 0x447A1000u);                               // 1000.25f
}

// --- CRC ---------------------------------------------------------------------------------

TEST(LutCrc, TheDocumentedExamples)
{
    LutTable t;
    // With no record before EOF the CRC has nothing to cover and keeps its initial value.
    LoadResult r = t.loadBytes(table({"EOF;;"}), kEnglish);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.crc, 0xFFFFFFFFu);

    r = t.loadBytes(table({"TABLE_INFO;START;1", "EOF;;"}), kEnglish);
    ASSERT_TRUE(r.ok());
    // The CRC over the single record "TABLE_INFO;START;1".
    EXPECT_EQ(r.crc, 0x6DC5A6EEu);
    EXPECT_EQ(t.LUT_NrOfRecords, 2u);
    // The EOF record with code FE, Field 1 zero and Field 2 holding the CRC little-endian: EE A6
    // C5 6D is 0x6DC5A6EE.
    EXPECT_EQ(hex(t.memory().record(1)), "FE000000EEA6C56D");
}

TEST(LutCrc, EqualsMpeg2OverTheWordsMostSignificantByteFirst)
{
    LutTable t;
    const LoadResult r =
        t.loadBytes(table({"TABLE_INFO;START;7", "LIN_RAMP_TIME;1000;25.5", "REPEAT_MARK;START;", "WAIT;TIME;500",
                           "SET_INT;4660;-99", "REPEAT_MARK;END;", "TABLE_INFO;END;7", "EOF;;", "STATUS;ENABLE;"}),
                    kEnglish);
    ASSERT_TRUE(r.ok());
    // Feeds the reference CRC the table as 32-bit words, most significant byte first.
    std::vector<std::uint8_t> bigEndianWords;
    // The seven records before EOF; the EOF record itself is not covered by the CRC it carries.
    for (std::size_t i = 0; i < 7; ++i) {
        const Record rec = t.memory().record(i);
        // The two 4-byte words of a record start at offsets 0 and 4. Each is stored little-endian,
        // so reading byte 3 down to 0 turns it most significant byte first.
        for (std::size_t w : {0u, 4u})
            for (int b = 3; b >= 0; --b)
                bigEndianWords.push_back(rec[w + static_cast<std::size_t>(b)]);
    }
    EXPECT_EQ(r.crc, crc32Mpeg2(bigEndianWords));
    EXPECT_EQ(fieldsOf(t.memory().record(7)).field2, r.crc);
    // Seven records plus EOF; the STATUS line after EOF adds nothing.
    EXPECT_EQ(t.LUT_NrOfRecords, 8u) << "the line behind EOF is not part of the table";
}

// --- file level --------------------------------------------------------------------------

TEST(LutFile, TitleMustMatchExactly)
{
    // In turn, an empty file, a lowercase first letter, a blank after the first semicolon, a
    // trailing blank and missing spaces. Each must be refused as a wrong title.
    for (const char* content : {"", "instruction;Field 1;Field 2\nEOF;;\n", "Instruction; Field 1;Field 2\nEOF;;\n",
                                "Instruction;Field 1;Field 2 \nEOF;;\n", "Instruction;Field1;Field2\nEOF;;\n"}) {
        LutTable t;
        const LoadResult r = t.loadBytes(content, kEnglish);
        EXPECT_EQ(r.outcome, LoadResult::Outcome::TitleWrong) << content;
        EXPECT_EQ(r.message, QStringLiteral("The Title of the CSV File must be 'Instruction;Field 1;Field 2'."));
        EXPECT_EQ(r.info, QStringLiteral("CSV Title is wrong!"));
    }
}

TEST(LutFile, LineEndsAndByteOrderMarkDoNotMatter)
{
    // One table per line-end style, plus one with a UTF-8 byte order mark.
    LutTable lf, crlf, cr, bom;
    const auto lines = {"TABLE_INFO;START;3", "WAIT;TIME;10", "TABLE_INFO;END;3", "EOF;;"};
    const LoadResult a = lf.loadBytes(table(lines, "\n"), kEnglish);
    const LoadResult b = crlf.loadBytes(table(lines, "\r\n"), kEnglish);
    const LoadResult c = cr.loadBytes(table(lines, "\r"), kEnglish);
    // The three bytes are the UTF-8 byte order mark; the title must still match behind it.
    const LoadResult d = bom.loadBytes("\xEF\xBB\xBF" + table(lines, "\r\n"), kEnglish);
    for (const LoadResult* r : {&a, &b, &c, &d}) {
        ASSERT_TRUE(r->ok()) << r->message.toStdString();
        // Every variant must give the CRC of the LF file.
        EXPECT_EQ(r->crc, a.crc);
    }
    for (const LutTable* t : {&crlf, &cr, &bom}) {
        EXPECT_EQ(t->LUT_NrOfRecords, 4u);
        // Four records of 8 bytes each are the first 32 bytes.
        EXPECT_TRUE(std::ranges::equal(t->memory().bytes().first(32), lf.memory().bytes().first(32)));
    }
    // Without a line end after the last line the same table results.
    LutTable noEnd;
    // chopped(1) removes only the final "\n", so the EOF line has no line end.
    ASSERT_TRUE(noEnd.loadBytes(table(lines).chopped(1), kEnglish).ok());
    EXPECT_EQ(noEnd.LUT_NrOfRecords, 4u);
}

// A file the whole-file checks must refuse, with the outcome and both texts the load must report
// for it.
struct RefusedFile {
    const char* name;
    QByteArray content;
    LoadResult::Outcome outcome;
    const char* message;
    const char* info;
};

// Title followed by n copies of one line, each ending in "\n".
QByteArray rows(int n, const char* line)
{
    QByteArray out = kTitleLine;
    for (int i = 0; i < n; ++i)
        out += QByteArray(line) + '\n';
    return out;
}

std::vector<RefusedFile> refusedFiles()
{
    QByteArray nul = table({"STATUS;ENABLE;", "EOF;;"});
    nul.insert(kTitleLine.size() + 3, '\0');
    const QByteArray longLine = kTitleLine + "WAIT;FOREVER;" + QByteArray(5000, 'x') + "\nEOF;;\n";
    return {
        {"OneSemicolon", table({"WAIT;FOREVER", "EOF;;"}), LoadResult::Outcome::ReadError,
         "Line 2 does not hold the three fields 'Instruction;Field 1;Field 2'.", "CSV File read Error!"},
        {"EmptyLine", table({"STATUS;ENABLE;", "", "EOF;;"}), LoadResult::Outcome::ReadError,
         "Line 3 does not hold the three fields 'Instruction;Field 1;Field 2'.", "CSV File read Error!"},
        {"NulByte", nul, LoadResult::Outcome::ReadError,
         "Line 2 contains a NUL character. A Lookup Table must be a text file.", "CSV File read Error!"},
        {"LongLine", longLine, LoadResult::Outcome::ReadError, "Line 2 is longer than 1000 characters.",
         "CSV File read Error!"},
        {"TenThousandRows", rows(10000, "STATUS;ENABLE;"), LoadResult::Outcome::TooManyRecords,
         "The Lookup Table has more than 8192 lines after the title (Line 8194). The device holds 8192 records at "
         "most.",
         "CSV File too long!"},
        {"TitleOnly", kTitleLine, LoadResult::Outcome::NoEof,
         "The Lookup Table has no 'EOF' line. The table must end with the line 'EOF;;'.", "EOF Line missing!"},
        {"NoEof", table({"TABLE_INFO;START;1", "TABLE_INFO;END;1"}), LoadResult::Outcome::NoEof,
         "The Lookup Table has no 'EOF' line. The table must end with the line 'EOF;;'.", "EOF Line missing!"},
    };
}

// Each refused file is loaded into a fresh table and must give exactly its outcome, message and
// info text.
TEST(LutFile, RefusedFilesGiveTheirMessage)
{
    for (const RefusedFile& f : refusedFiles()) {
        LutTable t;
        const LoadResult r = t.loadBytes(f.content, kEnglish);
        EXPECT_EQ(r.outcome, f.outcome) << f.name;
        EXPECT_EQ(r.message, QString::fromUtf8(f.message)) << f.name;
        EXPECT_EQ(r.info, QString::fromUtf8(f.info)) << f.name;
    }
}

// The same refused files, now loaded over a good two-record table.
TEST(LutFile, WholeFileChecksLeaveTheLoadedTableAlone)
{
    LutTable t;
    const LoadResult good = t.loadBytes(table({"TABLE_INFO;START;1", "EOF;;"}), kEnglish);
    ASSERT_TRUE(good.ok());
    const std::vector<std::uint8_t> before(t.memory().bytes().begin(), t.memory().bytes().end());
    for (const RefusedFile& f : refusedFiles()) {
        ASSERT_FALSE(t.loadBytes(f.content, kEnglish).ok()) << f.name;
        // Two records, those of the good load: a refused file neither clears nor overwrites them.
        EXPECT_EQ(t.LUT_NrOfRecords, 2u) << f.name;
        EXPECT_TRUE(std::ranges::equal(t.memory().bytes(), before)) << f.name;
    }
}

TEST(LutFile, TheMemoryHoldsExactly8192Records)
{
    // 8191 records plus the EOF record fill all 8192 records of the memory.
    QByteArray full = rows(8191, "STATUS;ENABLE;") + "EOF;;\n";
    LutTable t;
    const LoadResult r = t.loadBytes(full, kEnglish);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(t.LUT_NrOfRecords, 8192u);
    EXPECT_EQ(fieldsOf(t.memory().record(8191)).code, static_cast<std::uint8_t>(Code::Eof));

    // One line after EOF makes 8193 lines after the title. That is refused as too many records,
    // even though lines behind EOF are otherwise ignored. The line count covers the whole file,
    // not just the part up to EOF.
    full += "STATUS;ENABLE;\n";
    EXPECT_EQ(t.loadBytes(full, kEnglish).outcome, LoadResult::Outcome::TooManyRecords);
}

TEST(LutFile, AShorterLoadKeepsNothingOfTheEarlierTable)
{
    LutTable t;
    ASSERT_TRUE(t.loadBytes(table({"STATUS;ENABLE;", "STATUS;ENABLE;", "STATUS;ENABLE;", "EOF;;"}), kEnglish).ok());
    // A one-record table loaded over a four-record one.
    ASSERT_TRUE(t.loadBytes(table({"EOF;;"}), kEnglish).ok());
    EXPECT_EQ(t.LUT_NrOfRecords, 1u);
    // Record 2 was a STATUS record of the earlier load and must now be zero.
    EXPECT_EQ(hex(t.memory().record(2)), "0000000000000000") << "the first page is sent whole";
}

TEST(LutFile, FromDiskAndMissingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("t.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written with CRLF line ends; the CRC must still equal the LF example above.
    f.write(table({"TABLE_INFO;START;1", "EOF;;"}, "\r\n"));
    f.close();
    LutTable t;
    EXPECT_EQ(t.loadFile(path, kEnglish).crc, 0x6DC5A6EEu);

    // A path that does not exist must give a read error with some message.
    const LoadResult missing = t.loadFile(dir.filePath("none.csv"), kEnglish);
    EXPECT_EQ(missing.outcome, LoadResult::Outcome::ReadError);
    EXPECT_FALSE(missing.message.isEmpty());
    EXPECT_EQ(missing.info, QStringLiteral("CSV File read Error!"));
}

TEST(LutFile, APipeOrADirectoryIsRefusedWithoutWaitingForAWriter)
{
    kelvix::test::FifoWithRescue fifo(QStringLiteral("table.csv"));
    ASSERT_TRUE(fifo.created());
    QTemporaryDir dir;
    // Both a FIFO and a directory must be refused by loadFile before any read. Opening a FIFO for
    // reading blocks until a writer appears.
    for (const QString& path : {fifo.path(), dir.path()}) {
        LutTable t;
        const LoadResult refused = t.loadFile(path, kEnglish);
        EXPECT_EQ(refused.outcome, LoadResult::Outcome::ReadError) << path.toStdString();
        // The message ends with the path exactly as passed in.
        EXPECT_EQ(refused.message, QStringLiteral("This is not a regular file: ") + path);
        EXPECT_EQ(refused.info, QStringLiteral("CSV File read Error!"));
    }
}

TEST(LutRecords, PagesAreSlicesOfTheMemory)
{
    RecordMemory m;
    // Record 32 gets code 7, Field 1 0x123456 and Field 2 0xAABBCCDD.
    m.setRecord(32, makeRecord(7, 0x123456, 0xAABBCCDD));
    // Page 1 starts at record 32, so the record's bytes appear at the start of that page.
    const auto page1 = m.page(1);
    EXPECT_EQ(page1[0], 7);
    // Field 1 is little-endian: byte 1 is 0x56 and byte 3 is 0x12. Field 2 follows in bytes 4 to
    // 7, likewise low byte first.
    EXPECT_EQ(page1[1], 0x56);
    EXPECT_EQ(page1[3], 0x12);
    EXPECT_EQ(page1[4], 0xDD);
    EXPECT_EQ(page1[7], 0xAA);
    // Page 0 was never set, so fresh memory reads zero.
    EXPECT_EQ(m.page(0)[0], 0);
    // fieldsOf reverses makeRecord: both fields come back unchanged.
    const RecordFields f = fieldsOf(m.record(32));
    EXPECT_EQ(f.field1, 0x123456u);
    EXPECT_EQ(f.field2, 0xAABBCCDDu);
}

TEST(LutAnswer, TheDownloadStatusDigit)
{
    // Exactly one hex digit, either case, gives its value ("a" is 10, "F" is 15). Anything longer,
    // empty, not hex or with blanks gives kLutStatusUnreadable.
    const std::pair<std::string_view, std::uint8_t> cases[] = {
        {"0", 0},
        {"1", 1},
        {"2", 2},
        {"F", 15},
        {"a", 10},
        // Nothing readable must not pass for "download successful"; nor must a longer answer.
        {"20", answer::kLutStatusUnreadable},
        {"00", answer::kLutStatusUnreadable},
        {"", answer::kLutStatusUnreadable},
        {"X", answer::kLutStatusUnreadable},
        {" 0", answer::kLutStatusUnreadable},
    };
    for (const auto& [text, status] : cases)
        EXPECT_EQ(answer::lookupTableStatus(text), status) << text;
}

}  // namespace
}  // namespace kelvix::params::lut
