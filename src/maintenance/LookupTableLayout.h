#pragma once
// The controls of the "Lookup Table" page (inside "Advanced"): one table-control group per
// channel and the download group.

#include "ui/model/WindowModel.h"

namespace kelvix::maintenance {

void addLookupTablePage(ui::WindowModel& m);

}  // namespace kelvix::maintenance
