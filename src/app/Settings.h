#pragma once

#include "app/Kelvix.h"

namespace kelvix::app {

// Reads the user's settings (QSettings, organisation "Kelvix", application "kelvix");
// what is not set keeps its default.
KelvixSettings loadSettings();

}  // namespace kelvix::app
