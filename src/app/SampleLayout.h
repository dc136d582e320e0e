#pragma once
// The controls of the sample cache, the fast chart, the real-time log, the monitor data
// logger and the raw log file: the "Fast Chart" tab's chart and right-hand column, the
// "Monitor Data Logger" and "Real Time Data logger" groups on "Maintenance", "Log System"
// and the measured rate in "Time Base" on "Debug".

#include "ui/model/WindowModel.h"

namespace kelvix::app {

// The groups must exist already; run after the catalogue's fields are in ("Time Base").
void addSampleAndLoggerControls(ui::WindowModel& m);

}  // namespace kelvix::app
