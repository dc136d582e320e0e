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
// - A value that the reading rules would change - blanks at its start or end, or a matching
//   pair of quotes around it - is written inside a pair of double quotes, which reading
//   removes again: every value reads back as it was written.
//
// Text is single-byte (each character one byte of Latin-1), except in a file that starts with
// a UTF-8 byte-order mark: its text is UTF-8, on reading and on writing. In such a file, names
// match regardless of the case of ASCII letters only.
//
// The keys are indexed once when the text is read, so a look-up or an update costs the same
// in a file of a few lines and in one of a megabyte.

#include <QByteArray>
#include <QString>

#include <QByteArrayView>

#include <deque>
#include <optional>
#include <unordered_map>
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

// Why a name or value cannot be written; empty when it can. `utf8`: into a UTF-8 file, which
// stores any character.
QString iniRefusal(const QString& section, const QString& key, const QString& value, bool utf8 = false);

class IniText {
public:
    IniText();
    // Any bytes: the limits of a file are checked by whoever reads it (IniFileStore).
    explicit IniText(const QByteArray& bytes);

    // The value of the first matching key of the first matching section, quotes removed and
    // cut to 119 characters; nothing when the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Writes key=value (see the rules above). Returns the refusal text when the section, key
    // or value is beyond the format (iniRefusal); the text is then unchanged.
    QString setValue(const QString& section, const QString& key, const QString& value);

    // Every key that value() finds, with the name of its section, both as spelled in the file,
    // in the file's order (a duplicate key, or a key of a repeated section, is not listed; nor
    // is a key before the first section).
    struct Key {
        QString section;
        QString key;
    };
    std::vector<Key> keys() const;

    QByteArray bytes() const;
    // True for a file that starts with a UTF-8 byte-order mark.
    bool utf8() const { return utf8_; }

private:
    // One line of the file. Lines read from the file point into source_; lines written by
    // setValue hold their text in written_. Lines are never moved: the file's order is the
    // chain of `next`, so an appended line costs the same wherever it goes.
    struct Line {
        qsizetype start = 0;  // in source_, or in written_[written] when written >= 0
        qsizetype length = 0;
        int written = -1;
        int next = -1;
        std::uint8_t end = 0;  // index into the line-end texts: none, CR LF, LF, CR
    };
    // Section and key names compared without regard to case (see the rules above). The bytes
    // they point to live in source_ or in written_, which are never changed once stored.
    struct NameFold {
        bool latin1;
        std::size_t operator()(QByteArrayView name) const;
        bool operator()(QByteArrayView a, QByteArrayView b) const;
    };
    struct KeyRef {
        int section;
        QByteArrayView name;
    };
    struct KeyFold {
        NameFold names;
        std::size_t operator()(const KeyRef& k) const;
        bool operator()(const KeyRef& a, const KeyRef& b) const;
    };

    QByteArrayView text(const Line& line) const;
    QByteArrayView text(int line) const { return text(lines_[static_cast<std::size_t>(line)]); }
    // Stores a written line's text and returns the view of it that stays valid.
    int addWritten(QByteArray text);
    // Puts a new line (ended with CR LF) after `after` (-1: at the start) and returns it.
    int insertAfter(int after, QByteArray text);
    // Indexes a header or key line of the text (file or written) in section `section`.
    int addSection(QByteArrayView name, int line);
    void addKey(int section, QByteArrayView name, int line);
    std::optional<int> findSection(const QByteArray& name) const;
    std::optional<int> findKey(const QByteArray& section, const QByteArray& key) const;
    // A name or value in the file's encoding; nothing when it cannot be represented.
    std::optional<QByteArray> encode(const QString& text) const;
    QString decode(QByteArrayView bytes) const;

    QByteArray source_;
    std::deque<QByteArray> written_;
    std::vector<Line> lines_;
    int first_ = -1;
    int last_ = -1;
    bool utf8_ = false;
    std::unordered_map<QByteArrayView, int, NameFold, NameFold> sections_;  // the first section of each name
    std::unordered_map<KeyRef, int, KeyFold, KeyFold> keys_;                // the first key of each name
    std::vector<int> anchors_;  // per section: the line after which a new key goes
};

}  // namespace kelvix::params
