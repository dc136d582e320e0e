// INI text kept line by line; see IniText.h for the rules.

#include "params/IniText.h"

#include <algorithm>

namespace kelvix::params {
namespace {

// A file that starts with these three bytes is UTF-8 throughout; the constructor skips them before
// splitting lines, and bytes() writes them back first.
const QByteArray kBom("\xEF\xBB\xBF");
constexpr std::uint8_t kEndNone = 0;
constexpr std::uint8_t kEndCrLf = 1;
constexpr std::uint8_t kEndLf = 2;
constexpr std::uint8_t kEndCr = 3;
// Indexed by Line::end, so the order must follow the kEnd constants above; kEndNone adds nothing,
// so a last line without a line end comes out as it was.
constexpr QByteArrayView kEnds[] = {"", "\r\n", "\n", "\r"};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips only spaces and tabs. An all-blank text gives an empty view.
QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.sliced(first, last - first);
}

// The section name of a header line, or nothing for any other line.
std::optional<QByteArrayView> headerName(QByteArrayView text)
{
    // The name runs from after "[" to the last "]" and is trimmed, so "[ Main ] x" gives "Main".
    // Without any "]" the rest of the line is the name, so "[Main" also gives "Main". close is
    // never 0, because position 0 holds "[".
    const QByteArrayView t = trimmed(text);
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = t.lastIndexOf(']');
    return trimmed(close > 0 ? t.sliced(1, close - 1) : t.sliced(1));
}

struct KeyLine {
    QByteArrayView key;  // as spelled in the file, blanks removed
    QByteArrayView value;
};

// The "=" is searched in the untrimmed text, which finds the same one, since leading blanks hold
// none. "a = b=c" gives key "a" and value "b=c". Quotes stay on the value for value() to remove.
std::optional<KeyLine> keyLine(QByteArrayView text)
{
    const QByteArrayView t = trimmed(text);
    if (t.startsWith(';') || t.startsWith('['))
        return std::nullopt;
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return KeyLine{trimmed(text.first(eq)), trimmed(text.sliced(eq + 1))};
}

// A lone quote is not a pair. A single-quoted x is a pair, and so is an empty pair of double
// quotes, but a double quote closed by a single one is not.
bool quotedPair(QByteArrayView v)
{
    return v.size() > 1 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

// The value as it goes into the line: inside double quotes when the reading rules would
// otherwise change it (blanks at either end, or a pair of quotes around it).
QByteArray storedValue(const QByteArray& v)
{
    // A value with a blank at either end, or one already wrapped in a quote pair, gets one more
    // pair of double quotes. Reading strips only that outer pair. An empty value stays empty.
    if (!v.isEmpty() && (isBlank(v.front()) || isBlank(v.back()) || quotedPair(v)))
        return '"' + v + '"';
    return v;
}

// Case folding of one byte: ASCII letters always, the Latin-1 letters only in a Latin-1 file
// (in UTF-8 those bytes are parts of longer characters).
unsigned char fold(char c, bool latin1)
{
    // Adding 32 lowers an upper-case letter in both ASCII and Latin-1; 0xD7 is skipped as the one
    // non-letter in that range.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z')
        return static_cast<unsigned char>(u + 32);
    if (latin1 && u >= 0xC0 && u <= 0xDE && u != 0xD7)
        return static_cast<unsigned char>(u + 32);
    return u;
}

// Why a text cannot stand in the file; empty when it can.
QString badCharacters(const QString& what, const QString& text, bool utf8)
{
    // Returns only the first problem found. A line break or NUL would split or end the stored line
    // in any file. A lone surrogate cannot become UTF-8, so isValidUtf16 turns it away.
    for (QChar c : text) {
        if (!utf8 && c.unicode() > 0xFF)
            return QStringLiteral(
                       "%1 \"%2\" holds a character that a configuration file cannot store (only a file "
                       "that starts with a UTF-8 byte-order mark can)")
                .arg(what, text);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return QStringLiteral("%1 \"%2\" holds a line break or NUL character").arg(what, text);
    }
    if (utf8 && !QStringView(text).isValidUtf16())
        return QStringLiteral("%1 \"%2\" holds a broken character").arg(what, text);
    return {};
}

}  // namespace

QString iniRefusal(const QString& section, const QString& key, const QString& value, bool utf8)
{
    // Checks run in a fixed order: section, key, value length, then the characters of all three.
    // Lengths count UTF-16 units of the untrimmed text. A key holding "=" would be split there on
    // reading, and one starting with ";" or "[" would read back as a comment or a header.
    if (section.trimmed().isEmpty() || section.size() > kIniMaxNameLength || section.contains(QLatin1Char(']')))
        return QStringLiteral("The section name \"%1\" is empty, longer than %2 characters or holds \"]\"")
            .arg(section)
            .arg(kIniMaxNameLength);
    if (key.trimmed().isEmpty() || key.size() > kIniMaxNameLength || key.contains(QLatin1Char('=')) ||
        key.trimmed().startsWith(QLatin1Char(';')) || key.trimmed().startsWith(QLatin1Char('[')))
        return QStringLiteral(
                   "The key \"%1\" is empty, longer than %2 characters, holds \"=\" or starts with \";\" or \"[\"")
            .arg(key)
            .arg(kIniMaxNameLength);
    if (value.size() > kIniMaxValueLength)
        return QStringLiteral("The value of key \"%1\" is longer than %2 characters").arg(key).arg(kIniMaxValueLength);
    for (const auto& [what, text] :
         {std::pair{QStringLiteral("The section name"), section}, std::pair{QStringLiteral("The key"), key},
          std::pair{QStringLiteral("The value of key ") + key, value}}) {
        const QString bad = badCharacters(what, text, utf8);
        if (!bad.isEmpty())
            return bad;
    }
    return {};
}

std::size_t IniText::NameFold::operator()(QByteArrayView name) const
{
    // FNV-1a over the folded bytes, so names that compare equal below also hash alike, as the
    // unordered maps require.
    std::size_t h = 14695981039346656037ull;
    for (char c : name)
        h = (h ^ fold(c, latin1)) * 1099511628211ull;
    return h;
}

bool IniText::NameFold::operator()(QByteArrayView a, QByteArrayView b) const
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a[i], latin1) != fold(b[i], latin1))
            return false;
    return true;
}

