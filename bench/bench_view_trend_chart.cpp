// The trend chart with a full history (8 series x 50,400 points): one chart tick as the
// program runs it (sample, append, trim when due, redraw of the visible window), a redraw of
// the whole history in view, and the memory the history takes (logic buffers and the view's
// drawing copy). Targets: a tick under 5 ms, the history under 8 MB.

#include "app/MainWindowLayout.h"
#include "monitor/TrendChart.h"
#include "ui/view/ChartView.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace kelvix;

const char* const kFields[monitor::kTrendSeriesCount] = {
    "label_PAR_OBJ1_TEMPERATURE",   "label_PAR_OBJ2_TEMPERATURE",   "label_PAR_TEC1_Act_I",
    "label_PAR_TEC2_Act_I",         "label_PAR_TEMP1_CTRL_VAR",     "label_PAR_TEMP2_CTRL_VAR",
    "label_PAR_TEMP1_NOM_RAMP_NOM", "label_PAR_TEMP2_NOM_RAMP_NOM",
};

long residentKiB()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

// The chart logic feeding a shown chart widget directly, on one thread.
struct Rig {
    Rig()
    {
        app::buildMainWindow(window);
        link.serviceComOk = true;
        chart = std::make_unique<monitor::TrendChart>(
            window, parameters, link, QLocale(QLocale::English, QLocale::UnitedStates), [this] { return now; });
        view.resize(765, 594);
        view.show();
        window.subscribe([this](const ui::Change& c) {
            if (c.element->name() == QLatin1String("chart1"))
                view.apply(c.prop, c.value);
        });
        chart->ChartInit();
    }

    // One sample; the fields change as they would with a device.
    void tick()
    {
        ++n;
        for (int s = 0; s < monitor::kTrendSeriesCount; ++s) {
            const double v = 20.0 + s + (n % 97) * 0.1;
            parameters.setShown(params::ParameterModel::seqOf(kFields[s]), QString::number(v), v);
        }
        chart->GraphFunctions_Run();
        now = now.addMSecs(500);
    }
    void fill(int points)
    {
        while (chart->pointCount() < points)
            tick();
    }
    void draw()
    {
        view.refreshNow();
        view.replot(QCustomPlot::rpImmediateRefresh);
    }

    ui::WindowModel window;
    params::ParameterModel parameters{params::NumberFormat(QLocale(QLocale::English, QLocale::UnitedStates))};
    link::LinkState link;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0));
    std::unique_ptr<monitor::TrendChart> chart;
    ui::ChartView view{"chart1"};
    long n = 0;
};

void BM_ChartTick_FullHistory(benchmark::State& state)
{
    Rig rig;
    rig.fill(monitor::kTrendHistoryLimit);
    for (auto _ : state) {
        rig.tick();  // every 7201st tick trims
        rig.draw();
    }
    state.counters["points"] = rig.chart->pointCount();
}
BENCHMARK(BM_ChartTick_FullHistory)->Unit(benchmark::kMillisecond)->Iterations(2000);

// The tick that trims 7201 points from every series, with its redraw.
void BM_ChartTick_Trim(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.fill(monitor::kTrendHistoryLimit);
        state.ResumeTiming();
        rig.tick();
        rig.draw();
    }
    state.counters["points"] = rig.chart->pointCount();
}
BENCHMARK(BM_ChartTick_Trim)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole history in view (Chart Area 420 min).
void BM_ChartReplot_WholeHistory(benchmark::State& state)
{
    Rig rig;
    rig.window["textBox_Chart_Temp_NrOfPoints"].setText("420");
    rig.chart->Chart_Temp_Set();
    rig.fill(monitor::kTrendHistoryLimit);
    for (auto _ : state)
        rig.draw();
    state.counters["window"] = rig.chart->windowSize();
}
BENCHMARK(BM_ChartReplot_WholeHistory)->Unit(benchmark::kMillisecond)->Iterations(50);

// Memory of a full history: the logic's buffers, the view's drawing copy, and the growth of
// the resident set while filling them.
void BM_ChartHistoryMemory(benchmark::State& state)
{
    for (auto _ : state) {
        Rig rig;
        rig.draw();
        const long before = residentKiB();
        rig.fill(monitor::kTrendHistoryLimit);
        rig.draw();
        const long after = residentKiB();
        state.counters["logic_MB"] = double(rig.chart->historyBytes()) / 1e6;
        state.counters["view_copy_MB"] = double(rig.view.drawingCopyBytes()) / 1e6;
        state.counters["rss_growth_MB"] = double(after - before) * 1024 / 1e6;
    }
}
BENCHMARK(BM_ChartHistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
