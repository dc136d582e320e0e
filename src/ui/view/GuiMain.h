#pragma once

namespace kelvix::ui {

// The windowed program: returns the exit code when the window was closed.
int runWindow(int argc, char** argv);

// What the window asks of the display where the user's environment does not say otherwise;
// called before the application object is made. On X11 the window's pictures go to the
// display server over the connection, not through shared memory: with shared memory every
// repaint first waits for the server to have read the last one (a round trip, and a wake-up
// of this process, ten times a second for the values of each cycle), where the few labels a
// cycle changes are quickly sent.
void useDisplayDefaults();

// Called once the application object is made. On X11 the connection to the display server
// gets a send buffer that holds a whole picture of the window (as far as the system allows):
// a redrawn chart, hundreds of kilobytes, then goes out in one write, where with the usual
// buffer the window waited for the server to take it piece by piece, a wake-up for each.
void tuneDisplayConnection();

}  // namespace kelvix::ui