std::size_t IniText::KeyFold::operator()(const KeyRef& k) const
{
    // The section number is spread by the golden-ratio multiplier, so one key name in different
    // sections lands in different buckets.
    return names(k.name) ^ (static_cast<std::size_t>(k.section) * 0x9E3779B97F4A7C15ull);
}

bool IniText::KeyFold::operator()(const KeyRef& a, const KeyRef& b) const
{
    return a.section == b.section && names(a.name, b.name);
}

IniText::IniText() : IniText(QByteArray()) {}

IniText::IniText(const QByteArray& bytes) : source_(bytes)
{
    qsizetype pos = 0;
    if (source_.startsWith(kBom)) {
        utf8_ = true;
        pos = kBom.size();
    }
    // The maps are built only after the byte-order mark is checked, because their folding depends
    // on it.
    const NameFold names{!utf8_};
    sections_ = decltype(sections_)(16, names, names);
    // Room for a key on every line, so that the index never grows while the file is read.
    const auto lines = static_cast<std::size_t>(std::count(source_.cbegin(), source_.cend(), '\n') +
                                                std::count(source_.cbegin(), source_.cend(), '\r') + 1);
    keys_ = decltype(keys_)(std::max<std::size_t>(lines, 64), KeyFold{names}, KeyFold{names});

    const char* const data = source_.constData();
    const qsizetype size = source_.size();
    // Lines before the first header have no section; they are neither anchors nor indexed.
    int section = -1;
    bool indexed = false;  // keys of a second section of the same name are never found
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        Line line;
        line.start = pos;
        line.length = end - pos;
        // The bytes a, CR, LF, b, CR, c give the lines a (CR LF), b (CR) and c (no end). A file
        // ending in a line end gets no empty line after it, and an empty file has no lines.
        if (end < size) {
            if (data[end] == '\n') {
                line.end = kEndLf;
                pos = end + 1;
            } else if (end + 1 < size && data[end + 1] == '\n') {
                line.end = kEndCrLf;
                pos = end + 2;
            } else {
                line.end = kEndCr;
                pos = end + 1;
            }
        } else {
            pos = end;
        }
        const int index = static_cast<int>(lines_.size());
        lines_.push_back(line);
        if (last_ >= 0)
            lines_[static_cast<std::size_t>(last_)].next = index;
        else
            first_ = index;
        last_ = index;

        const QByteArrayView text(data + line.start, line.length);
        if (const auto name = headerName(text)) {
            const std::size_t before = sections_.size();
            // Every header line gets the next section number and its own anchor, a repeated name
            // included; try_emplace only skips its index entry. keys() relies on this numbering.
            section = addSection(*name, index);
            indexed = sections_.size() != before;
        } else if (section >= 0) {
            // The anchor follows the last non-blank line, comments included, so a new key goes
            // before the section's trailing blank lines.
            if (!trimmed(text).isEmpty())
                anchors_[static_cast<std::size_t>(section)] = index;
            if (indexed)
                if (const auto kl = keyLine(text))
                    addKey(section, kl->key, index);
        }
    }
}

