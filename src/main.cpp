// Program entry: the window, or with --headless the same engine without one.

#include "app/Headless.h"
#include "app/ProgramInfo.h"

#include <cstring>

#ifdef KELVIX_GUI
#include "ui/view/GuiMain.h"
#endif

int main(int argc, char** argv)
{
#ifdef KELVIX_GUI
    constexpr bool windowBuild = true;
#else
    constexpr bool windowBuild = false;
#endif
    // --help, --version and a missing display end the program before Qt starts.
    if (const auto exitCode = kelvix::app::handleProgramInfo(argc, argv, windowBuild))
        return *exitCode;
    // Before Qt starts any thread: the stop signals are blocked in all of them.
    if (!kelvix::app::prepareStopSignals())
        return 1;
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--headless") == 0)
            return kelvix::app::runHeadless(argc, argv);
#ifdef KELVIX_GUI
    return kelvix::ui::runWindow(argc, argv);
#else
    return kelvix::app::runHeadless(argc, argv);
#endif
}
