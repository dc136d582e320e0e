/*
 * Plans and applies a configuration file. Planner walks the catalogue in order and looks up each
 * row's text in the file. A row is then counted as display-only, listed as having no value, or
 * taken into a ConfigLoad as a clamped device value or display text. The first value that cannot
 * be taken stops the walk with `error` set and discards the partial plan. Before the walk, the
 * measurement chip is worked out from the device type and hardware version the file would set,
 * because drop-down lists depend on it. loadConfigFile calls applySettings only after the whole
 * plan has succeeded.
 */
#include "ConfigLoad.h"

#include "CatalogueParameters.h"
#include "ParameterIds.h"

#include "params/DisplayString.h"
#include "params/NumberFormat.h"
#include "params/TypedValue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace kelvix::sim {
namespace {

using params::CatalogueRow;
using params::NumberFormat;
using params::Width;

// What a value label shows instead of a value: never read, or nothing the program could show.
bool isPlaceholder(const CatalogueRow& row, const QString& text)
{
    // Only "?" stands in for a display text, so an empty text or "NA" is loaded as the text
    // itself.
    if (row.isText())
        return text == QLatin1String("?");
    // Numeric and drop-down rows treat an empty text and each of the four program texts as
    // carrying no value.
    return text.isEmpty() || text == QLatin1String("NA") || text == QLatin1String("?") ||
           text == QLatin1String("Typ Err") || text == QLatin1String("ERROR!");
}

// The device's 32-bit pattern of the value, and whether the limits changed it.
struct Taken {
    std::uint32_t raw = 0;
    bool clamped = false;
};

template <typename T>
Taken clampedAs(T v, T min, T max)
{
    // Works for int32 and float alike, since both are four bytes. For example, 150 with limits
    // 0..100 gives raw 100 and clamped true.
    const T c = params::clampedAsDevice(v, min, max);
    // The flag compares the clamped value with the input, so a value already inside the limits is
    // never reported.
    return {std::bit_cast<std::uint32_t>(c), c != v};
}

// The device value for a shown number: integers as the exact decimal quotient by the factor
// (rounded half to even, as a write rounds), floats as the number the label would show.
Taken numericValue(const CatalogueRow& row, const Parameter& p, double shown)
{
    if (p.type == ParType::Int) {
        // Divides the shown value by the factor. With factor 0.01, shown 1.25 gives 125, and shown
        // 0.125 gives 12.5, which half-even rounding makes 12. It yields nothing when the result
        // does not fit 32 bits.
        const auto scaled = params::scaledToInt32(shown, row.factor, params::Rounding::HalfEven);
        constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
        constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
        // Beyond 32 bits: the nearer end, which the limits then clamp.
        const std::int32_t v = scaled ? *scaled : ((shown < 0) != (row.factor < 0) ? kMin : kMax);
        const Taken t = clampedAs(v, static_cast<std::int32_t>(p.min), static_cast<std::int32_t>(p.max));
        // A value that did not fit 32 bits is always reported as clamped, even if the limits would
        // leave the chosen end unchanged.
        return {t.raw, t.clamped || !scaled};
    }
    // A negative factor shows the reciprocal (shown = -factor / value), so value = -factor /
    // shown. For example, factor -1000 with shown 4 gives 250.
    const double value = row.factor < 0 ? -row.factor / shown : shown / row.factor;
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    // A magnitude beyond float's range becomes an infinity of the same sign, so the conversion to
    // float stays defined and the limits then clamp it.
    const float f = std::fabs(value) > kFloatMax ? std::copysign(std::numeric_limits<float>::infinity(), value)
                                                 : static_cast<float>(value);
    // Float limits are kept as raw bit patterns in min and max.
    return clampedAs(f, std::bit_cast<float>(p.min), std::bit_cast<float>(p.max));
}

// The taken value as the program shows it (invariant format).
QString shownValue(const CatalogueRow& row, const Parameter& p, std::uint32_t raw)
{
    // Reverses numericValue: an integer is multiplied by the factor and printed at double width.
    // For example, raw 125 with factor 0.01 gives "1.25".
    if (p.type == ParType::Int)
        return NumberFormat::invariantGeneral(static_cast<double>(static_cast<std::int32_t>(raw)) * row.factor,
                                              Width::Double);
    const double f = std::bit_cast<float>(raw);
    // A float is printed at single width, using the reciprocal form when the factor is negative.
    return NumberFormat::invariantGeneral(row.factor < 0 ? -row.factor / f : f * row.factor, Width::Single);
}

// The row's value label serves as the key in every message and list of the load.
QString key(const CatalogueRow& row)
{
    return QString::fromUtf8(row.valueLabel);
}

// Joins the entry texts with ", " so an error can name every accepted choice.
QString entryList(std::span<const params::DropDownEntry> entries)
{
    QStringList texts;
    for (const auto& e : entries)
        texts << QString::fromUtf8(e.text);
    return texts.join(QStringLiteral(", "));
}

// The number the file holds for a configurable numeric row, or nothing with `error` set.
std::optional<double> fileNumber(const CatalogueRow& row, const QString& text, QString* error)
{
    // `error` is dereferenced without a check, so callers must pass a valid pointer.
    const auto v = NumberFormat::parseInvariant(text);
    if (!v)
        *error = QStringLiteral("%1: \"%2\" is no number").arg(key(row), text);
    return v;
}

// Holds references to the file and the device, so it must not outlive them. planConfigLoad builds
// one for a single run.
class Planner {
public:
    Planner(const ConfigFile& file, const SimDevice& device) : file_(file), device_(device) {}

