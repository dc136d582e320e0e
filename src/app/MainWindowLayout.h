#pragma once
// Builds the main window's elements: the frame, the tab row, the always-visible controls
// below it and the fixed controls of the pages. Parameter fields come from the catalogue.

#include "ui/model/WindowModel.h"

namespace kelvix::app {

// Names of the top-level tab pages, in the designed order.
const QStringList& topLevelPages();

void buildMainWindow(ui::WindowModel& model);

}  // namespace kelvix::app
