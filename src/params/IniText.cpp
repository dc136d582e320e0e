// INI text kept line by line; see IniText.h for the rules.

#include "params/IniText.h"

namespace kelvix::params {
namespace {

const QByteArray kBom("\xEF\xBB\xBF");
const QByteArray kCrLf("\r\n");

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmed(QByteArrayView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.sliced(first, last - first).toByteArray();
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The section name of a header line, or nothing for any other line.
std::optional<QByteArray> headerName(const QByteArray& text)
{
    const QByteArray t = trimmed(text);
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = t.lastIndexOf(']');
    const QByteArrayView inside = close > 0 ? QByteArrayView(t).sliced(1, close - 1) : QByteArrayView(t).sliced(1);
    return trimmed(inside);
}

struct KeyLine {
    QByteArray key;  // as spelled in the file, blanks removed
    QByteArray value;
};

std::optional<KeyLine> keyLine(const QByteArray& text)
{
    const QByteArray t = trimmed(text);
    if (t.startsWith(';') || t.startsWith('['))
        return std::nullopt;
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return KeyLine{trimmed(QByteArrayView(text).first(eq)), trimmed(QByteArrayView(text).sliced(eq + 1))};
}

QString readValue(QByteArray value)
{
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    if (value.size() > kIniMaxValueLength)
        value.truncate(kIniMaxValueLength);
    return QString::fromLatin1(value);
}

// Why a text cannot stand in the file; empty when it can.
QString badCharacters(const QString& what, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return QStringLiteral("%1 \"%2\" holds a character that a configuration file cannot store").arg(what, text);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return QStringLiteral("%1 \"%2\" holds a line break or NUL character").arg(what, text);
    }
    return {};
}

}  // namespace

QString iniRefusal(const QString& section, const QString& key, const QString& value)
{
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
        const QString bad = badCharacters(what, text);
        if (!bad.isEmpty())
            return bad;
    }
    return {};
}

IniText::IniText(const QByteArray& bytes)
{
    QByteArrayView rest(bytes);
    if (rest.startsWith(kBom)) {
        bom_ = true;
        rest = rest.sliced(kBom.size());
    }
    int section = -1;
    while (!rest.isEmpty()) {
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != '\r' && rest[end] != '\n')
            ++end;
        Line line{rest.first(end).toByteArray(), {}, section, false};
        qsizetype endLength = 0;
        if (end < rest.size())
            endLength = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1;
        line.end = rest.sliced(end, endLength).toByteArray();
        rest = rest.sliced(end + endLength);
        if (const auto name = headerName(line.text)) {
            sectionNames_.push_back(*name);
            section = static_cast<int>(sectionNames_.size()) - 1;
            line.section = section;
            line.header = true;
        }
        lines_.push_back(std::move(line));
    }
}

std::optional<std::size_t> IniText::findSection(const QByteArray& name) const
{
    for (std::size_t k = 0; k < lines_.size(); ++k)
        if (lines_[k].header && sameName(sectionNames_[static_cast<std::size_t>(lines_[k].section)], name))
            return k;
    return std::nullopt;
}

std::optional<std::size_t> IniText::findKey(const QByteArray& section, const QByteArray& key) const
{
    const auto header = findSection(section);
    if (!header)
        return std::nullopt;
    const int index = lines_[*header].section;
    for (std::size_t k = *header + 1; k < lines_.size() && lines_[k].section == index && !lines_[k].header; ++k) {
        const auto kl = keyLine(lines_[k].text);
        if (kl && sameName(kl->key, key))
            return k;
    }
    return std::nullopt;
}

std::optional<QString> IniText::value(const QString& section, const QString& key) const
{
    const auto at = findKey(section.trimmed().toLatin1(), key.trimmed().toLatin1());
    if (!at)
        return std::nullopt;
    return readValue(keyLine(lines_[*at].text)->value);
}

void IniText::endLastLine()
{
    if (!lines_.empty() && lines_.back().end.isEmpty())
        lines_.back().end = kCrLf;
}

QString IniText::setValue(const QString& section, const QString& key, const QString& value)
{
    QString refusal = iniRefusal(section, key, value);
    if (!refusal.isEmpty())
        return refusal;
    const QByteArray s = section.trimmed().toLatin1();
    const QByteArray k = key.trimmed().toLatin1();
    const QByteArray v = value.toLatin1();

    if (const auto at = findKey(s, k)) {
        Line& line = lines_[*at];
        line.text = keyLine(line.text)->key + '=' + v;
        return {};
    }
    if (const auto header = findSection(s)) {
        // After the last non-blank line of the section.
        const int index = lines_[*header].section;
        std::size_t last = *header;
        for (std::size_t n = *header + 1; n < lines_.size() && lines_[n].section == index && !lines_[n].header; ++n)
            if (!trimmed(lines_[n].text).isEmpty())
                last = n;
        if (lines_[last].end.isEmpty())
            lines_[last].end = kCrLf;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1), Line{k + '=' + v, kCrLf, index, false});
        return {};
    }
    endLastLine();
    sectionNames_.push_back(s);
    const int index = static_cast<int>(sectionNames_.size()) - 1;
    lines_.push_back(Line{'[' + s + ']', kCrLf, index, true});
    lines_.push_back(Line{k + '=' + v, kCrLf, index, false});
    return {};
}

QByteArray IniText::bytes() const
{
    QByteArray out;
    if (bom_)
        out += kBom;
    for (const Line& line : lines_)
        out += line.text + line.end;
    return out;
}

}  // namespace kelvix::params
