// The catalogue in walk order and its element-name index, both built once from the tab-area
// tables (catalogue_monitor.cpp, catalogue_temperature.cpp, catalogue_options.cpp).

#include "params/CatalogueRow.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kelvix::params {
namespace {

// byElement points into rows, so rows must not grow or reallocate once the index is built.
struct Tables {
    std::vector<CatalogueRow> rows;                                           // walk order
    std::vector<std::pair<std::string_view, const CatalogueRow*>> byElement;  // sorted by name
};

Tables build()
{
    Tables t;
    // The three area tables are concatenated first; the sort below then sets the order across
    // areas by seq.
    for (auto area : {detail::monitorAreaRows(), detail::temperatureAreaRows(), detail::optionsAreaRows()}) {
        t.rows.insert(t.rows.end(), area.begin(), area.end());
    }
    // A stable sort keeps the area order for rows that share a seq.
    std::stable_sort(t.rows.begin(), t.rows.end(),
                     [](const CatalogueRow& a, const CatalogueRow& b) { return a.seq < b.seq; });

    // Each row contributes at most two names: its value label and, when present, its input.
    t.byElement.reserve(t.rows.size() * 2);
    for (const CatalogueRow& row : t.rows) {
        t.byElement.emplace_back(row.valueLabel, &row);
        if (!row.input.empty())
            t.byElement.emplace_back(row.input, &row);
    }
    // The index is sorted so lower_bound can search it. Stability keeps duplicate names in walk
    // order, so a duplicated name finds its first row in walk order.
    std::stable_sort(t.byElement.begin(), t.byElement.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return t;
}

const Tables& tables()
{
    // A function-local static is built once on first use, and C++11 makes that initialisation
    // thread-safe.
    static const Tables t = build();
    return t;
}

}  // namespace

std::span<const CatalogueRow> catalogue()
{
    return tables().rows;
}

const CatalogueRow* rowBySeq(int seq)
{
    const auto& rows = tables().rows;
    if (seq < 1 || seq > static_cast<int>(rows.size()))
        return nullptr;
    const CatalogueRow& row = rows[static_cast<std::size_t>(seq - 1)];
    // The lookup assumes seq n sits at index n-1. With gaps or duplicates this check returns
    // nullptr instead of a wrong row; for example, seq 5 reads rows[4] and returns it only if its
    // seq is 5.
    return row.seq == seq ? &row : nullptr;
}

const CatalogueRow* findRowByElement(std::string_view elementName)
{
    // An empty name is refused before the search, so it never matches anything.
    if (elementName.empty())
        return nullptr;
    const auto& index = tables().byElement;
    auto it = std::lower_bound(index.begin(), index.end(), elementName,
                               [](const auto& entry, std::string_view name) { return entry.first < name; });
    if (it == index.end() || it->first != elementName)
        return nullptr;
    return it->second;
}

std::string loggerColumnName(const CatalogueRow& row)
{
    if (!row.loggerColumn.empty())
        return std::string(row.loggerColumn);
    // Without a logger column the name is the value label with "_" in front, for example "label_X"
    // becomes "_label_X".
    std::string name = "_";
    name += row.valueLabel;
    return name;
}

std::span<const DropDownEntry> entriesFor(const CatalogueRow& row, MeasurementChip chip)
{
    // The two current-source lists depend on the measurement chip, while Fixed falls through to
    // the row's own entries.
    switch (row.entrySource) {
    case EntrySource::CurrentSource: return currentSourceEntries(chip);
    case EntrySource::CurrentSource2Out: return currentSource2OutEntries(chip);
    case EntrySource::Fixed: break;
    }
    return row.entries;
}

}  // namespace kelvix::params