QByteArrayView IniText::text(const Line& line) const
{
    const QByteArray& bytes = line.written >= 0 ? written_[static_cast<std::size_t>(line.written)] : source_;
    return QByteArrayView(bytes).sliced(line.start, line.length);
}

int IniText::addWritten(QByteArray text)
{
    // A deque keeps earlier elements in place on push_back, so views into them held by the indexes
    // stay valid.
    written_.push_back(std::move(text));
    return static_cast<int>(written_.size()) - 1;
}

// The new line joins the file only through the next chain, and always ends in CR LF.
int IniText::insertAfter(int after, QByteArray text)
{
    Line line;
    line.length = text.size();
    line.written = addWritten(std::move(text));
    line.end = kEndCrLf;
    const int index = static_cast<int>(lines_.size());
    if (after < 0) {
        line.next = first_;
        first_ = index;
    } else {
        Line& previous = lines_[static_cast<std::size_t>(after)];
        // Text goes on a line of its own: a last line without a line end gets one.
        if (previous.end == kEndNone)
            previous.end = kEndCrLf;
        line.next = previous.next;
        previous.next = index;
    }
    if (after == last_)
        last_ = index;
    // Pushed only after previous is used, since growing lines_ would invalidate that reference.
    lines_.push_back(line);
    return index;
}

int IniText::addSection(QByteArrayView name, int line)
{
    // Section numbers index anchors_. The header is the first anchor, so the first key of an empty
    // section goes right after it.
    const int section = static_cast<int>(anchors_.size());
    anchors_.push_back(line);
    sections_.try_emplace(name, section);
    return section;
}

void IniText::addKey(int section, QByteArrayView name, int line)
{
    // try_emplace leaves an existing entry alone, so the first key of a name stays the one found.
    keys_.try_emplace(KeyRef{section, name}, line);
}

std::optional<int> IniText::findSection(const QByteArray& name) const
{
    const auto it = sections_.find(QByteArrayView(name));
    if (it == sections_.end())
        return std::nullopt;
    return it->second;
}

std::optional<int> IniText::findKey(const QByteArray& section, const QByteArray& key) const
{
    const auto s = findSection(section);
    if (!s)
        return std::nullopt;
    const auto it = keys_.find(KeyRef{*s, QByteArrayView(key)});
    if (it == keys_.end())
        return std::nullopt;
    return it->second;
}

std::optional<QByteArray> IniText::encode(const QString& text) const
{
    if (utf8_)
        return text.toUtf8();
    // A name with a character above 0xFF cannot be in a Latin-1 file, so value() reports it
    // missing.
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return std::nullopt;
    return text.toLatin1();
}

