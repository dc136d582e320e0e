#pragma once
// Loading an exported configuration file into the simulated controller, so that support can
// reproduce a customer's device from the file the customer sent.
//
// - Every configurable row of the catalogue whose key the file holds is loaded: numbers (the
//   file holds the shown value, shown = value * factor; integer or float as the device's
//   parameter is), drop-downs (the file holds the entry's text) and display texts.
// - Display-only rows (what the device measures or reports) are no configuration: skipped.
// - A number beyond the device's limits is clamped as the device clamps a write (to the
//   maximum, then to the minimum) and listed.
// - The texts the program shows in place of a value ("NA", "?", "Typ Err", "ERROR!") carry no
//   value: the device keeps its own, and they are counted.
// - A value that is none of these and cannot be taken (no number, no entry of the list, a
//   display text the device cannot store) makes the whole file refused: a device half loaded,
//   or loaded with values nobody asked for, would reproduce nothing.
// - Keys the catalogue does not know and other sections are ignored and counted.
//
// The whole file is worked out first against the device's parameters; the device changes only
// when all of it can be taken, and then at once.

#include "ConfigFile.h"
#include "SimDevice.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace kelvix::sim {

struct ClampedValue {
    QString key;
    QString inFile;  // the value as the file holds it
    QString taken;   // the value the device took, as the program would show it
};

struct ConfigLoad {
    std::vector<SimDevice::Setting> values;
    std::vector<SimDevice::TextSetting> texts;
    std::vector<ClampedValue> clamped;
    QStringList withoutValue;  // keys whose value is a placeholder text
    int displayOnly = 0;       // display-only keys skipped
    QStringList unknownKeys;
    QStringList foreignSections;
    int foreignKeys = 0;

    int loaded() const { return static_cast<int>(values.size() + texts.size()); }
    // One line per clamped value, then the summary line.
    QStringList reportLines() const;
};

// Works out what the file would change on the device; the device is not touched. Nothing, with
// `error` naming the key and the value, when a value cannot be taken.
std::optional<ConfigLoad> planConfigLoad(const ConfigFile& file, const SimDevice& device, QString* error);

// Reads the file, works it out and applies it to the device at once. Nothing, with `error`
// set and the device unchanged, when the file cannot be read or a value cannot be taken.
std::optional<ConfigLoad> loadConfigFile(SimDevice& device, const QString& path, QString* error);

}  // namespace kelvix::sim
