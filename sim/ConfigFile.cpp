/*
 * Reads an INI text against the parameter catalogue: each row's value is looked up by its section
 * and value label and stored at index seq - 1. Every other key is sorted into either an unknown
 * key of the two catalogue sections or a key of a foreign section. Section and key names are
 * compared with ASCII letters folded, using a name set built once on first use. The remaining
 * functions label a row by its tab path and compare two loaded files row by row.
 */
#include "ConfigFile.h"

#include "params/IniFileStore.h"
#include "params/NumberFormat.h"

#include <unordered_map>

namespace kelvix::sim {
namespace {

const QString kSrvPar = QStringLiteral("SRV_PAR");
const QString kBigPar = QStringLiteral("BIG_PAR");

// Section and key as one name, ASCII letters folded: the catalogue's names are ASCII, and the
// reader matches them regardless of the case of ASCII letters only.
QString asciiFolded(QString name)
{
    for (QChar& c : name)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return name;
}

QString foldedName(const QString& section, const QString& key)
{
    // Both parts are trimmed first. The newline between them keeps pairs like ("AB", "C") and
    // ("A", "BC") apart.
    return asciiFolded(section.trimmed() + QLatin1Char('\n') + key.trimmed());
}

const std::unordered_map<QString, int>& catalogueKeys()
{
    // Built on the first call only. A name shared by several rows keeps the first row's seq, which
    // is harmless because callers only test membership.
    static const std::unordered_map<QString, int> keys = [] {
        std::unordered_map<QString, int> m;
        for (const params::CatalogueRow& row : params::catalogue())
            m.emplace(foldedName(configSection(row), QString::fromUtf8(row.valueLabel)), row.seq);
        return m;
    }();
    return keys;
}

}  // namespace

QString configSection(const params::CatalogueRow& row)
{
    return row.isText() ? kBigPar : kSrvPar;
}

std::optional<ConfigFile> parseConfigText(const params::IniText& text, QString* error)
{
    ConfigFile file;
    const auto rows = params::catalogue();
    // Rows are stored at seq - 1, so the catalogue's seq values must run from 1 to its size.
    file.values.resize(rows.size());
    bool any = false;
    for (const params::CatalogueRow& row : rows) {
        auto& value = file.values[static_cast<std::size_t>(row.seq - 1)];
        value = text.value(configSection(row), QString::fromUtf8(row.valueLabel));
        any = any || value.has_value();
    }
    // A text holding no catalogue key at all is rejected, whatever other sections it has.
    if (!any) {
        *error = QStringLiteral("the file holds no key of a Kelvix configuration (sections [%1] and [%2])")
                     .arg(kSrvPar, kBigPar);
        return std::nullopt;
    }
    const auto& known = catalogueKeys();
    QStringList foreign;  // folded names of file.foreignSections
    for (const params::IniText::Key& k : text.keys()) {
        const QString section = k.section.trimmed();
        const QString folded = asciiFolded(section);
        // A section counts as ours regardless of ASCII case and surrounding spaces. A foreign
        // section is listed once, with the spelling of its first occurrence, while foreignKeys
        // counts every one of its keys.
        const bool ours = folded == QLatin1String("srv_par") || folded == QLatin1String("big_par");
        if (!ours) {
            ++file.foreignKeys;
            if (!foreign.contains(folded)) {
                foreign << folded;
                file.foreignSections << section;
            }
        } else if (!known.contains(foldedName(section, k.key))) {
            file.unknownKeys << section + QLatin1Char('/') + k.key;
        }
    }
    return file;
}

QString rowLabel(const params::CatalogueRow& row)
{
    QString tabs;
    // Walks from the row's tab up through its parents, putting each parent in front, so the
    // outermost tab comes first. The walk ends at an empty parent name or at a parent findTabPage
    // does not find.
    for (const params::TabPageInfo* page = params::findTabPage(row.tab); page;
         page = page->parent.empty() ? nullptr : params::findTabPage(page->parent))
        tabs = tabs.isEmpty() ? QString::fromUtf8(page->text) : QString::fromUtf8(page->text) + " > " + tabs;
    QString label = tabs + " / " + QString::fromUtf8(row.group);
    if (!row.caption.empty())
        label += " / " + QString::fromUtf8(row.caption).simplified();
    if (!row.subHeading.empty())
        label += " (" + QString::fromUtf8(row.subHeading) + ")";
    return label;
}

bool sameValue(const params::CatalogueRow& row, const QString& a, const QString& b)
{
    // Compares as numbers only when both texts parse. Otherwise, and for non-numeric rows, the
    // texts must match exactly, so "25" and "25.000" count as the same only on a numeric row.
    if (row.isNumeric()) {
        const auto x = params::NumberFormat::parseInvariant(a);
        const auto y = params::NumberFormat::parseInvariant(b);
        if (x && y)
            return *x == *y;
    }
    return a == b;
}

ConfigDiff diffConfigFiles(const ConfigFile& a, const ConfigFile& b, bool displayOnlyToo)
{
    ConfigDiff diff;
    for (const params::CatalogueRow& row : params::catalogue()) {
        if (row.displayOnly() && !displayOnlyToo)
            continue;
        const auto& x = a.value(row);
        const auto& y = b.value(row);
        // Rows missing from both files are neither compared nor counted. A row present in only one
        // file always counts as a difference.
        if (!x && !y)
            continue;
        ++diff.compared;
        if (!x || !y || !sameValue(row, *x, *y))
            diff.differences.push_back({&row, x, y});
    }
    return diff;
}

std::optional<ConfigFile> readConfigFile(const QString& path, QString* error)
{
    params::IniFileStore store;
    // An error from opening is passed on from the store unchanged. An error from parsing gets the
    // path put in front of it.
    if (!store.open(path, params::IniFileStore::Purpose::Import)) {
        *error = store.error();
        return std::nullopt;
    }
    QString why;
    auto file = parseConfigText(store.text(), &why);
    if (!file)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return file;
}

}  // namespace kelvix::sim
