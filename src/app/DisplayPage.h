#pragma once
// The "Display" page's helpers for writing display texts: the twelve "→" buttons that copy a
// line's current text into its edit field, and the help window "Display Format String
// Instructions" shown by the page's link. The help window is a second top-level element of
// the window model; it is created hidden with the main window and only ever hidden again.

#include "params/ParameterModel.h"
#include "ui/model/WindowModel.h"

#include <QStringList>

namespace kelvix::app {

class MainCycle;

inline constexpr const char* kDisplayHelpWindow = "DisplayFormatStringInstructions";
inline constexpr const char* kDisplayHelpList = "listBox_DisplayFormatStringInstructions";
inline constexpr const char* kDisplayHelpLink = "linkLabel_DisplayShowInstructions";

// The help window's 17 lines (tabs and leading blanks included).
const QStringList& displayFormatInstructions();

// Adds the link (lower left of "Display Configuration") and the hidden help window. Needs the
// catalogue's display group in place.
void addDisplayPageControls(ui::WindowModel& window);

// Click handling: copy buttons, the link, and the user closing the help window (the view
// reports that as a click on the window element; it is hidden, never destroyed).
void registerDisplayPageClicks(ui::WindowModel& window, params::ParameterModel& parameters, MainCycle& cycle);

}  // namespace kelvix::app
