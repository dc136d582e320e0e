#pragma once
// An INI configuration file as Kelvix exports it, read with the program's own reader and seen
// through the parameter catalogue: the value the file holds for each catalogue row (section
// "SRV_PAR" for numbers and drop-downs, "BIG_PAR" for the display texts, the key being the
// row's value-label name), and what else the file holds (keys the catalogue does not know,
// sections of other programs). The simulator loads such a file (ConfigLoad.h) and kelvixctl
// compares two of them.

#include "params/CatalogueRow.h"
#include "params/IniText.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kelvix::sim {

struct ConfigFile {
    // Per catalogue row (index seq - 1): the value in the file, nothing when the key is missing.
    std::vector<std::optional<QString>> values;
    QStringList unknownKeys;      // "SECTION/KEY" of keys in the two sections that no row has
    QStringList foreignSections;  // other sections that hold keys, as spelled in the file
    int foreignKeys = 0;          // the keys in those sections

    const std::optional<QString>& value(const params::CatalogueRow& row) const
    {
        return values[static_cast<std::size_t>(row.seq - 1)];
    }
};

// The section a catalogue row's key stands in: "BIG_PAR" for display texts, else "SRV_PAR".
QString configSection(const params::CatalogueRow& row);

// Reads the file; nothing, with `error` set, when it cannot be read or is no configuration file
// (beyond the format's limits, or holding no key of the catalogue at all).
std::optional<ConfigFile> readConfigFile(const QString& path, QString* error);

// The same for text already read (the limits of a file are not checked here).
std::optional<ConfigFile> parseConfigText(const params::IniText& text, QString* error);

// Where a user finds the row: "TAB / GROUP / CAPTION" with the tab texts a user clicks through
// ("Advanced > GPIO > GPIO General"), the caption followed by the row's sub-heading in
// brackets where it has one (the NTC point, the GPIO pin, the display line); a drop-down that
// the group's title names has no caption of its own.
QString rowLabel(const params::CatalogueRow& row);

// Two values of a row are the same: numbers of numeric rows as numbers (25 = 25.000), anything
// else as text.
bool sameValue(const params::CatalogueRow& row, const QString& a, const QString& b);

struct ConfigDifference {
    const params::CatalogueRow* row = nullptr;
    std::optional<QString> a;  // nothing: the key is missing from that file
    std::optional<QString> b;
};

struct ConfigDiff {
    std::vector<ConfigDifference> differences;  // in walk order
    int compared = 0;                           // rows that at least one of the files holds
};

// The rows whose values differ, or that only one of the files holds. Display-only rows (what
// the device measures and reports) are left out unless `displayOnlyToo`.
ConfigDiff diffConfigFiles(const ConfigFile& a, const ConfigFile& b, bool displayOnlyToo);

}  // namespace kelvix::sim