QString IniText::decode(QByteArrayView bytes) const
{
    return utf8_ ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

std::optional<QString> IniText::value(const QString& section, const QString& key) const
{
    const auto s = encode(section.trimmed());
    const auto k = encode(key.trimmed());
    if (!s || !k)
        return std::nullopt;
    const auto at = findKey(*s, *k);
    if (!at)
        return std::nullopt;
    // Every indexed line is a key line, written ones included, so keyLine cannot fail here.
    QByteArrayView v = keyLine(text(*at))->value;
    if (quotedPair(v))
        v = v.sliced(1, v.size() - 2);
    QString value = decode(v);
    // The cut counts UTF-16 units. When the last unit kept is the first half of a surrogate pair,
    // it is dropped too, leaving 118, so no half character is returned.
    if (value.size() > kIniMaxValueLength) {
        value.truncate(kIniMaxValueLength);
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value;
}

QString IniText::setValue(const QString& section, const QString& key, const QString& value)
{
    // The refusal turns away every character the encoding cannot hold, so the encode results below
    // are never empty.
    QString refusal = iniRefusal(section, key, value, utf8_);
    if (!refusal.isEmpty())
        return refusal;
    const QByteArray s = *encode(section.trimmed());
    const QByteArray k = *encode(key.trimmed());
    const QByteArray v = storedValue(*encode(value));

    if (const auto at = findKey(s, k)) {
        Line& line = lines_[static_cast<std::size_t>(*at)];
        // The key keeps its spelling; the old text stays stored, since the index points into it.
        QByteArray replaced = keyLine(text(line))->key.toByteArray() + '=' + v;
        line.start = 0;
        line.length = replaced.size();
        line.written = addWritten(std::move(replaced));
        return {};
    }
    std::optional<int> sectionIndex = findSection(s);
    if (!sectionIndex) {
        // A new section at the end of the file; its name is indexed from its own stored line.
        const int header = insertAfter(last_, '[' + s + ']');
        // The name view is cut from the stored header rather than from s, which dies when setValue
        // returns.
        sectionIndex = addSection(text(header).sliced(1, s.size()), header);
    }
    // The anchor moves to each new line, so keys added one after another to a new section S come
    // out as [S], a=..., b=....
    int& anchor = anchors_[static_cast<std::size_t>(*sectionIndex)];
    anchor = insertAfter(anchor, k + '=' + v);
    // As with the header, the key view comes from the stored line, whose first k.size() bytes are
    // the key.
    addKey(*sectionIndex, text(anchor).first(k.size()), anchor);
    return {};
}

std::vector<IniText::Key> IniText::keys() const
{
    // Section headers only ever join at the end of the file, so counting them along the chain
    // of lines gives each section's index.
    std::vector<Key> out;
    int section = -1;
    QByteArrayView sectionName;
    for (int k = first_; k >= 0; k = lines_[static_cast<std::size_t>(k)].next) {
        const QByteArrayView line = text(k);
        if (const auto name = headerName(line)) {
            ++section;
            sectionName = *name;
            continue;
        }
        if (section < 0)
            continue;
        const auto kl = keyLine(line);
        if (!kl)
            continue;
        const auto it = keys_.find(KeyRef{section, kl->key});
        // Listed only when the index points at this very line, which leaves out a later duplicate
        // and every key of a repeated section.
        if (it != keys_.end() && it->second == k)
            out.push_back({decode(sectionName), decode(kl->key)});
    }
    return out;
}

QByteArray IniText::bytes() const
{
    QByteArray out;
    out.reserve(source_.size() + 64 * static_cast<qsizetype>(written_.size()));
    if (utf8_)
        out += kBom;
    for (int k = first_; k >= 0; k = lines_[static_cast<std::size_t>(k)].next) {
        const Line& line = lines_[static_cast<std::size_t>(k)];
        out.append(text(line));
        out.append(kEnds[line.end]);
    }
    return out;
}

}  // namespace kelvix::params
