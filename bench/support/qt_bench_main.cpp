// Entry of every benchmark program: a Qt application object exists for the whole run, so
// timers, sockets and event loops behave as in the program. Benchmarks that draw widgets are
// built with KELVIX_BENCH_WIDGETS and get a widget application, offscreen unless a display
// platform is asked for, and the display settings of the window program.

#ifdef KELVIX_BENCH_WIDGETS
#include "ui/view/GuiMain.h"

#include <QApplication>
using BenchApplication = QApplication;
#else
#include <QCoreApplication>
using BenchApplication = QCoreApplication;
#endif

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
#ifdef KELVIX_BENCH_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kelvix::ui::useDisplayDefaults();  // the window's own, where it is drawn on a display
#endif
    BenchApplication app(argc, argv);
#ifdef KELVIX_BENCH_WIDGETS
    kelvix::ui::tuneDisplayConnection();
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
