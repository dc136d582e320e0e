#pragma once
// Lookup tables: the CSV file a user writes, compiled into the 8-byte records the controller
// executes (LutRecords.h), closed by the table CRC. No window and no device here, so the
// program and kelvixctl compile a file the same way.

#include "params/LutRecords.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QIODevice;

namespace kelvix::params::lut {

// Longest data line accepted (characters); a longer one is not a table a person wrote.
inline constexpr int kMaxLineLength = 1000;

inline constexpr QStringView kTitle = u"Instruction;Field 1;Field 2";

// Compile errors of one line; the numbers are the ones the messages are known by.
enum class CompileError : int {
    None = 0,
    Instruction = 1,     // unknown instruction keyword
    Field1Keyword = 2,   // Field 1 is none of the instruction's keywords
    Field2Int32 = 3,     // Field 2 is not a 32-bit integer
    Field1UInt24 = 4,    // Field 1 is not an integer, or above 16777215
    Field2Float = 5,     // Field 2 is not a number
    Field2Positive = 6,  // Field 2 of WAIT TIME is not an integer, or negative
    Field1Min10ms = 7,   // LIN_RAMP_TIME below 10 ms
    Field1Negative = 8,  // SET_FLOAT / SET_INT identifier below 0
};

// The message of a compile error on `line` (the title is line 1).
QString compileErrorText(CompileError error, int line);

// A 32-bit integer as the table and the channel fields take it: blanks around it and a
// leading sign allowed, no digit grouping, in the conventions of `locale`.
std::optional<std::int32_t> toInt32(QStringView text, const QLocale& locale);

// Compiles one line into record `nrOfRecords` and counts it. Numbers are read in `locale`.
CompileError LUT_EnummerateAndSave(RecordMemory& memory, std::uint32_t& nrOfRecords, QStringView instruction,
                                   QStringView field1, QStringView field2, const QLocale& locale);

// Result of loading a file: on failure the message for the error box and the short text for
// the info label.
struct LoadResult {
    enum class Outcome : std::uint8_t {
        Loaded,
        TitleWrong,
        CompileError,  // a line did not compile
        ReadError,     // the file could not be read, or a line is not three fields of text
        TooManyRecords,
        NoEof,
    };
    Outcome outcome = Outcome::ReadError;
    QString message;  // the error box's text (empty when loaded)
    QString info;     // the info label's text
    std::uint32_t crc = 0;

    bool ok() const { return outcome == Outcome::Loaded; }
};

inline constexpr QStringView kInfoLoaded = u"Lookup Table loaded successfull";
inline constexpr QStringView kInfoTitleWrong = u"CSV Title is wrong!";
inline constexpr QStringView kInfoCompileError = u"Error while Enummeration.";
inline constexpr QStringView kInfoReadError = u"CSV File read Error!";
inline constexpr QStringView kInfoTooLong = u"CSV File too long!";
inline constexpr QStringView kInfoNoEof = u"EOF Line missing!";

// The compiled table: the record memory and the number of records the last successful load
// compiled, its EOF record included.
class LutTable {
public:
    // Loads a CSV file. The title and whole-file checks (text only, line lengths, number of
    // lines) run first; then the lines up to the first EOF line are compiled (lines behind it
    // are not part of the table). A file that fails anywhere leaves the table as it was.
    LoadResult load(QIODevice& file, const QLocale& locale);
    LoadResult loadFile(const QString& path, const QLocale& locale);
    LoadResult loadBytes(const QByteArray& content, const QLocale& locale);

    const RecordMemory& memory() const { return memory_; }
    RecordMemory& memory() { return memory_; }
    std::uint32_t LUT_NrOfRecords = 0;

private:
    RecordMemory memory_;
};

}  // namespace kelvix::params::lut
