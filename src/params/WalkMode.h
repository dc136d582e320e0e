#pragma once
// The operations of the binding walk (BindingEngine::PAR_Config). The values are the mode
// numbers the program has always used; they appear in traces and recorded call orders.

#include <array>
#include <cstdint>

namespace kelvix::params {

enum class WalkMode : std::uint8_t {
    Read = 0,       // read every field from the device
    Write = 1,      // write every entered value to the device
    None = 2,       // bind nothing; only the closing steps of the walk run
    Monitor = 4,    // refresh the display-only numeric values
    IniImport = 5,  // import the INI store into the input widgets
    IniExport = 6,  // export the shown values to the INI store
    Logger = 7,     // hand the display-only values to the monitor logger
    Validate = 8,   // colour invalid input
    Limits = 9,     // read the limits of every numeric field
    Dump = 10,      // collect the settings-dump lines of every entered value
};

inline constexpr std::array<WalkMode, 10> kAllWalkModes = {
    WalkMode::Read,      WalkMode::Write,  WalkMode::None,     WalkMode::Monitor, WalkMode::IniImport,
    WalkMode::IniExport, WalkMode::Logger, WalkMode::Validate, WalkMode::Limits,  WalkMode::Dump};

// The mode's number, for traces and tables indexed by mode.
constexpr int modeNumber(WalkMode mode)
{
    return static_cast<int>(mode);
}

}  // namespace kelvix::params
