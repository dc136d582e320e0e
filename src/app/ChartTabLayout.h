#pragma once
// The Chart tab: the trend chart on the left and its controls on the right.

#include "ui/model/WindowModel.h"

namespace kelvix::app {

void addChartTab(ui::WindowModel& m);

}  // namespace kelvix::app