    // The file's unknown and foreign counts are copied into the result unchanged.
    std::optional<ConfigLoad> run(QString* error)
    {
        ConfigLoad load;
        load.unknownKeys = file_.unknownKeys;
        load.foreignSections = file_.foreignSections;
        load.foreignKeys = file_.foreignKeys;
        // The chip is worked out before any row is taken because take needs it to look up
        // drop-down entries.
        const auto chip = measurementChipAfterLoad(error);
        if (!chip)
            return std::nullopt;
        for (const CatalogueRow& row : params::catalogue()) {
            const auto& text = file_.value(row);
            // Rows the file does not hold are skipped without being counted.
            if (!text)
                continue;
            // Display-only is checked first, so a display-only row holding "NA" is counted as
            // display-only, not as without a value.
            if (row.displayOnly()) {
                ++load.displayOnly;
            } else if (isPlaceholder(row, *text)) {
                load.withoutValue << key(row);
            } else if (!take(row, *text, *chip, load, error)) {
                return std::nullopt;
            }
        }
        return load;
    }

private:
    std::optional<Parameter> parameterOf(const CatalogueRow& row, QString* error) const
    {
        // Looks up by identifier and instance. The message prints the identifier as eight
        // lowercase hex digits, for example 255 as 0x000000ff.
        auto p = device_.parameter(row.identifier, row.instance);
        if (!p)
            *error = QStringLiteral("%1: the device has no parameter 0x%2 instance %3")
                         .arg(key(row))
                         .arg(row.identifier, 8, 16, QLatin1Char('0'))
                         .arg(row.instance);
        return p;
    }

    // The file's value of the configurable row of an identity parameter, as the device takes it;
    // `value` stays as it is when the file holds none. False when the value cannot be taken.
    bool identityValue(std::uint32_t id, std::int32_t& value, QString* error) const
    {
        // Only the first configurable numeric row of instance 1 with that identifier is used. If
        // no such row exists, `value` keeps the device's own value.
        for (const CatalogueRow& row : params::catalogue()) {
            if (row.identifier != id || row.instance != 1 || row.displayOnly() || !row.isNumeric())
                continue;
            const auto& text = file_.value(row);
            // A missing or placeholder value leaves the device's own identity value in place.
            if (!text || isPlaceholder(row, *text))
                return true;
            const auto p = parameterOf(row, error);
            // A missing parameter has already set `error`, so skipping the parse keeps that
            // message.
            const auto shown = p ? fileNumber(row, *text, error) : std::nullopt;
            if (!shown)
                return false;
            // A clamped value is used here as the device would take it. Reporting the clamp is
            // left to take.
            value = static_cast<std::int32_t>(numericValue(row, *p, *shown).raw);
            return true;
        }
        return true;
    }

    // The drop-down lists that depend on the measurement chip follow the device type and
    // hardware version the device has once the file is loaded.
    std::optional<params::MeasurementChip> measurementChipAfterLoad(QString* error) const
    {
        // Starts from the device's identity so that only values the file holds override it.
        const DeviceIdentity identity = device_.identity();
        std::int32_t type = identity.deviceType;
        std::int32_t hardware = identity.hardwareVersion;
        if (!identityValue(par::kDeviceType, type, error) || !identityValue(par::kHardwareVersion, hardware, error))
            return std::nullopt;
        return measurementChip(type, hardware);
    }

