#pragma once
// Controls of the auto-tuning tab, the measurement defaults and the service special functions
// (unique identifier, address assignment). Called by buildMainWindow after the catalogue pages.

#include "ui/model/WindowModel.h"

namespace kelvix::app {

void addAutoTuningControls(ui::WindowModel& m);
void addMeasurementDefaultsControls(ui::WindowModel& m);
void addServiceFunctionControls(ui::WindowModel& m);

// Help text of the auto-tuning tab, one list entry per line.
const QStringList& autoTuningHelpLines();

}  // namespace kelvix::app
