// The binding walk's own cost per main cycle, against a device that answers at once: the monitor
// refresh (mode 4: 106 values in three bulk reads, error description), once with values that
// stay as they are and once with every value changing in every cycle, and the validation walk
// (mode 8: every text box checked against its limits). The link's time is measured elsewhere.

#include "../tests/params/FakeParameterDevice.h"
#include "app/MainWindowLayout.h"
#include "binding/BindingEngine.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <memory>

namespace {

using namespace kelvix;

struct Setup {
    Setup()
    {
        app::buildMainWindow(window);
        link.linkOpen = link.serviceComOk = true;
        device.loadCatalogueDefaults();
        engine = std::make_unique<params::BindingEngine>(
            window, device, link, [this] { link.dropLink(); }, [](const QString&) {},
            QLocale(QLocale::English, QLocale::UnitedStates));
        engine->PAR_Config(params::WalkMode::Limits);
        engine->PAR_Config(params::WalkMode::Read);
        // Half of the text boxes hold a typed value, as after an INI import.
        int n = 0;
        for (const params::CatalogueRow& r : params::catalogue())
            if (r.isNumeric() && !r.displayOnly() && n++ % 2 == 0)
                window[QString::fromLatin1(r.input.data(), static_cast<qsizetype>(r.input.size()))].setText("12.5");
    }

    ui::WindowModel window;
    link::LinkState link;
    params::testing::FakeParameterDevice device{link, [this] { link.dropLink(); }};
    std::unique_ptr<params::BindingEngine> engine;
};

void BM_MonitorRefreshWalk(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        s.device.log.clear();
        s.engine->PAR_Config(params::WalkMode::Monitor);
    }
    if (s.device.bulkSizes().size() != 3)
        state.SkipWithError("monitor refresh did not send three bulk reads");
}
BENCHMARK(BM_MonitorRefreshWalk)->Unit(benchmark::kMicrosecond);

// Every display-only value differs from one cycle to the next: every label gets a new text.
void BM_MonitorRefreshWalkChangingValues(benchmark::State& state)
{
    Setup s;
    auto other = s.device.values;
    int k = 0;
    for (const params::CatalogueRow& r : params::catalogue())
        if (r.isNumeric() && r.displayOnly()) {
            const float v = 20.0f + 0.37f * static_cast<float>(++k);
            other[{r.identifier, r.instance}] = r.decimals == 0 ? k : std::bit_cast<std::int32_t>(v);
        }
    for (auto _ : state) {
        std::swap(s.device.values, other);
        s.device.log.clear();
        s.engine->PAR_Config(params::WalkMode::Monitor);
    }
    if (s.device.bulkSizes().size() != 3)
        state.SkipWithError("monitor refresh did not send three bulk reads");
}
BENCHMARK(BM_MonitorRefreshWalkChangingValues)->Unit(benchmark::kMicrosecond);

void BM_ValidationWalk(benchmark::State& state)
{
    Setup s;
    for (auto _ : state)
        s.engine->PAR_Config(params::WalkMode::Validate);
}
BENCHMARK(BM_ValidationWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
