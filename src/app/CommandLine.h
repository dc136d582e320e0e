#pragma once
// Command-line options. Each option is an exact, case-sensitive match of one argument;
// options with a value take the next argument as it stands. Nothing is ever reported:
// an option that cannot be applied is skipped silently.

#include "link/LinkState.h"
#include "ui/model/WindowModel.h"

#include <QStringList>

#include <cstdint>
#include <span>

namespace kelvix::app {

struct ProgramOptions {
    bool remoteEnabled = false;
    std::int32_t remotePort = 0;
    // "/RimoTCP_Bind ADDRESS": the IPv4 address the remote server listens on (empty: all).
    QString remoteBind;
    // "/Port PATH" (repeatable): serial ports scanned after the USB bridges, e.g. another
    // RS485 adapter or the simulator's pseudo-terminal.
    QStringList serialPorts;
};

// One slash option as the usage text describes it.
struct OptionHelp {
    const char* name;
    const char* value;  // what the value argument is; nullptr for an option without a value
    const char* text;   // one line of explanation
};

// Every slash option parseOptions() accepts, in the order it tries them; "/Port" last.
std::span<const OptionHelp> slashOptions();

// Applies the options in `args` (whose first element is the program's own path) to the
// connection fields of the window, the remote-server options and the link switches.
//
// Rounds: an index runs over the arguments; in each round the argument at the index is
// compared with every option in table order. A matching option with a value advances the
// index to its value, and the comparisons still left in that round test the value argument.
// A failure (missing value, port not 0..65535) ends the round; its earlier effects stay.
// "/Port PATH" is read in a pass of its own and takes no part in the rounds.
void parseOptions(const QStringList& args, ui::WindowModel& window, ProgramOptions& options, link::LinkState& link);

}  // namespace kelvix::app
