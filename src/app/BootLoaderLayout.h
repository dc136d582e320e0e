#pragma once
// The controls of the group "Device Boot Loader" on the Maintenance tab (the firmware update).

#include "ui/model/WindowModel.h"

namespace kelvix::app {

// Adds the group's controls to the group box `group`, which must exist.
void buildBootLoaderGroup(ui::WindowModel& model, const QString& group);

}  // namespace kelvix::app
