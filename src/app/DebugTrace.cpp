/*
 * Appends lines to the debug text box only while its enable check box is checked, and drops them
 * otherwise.
 */
#include "app/DebugTrace.h"

namespace kelvix::app {

DebugTrace::DebugTrace(ui::WindowModel& window)
    : enable_(window["checkBox_EnableDebugOutput"]), output_(window["textBox_debug"])
{
}

void DebugTrace::DebugMsg(const QString& text)
{
    if (enable_.checked())
        output_.appendLine(text);
}

}  // namespace kelvix::app
