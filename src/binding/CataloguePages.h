#pragma once
// The parameter fields of the tab pages, generated from the catalogue: per group box the
// "Actual"/"New" headers and one line per row (caption, value label, input), plus the
// elements that stand among the rows (sensor-type labels, trigger buttons, the GPIO input
// states, the INI-import check box, the error description, the output power fields), group
// notes and page footnotes. Groups stand in three columns (x = 6, 308, 610), 296 pixels wide.

#include "ui/model/WindowModel.h"

#include <string_view>

namespace kelvix::params {

// Adds every catalogue field to a window whose frame and tab pages exist already
// (buildMainWindow). Groups that the frame created already (same page, same caption) are
// reused, as are elements that exist by name.
void addCatalogueFields(ui::WindowModel& window);

// The group box that holds a catalogue group: `occurrence` 1 is the second of two equally
// captioned groups on one page. Nullptr when there is none.
ui::Element* findCatalogueGroup(const ui::WindowModel& window, std::string_view tab, std::string_view caption,
                                int occurrence = 0);

// Element names of the generated companions of a row (its value label's name in, name out).
QString captionLabelName(std::string_view valueLabel);
QString copyButtonName(std::string_view valueLabel);  // display texts: the "→" button

}  // namespace kelvix::params
