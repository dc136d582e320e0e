#pragma once

namespace kelvix::ui {

// The windowed program: returns the exit code when the window was closed.
int runWindow(int argc, char** argv);

}  // namespace kelvix::ui
