#pragma once
// The simulated controller's parameter set, built from the program's own catalogue table so
// that every (identifier, instance) the program binds exists on the device, with a type and
// limits a real device would report:
//
// - drop-downs: integers over their entries' device values (minimum the smallest, maximum the
//   largest); the current-source lists follow the measurement chip of the device type;
// - numeric rows shown with factor 0.01 or 0.1 (versions, tenths of seconds) and rows shown
//   with 0 decimals (counts, addresses, baud rates, serial numbers, raw ADC values, rpm, Ω):
//   integers;
// - all others: floats, with limits by unit (temperatures -100..200 °C for settings, currents
//   ±20 A, voltages 0..30 V, percentages -100..100, PID values 0..1000, ...) unless the
//   parameter has limits of its own;
// - writable exactly when a row has an input (and the sink filter reset, which the program
//   writes although it shows it as a value only).
//
// Rows that share identifier and instance share one parameter. Power-up values of the
// settings that drive the thermal model are the model's own defaults.

#include "DeviceIdentity.h"
#include "ParameterStore.h"

#include "params/CatalogueRow.h"

#include <string_view>
#include <vector>

namespace kelvix::sim {

// The object measurement chip of a device type and hardware version.
params::MeasurementChip measurementChip(std::int32_t deviceType, std::int32_t hardwareVersion);

// The entries of a drop-down row on a device with this chip; for an unknown chip the rows
// whose list depends on it get the longer of the two lists.
std::span<const params::DropDownEntry> dropDownEntries(const params::CatalogueRow& row, params::MeasurementChip chip);

// The parameter a catalogue row is served by (its type, limits, power-up value, permission).
// Display-text rows have none: they are byte strings (displayTexts()).
Parameter parameterFor(const params::CatalogueRow& row, const DeviceIdentity& identity);

// One parameter per (identifier, instance) of the catalogue, in walk order of first use, plus
// the device's own values that the catalogue does not bind (flash status, stability states).
std::vector<Parameter> catalogueParameters(const DeviceIdentity& identity);

// 16-bit parameters: device type and hardware version (100, 101), self-check triggers (6051).
std::vector<Parameter> valueParameters(const DeviceIdentity& identity);

struct DisplayText {
    std::uint32_t id = 0;  // 16-bit identifier
    std::uint8_t instance = 1;
    std::string_view text;
};
inline constexpr std::size_t kDisplayTextCapacity = 232;
// The display texts (6024 default, 6025 alternative, 6026 start-up; lines 1..4) at power-up.
std::vector<DisplayText> displayTexts();

}  // namespace kelvix::sim
