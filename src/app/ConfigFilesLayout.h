#pragma once
// Controls of the settings-dump groups (Maintenance tab) and of the generic parameter tool's
// "Parameter" group (Control tab). The groups themselves are built by buildMainWindow.

#include "ui/model/WindowModel.h"

namespace kelvix::app {

// Into "groupBox_CreateZopar" and "groupBox_SendZopar".
void addSettingsDumpControls(ui::WindowModel& m);
// Into "groupBox_Parameter".
void addParameterToolControls(ui::WindowModel& m);

}  // namespace kelvix::app