    bool take(const CatalogueRow& row, const QString& text, params::MeasurementChip chip, ConfigLoad& load,
              QString* error) const
    {
        // Display texts need no device parameter; numbers and drop-downs need it for their type
        // and limits.
        if (row.isText())
            return takeText(row, text, load, error);
        const auto p = parameterOf(row, error);
        if (!p)
            return false;
        Taken taken;
        QString takenText;
        if (row.isDropDown()) {
            const auto entries = dropDownEntries(row, chip);
            // Entries are matched by exact, case-sensitive text.
            const auto it = std::find_if(entries.begin(), entries.end(),
                                         [&](const auto& e) { return QString::fromUtf8(e.text) == text; });
            if (it == entries.end()) {
                *error =
                    QStringLiteral("%1: \"%2\" is no entry of the list (%3)").arg(key(row), text, entryList(entries));
                return false;
            }
            // The entry's device value is also clamped to the parameter's limits.
            taken = clampedAs(it->deviceValue, static_cast<std::int32_t>(p->min), static_cast<std::int32_t>(p->max));
            // The reported text is the entry that holds the clamped value, or the bare number if
            // no entry does. For example, entry value 5 clamped to a maximum of 3, with no entry
            // 3, reports "3".
            const auto shown = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
                return e.deviceValue == static_cast<std::int32_t>(taken.raw);
            });
            takenText = shown != entries.end() ? QString::fromUtf8(shown->text)
                                               : QString::number(static_cast<std::int32_t>(taken.raw));
        } else {
            const auto shown = fileNumber(row, text, error);
            if (!shown)
                return false;
            taken = numericValue(row, *p, *shown);
            takenText = shownValue(row, *p, taken.raw);
        }
        // Every taken value is queued, clamped or not; a clamped one is also listed for the
        // report.
        load.values.push_back({row.identifier, row.instance, taken.raw});
        if (taken.clamped)
            load.clamped.push_back({key(row), text, takenText});
        return true;
    }

    static bool takeText(const CatalogueRow& row, const QString& text, ConfigLoad& load, QString* error)
    {
        // The length is checked on the QString before conversion, and a longer text refuses the
        // whole file.
        if (static_cast<std::size_t>(text.size()) > params::kMaxDisplayTextLength) {
            *error = QStringLiteral("%1: the display text is longer than the %2 characters the device stores")
                         .arg(key(row))
                         .arg(params::kMaxDisplayTextLength);
            return false;
        }
        // Yields nothing when a character is outside Latin-1.
        auto bytes = params::displayTextBytes(text);
        if (!bytes) {
            *error = QStringLiteral("%1: the display text holds a character the device cannot store (only Latin-1)")
                         .arg(key(row));
            return false;
        }
        bytes->push_back(0);  // stored with its terminating zero, as the program writes it
        load.texts.push_back({row.identifier, row.instance, std::move(*bytes)});
        return true;
    }

    const ConfigFile& file_;
    const SimDevice& device_;
};

}  // namespace

// `loaded` counts numeric values and texts together. The summary reports keys in foreign sections
// and the number of those sections separately.
QStringList ConfigLoad::reportLines() const
{
    QStringList lines;
    for (const ClampedValue& c : clamped)
        lines << QStringLiteral("clamped %1: %2 in the file, %3 taken").arg(c.key, c.inFile, c.taken);
    lines << QStringLiteral(
                 "loaded %1 values; skipped %2 display-only values, %3 without a value; ignored %4 "
                 "unknown keys, %5 keys in %6 other sections")
                 .arg(loaded())
                 .arg(displayOnly)
                 .arg(withoutValue.size())
                 .arg(unknownKeys.size())
                 .arg(foreignKeys)
                 .arg(foreignSections.size());
    return lines;
}

std::optional<ConfigLoad> planConfigLoad(const ConfigFile& file, const SimDevice& device, QString* error)
{
    // A fresh Planner per call, so no state carries from one plan to the next.
    return Planner(file, device).run(error);
}

std::optional<ConfigLoad> loadConfigFile(SimDevice& device, const QString& path, QString* error)
{
    const auto file = readConfigFile(path, error);
    // A read failure passes the reader's own error through unchanged.
    if (!file)
        return std::nullopt;
    // Kept separate so the planning error can be wrapped with the path and "nothing was loaded".
    QString why;
    auto load = planConfigLoad(*file, device, &why);
    if (!load) {
        *error = QStringLiteral("%1: %2; nothing was loaded").arg(path, why);
        return std::nullopt;
    }
    // The device is first touched here, after every value of the file was taken.
    if (!device.applySettings(load->values, load->texts)) {
        *error = QStringLiteral("%1: the device lacks a parameter of the file; nothing was loaded").arg(path);
        return std::nullopt;
    }
    return load;
}

}  // namespace kelvix::sim
