// The cost of a connected, idle window as a user's machine sees it: the program's window and
// logic (engine thread, view, chart) talking to a simulator process over Ethernet, left alone
// on one tab, with the process's CPU time and resident memory read from the kernel over the
// measured span. Run under a display server (xvfb-run), with a simulator listening:
//   kelvix-sim --tcp PORT &
//   KELVIX_SIM_PORT=PORT xvfb-run -a bench_view_idle_window
// KELVIX_IDLE_SECONDS sets the measured span (default 60). Target: under 2% of one core on
// any tab, the Chart tab with a full history included.
// Beside the CPU figure, which a loaded machine blurs, it counts what the CPU is spent on and
// a busy machine does not change: the changes the window model announces, the window's
// repaints (passes over the window) and the widgets painted in them, and the times the GUI
// thread slept and was woken (each wake-up is a trip through the kernel), each per second.

#include "app/Engine.h"
#include "app/EngineInput.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "ui/view/ChartView.h"
#include "ui/view/MainWindowView.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTabWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>

#include <sys/resource.h>

namespace {

using namespace kelvix;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Times this thread (the GUI thread) went to sleep and was woken, so far.
long wakeUps()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

double residentMB()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? double(parts[1].toLong()) * 4096 / 1e6 : 0;
}

// Repaints of the window and the widgets painted in them, seen on the GUI thread.
class PaintCounter : public QObject {
public:
    int passes = 0;
    int widgets = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType())
            ++passes;
        else if (event->type() == QEvent::Paint)
            ++widgets;
        return false;
    }
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// state.range(0): 0 the Monitor tab, 1 the Chart tab with a full trend history.
void BM_IdleWindow(benchmark::State& state)
{
    const int seconds =
        qEnvironmentVariableIsSet("KELVIX_IDLE_SECONDS") ? qEnvironmentVariableIntValue("KELVIX_IDLE_SECONDS") : 60;
    const int port =
        qEnvironmentVariableIsSet("KELVIX_SIM_PORT") ? qEnvironmentVariableIntValue("KELVIX_SIM_PORT") : 50000;
    const bool chartTab = state.range(0) == 1;

    QFont font = QApplication::font();
    font.setPointSizeF(8.0);
    QApplication::setFont(font);

    ui::WindowModel window;
    app::buildMainWindow(window);
    app::Engine engine;
    app::EngineInput input(engine);
    ui::MainWindowView view(window, input);
    engine.start();
    std::unique_ptr<app::Kelvix> kelvix;
    engine.runBlocking([&] {
        kelvix = std::make_unique<app::Kelvix>(window, app::KelvixSettings{});
        kelvix->connection().setEthernetPort(static_cast<std::uint16_t>(port));
        input.setMainCycle(&kelvix->mainCycle());
        kelvix->load({"kelvix", "/IP", "127.0.0.1"});
    });
    view.show();
    auto* chart = qobject_cast<ui::ChartView*>(view.widget("chart1"));

    // Connected: the link indicator turns green.
    for (int k = 0; k < 200 && view.widget("panel_connect")->palette().color(QPalette::Window) != QColor(0, 255, 0);
         ++k)
        runFor(100);
    const bool connected = view.widget("panel_connect")->palette().color(QPalette::Window) == QColor(0, 255, 0);

    if (chartTab) {
        // Seven hours of samples in quick succession, in slices the window takes in as it
        // goes (as it takes in one sample every 500 ms), then the page on screen.
        for (int done = 0; done < monitor::kTrendHistoryLimit; done += 600) {
            engine.runBlocking([&] {
                for (int k = 0; k < 600; ++k)
                    kelvix->trendChart().GraphFunctions_Run();
            });
            runFor(20);
        }
        // The page sits in a scrolling frame of the tab row: it is selected by its tab text.
        auto* tabs = static_cast<QTabWidget*>(view.widget("tabControl1"));
        for (int k = 0; k < tabs->count(); ++k)
            if (tabs->tabText(k) == QLatin1String("Chart"))
                tabs->setCurrentIndex(k);
    }
    runFor(5000);  // settle: queued messages drawn, first refreshes done

    std::atomic<int> changes = 0;
    const int counting = window.subscribe([&changes](const ui::Change&) { ++changes; });
    PaintCounter paints;
    qApp->installEventFilter(&paints);
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const long wakes0 = wakeUps();
        runFor(seconds * 1000);
        const double cpu = cpuSeconds() - cpu0;
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / seconds;
        state.counters["gui_wakeups_per_s"] = double(wakeUps() - wakes0) / seconds;
        state.counters["rss_MB"] = residentMB();
    }
    qApp->removeEventFilter(&paints);
    window.unsubscribe(counting);
    state.counters["model_changes_per_s"] = double(changes) / seconds;
    state.counters["repaints_per_s"] = double(paints.passes) / seconds;
    state.counters["widgets_painted_per_s"] = double(paints.widgets) / seconds;
    state.counters["connected"] = connected ? 1 : 0;
    if (!connected)
        state.SkipWithError("never connected to the simulator: the CPU figure is not of a connected window");
    state.counters["chart_points"] = chart ? chart->pointCount() : 0;
    if (chartTab && !(chart && chart->isVisible()))
        state.SkipWithError("the Chart tab was not on screen: the CPU figure is not of the Chart tab");

    engine.runBlocking([&] {
        input.setMainCycle(nullptr);
        kelvix->closing();
        kelvix.reset();
    });
    engine.stop();
}
BENCHMARK(BM_IdleWindow)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
