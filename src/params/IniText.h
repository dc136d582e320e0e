#pragma once
// The one reader and writer of INI text in the program. It keeps a file's bytes line by line,
// so an update changes only the line of the key it writes (or adds lines) and every other
// byte of the file - comments, foreign sections and keys, blank lines, line ends, a UTF-8
// byte-order mark - comes out as it went in.
//
// Rules (those of the classic profile-string functions):
// - A line whose first non-blank character is "[" opens a section; its name runs to the last
//   "]" on the line. Lines before the first section belong to none.
// - A line holding "=" that does not start with ";" is a key: the key is the text before the
//   first "=", the value everything after it ("=" and ";" in a value are text). Blanks
//   (space, tab) around both are ignored; "#" starts no comment.
// - Sections and keys match without regard to case; the first of duplicates wins, on reading
//   and on writing.
// - A value in a matching pair of quotes (single or double, longer than one character) is
//   taken without them; a value is read up to 119 characters.
// - CR LF, LF and CR each end a line on reading; written lines end with CR LF.
// - Writing an existing key replaces its line by "key=value", keeping the key's spelling in
//   the file and the line's end. A missing key goes after the last non-blank line of its
//   section, a missing section at the end of the file (no blank line before it); a file
//   without a final line end gets one before appended text.
//
// Text is single-byte: each character is one byte of Latin-1.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kelvix::params {

// Limits of the format; longer names, values or paths are refused, never cut on writing.
inline constexpr qsizetype kIniMaxNameLength = 49;    // section names and keys
inline constexpr qsizetype kIniMaxValueLength = 119;  // values (longer ones are cut on reading)
inline constexpr qsizetype kIniMaxPathLength = 1023;
// What the program accepts as a configuration file at all: its own files are a few tens of
// kilobytes with lines far below these.
inline constexpr qsizetype kIniMaxFileSize = 1024 * 1024;
inline constexpr qsizetype kIniMaxLineLength = 4096;

// Why a name or value cannot be written; empty when it can.
QString iniRefusal(const QString& section, const QString& key, const QString& value);

class IniText {
public:
    IniText() = default;
    // Any bytes: the limits of a file are checked by whoever reads it (IniFileStore).
    explicit IniText(const QByteArray& bytes);

    // The value of the first matching key of the first matching section, quotes removed and
    // cut to 119 characters; nothing when the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Writes key=value (see the rules above). Returns the refusal text when the section, key
    // or value is beyond the format (iniRefusal); the text is then unchanged.
    QString setValue(const QString& section, const QString& key, const QString& value);

    QByteArray bytes() const;

private:
    struct Line {
        QByteArray text;  // without its line end
        QByteArray end;   // "\r\n", "\n", "\r", or empty for a last line without one
        int section;      // index into sectionNames_ of the section the line belongs to; -1 before any
        bool header;
    };
    // The index of the first line of the first section with this name (its header).
    std::optional<std::size_t> findSection(const QByteArray& name) const;
    std::optional<std::size_t> findKey(const QByteArray& section, const QByteArray& key) const;
    // Gives the last line a line end if it has none (before text is appended after it).
    void endLastLine();

    bool bom_ = false;
    std::vector<Line> lines_;
    std::vector<QByteArray> sectionNames_;  // in order of their headers
};

}  // namespace kelvix::params
