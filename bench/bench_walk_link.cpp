// The binding walks of a main cycle (monitor refresh, validation) and the full read after
// connecting, against the simulated controller over loopback TCP,
// with the time spent in device requests (the link, the simulator's answer included)
// separated from the program's own processing (walk, number formatting, window model).
//
// Counters per walk: link_us (inside device requests), own_us (everything else), own_pct
// (own time as a share of the link time), updates (label texts and raw values that changed;
// the walks run back to back, so the simulator's values rarely move between two of them),
// bytes (request and answer bytes on the connection, counted by the kernel) and wire_floor_s
// (the time those bytes take on a 1,000,000 baud line, 10 bits a byte).

#include "SimServer.h"
#include "app/MainWindowLayout.h"
#include "binding/BindingEngine.h"
#include "link/BridgeDriver.h"
#include "link/EthTransport.h"
#include "link/Link.h"
#include "params/DeviceCommands.h"
#include "support/TcpByteCount.h"
#include "ui/model/PeriodicTimer.h"

#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace kelvix;
using Clock = std::chrono::steady_clock;

// Passes every request through and adds up the time spent waiting for the device.
class TimedAccess final : public params::ParameterAccess {
public:
    explicit TimedAccess(params::ParameterAccess& inner) : inner_(inner) {}
    double linkSeconds = 0;

    template <typename Fn>
    auto timed(Fn fn)
    {
        const auto t0 = Clock::now();
        auto result = fn();
        linkSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        return result;
    }

    std::optional<std::int32_t> PAR_Get(std::uint32_t id, std::uint32_t inst) override
    {
        return timed([&] { return inner_.PAR_Get(id, inst); });
    }
    params::CommandResult PAR_Set(std::uint32_t id, std::uint32_t inst, std::int32_t v) override
    {
        return timed([&] { return inner_.PAR_Set(id, inst, v); });
    }
    std::optional<params::sParLimits> PAR_GetLimit(std::uint32_t id, std::uint32_t inst) override
    {
        return timed([&] { return inner_.PAR_GetLimit(id, inst); });
    }
    std::optional<params::BulkValues> PAR_GetMultiple(std::span<const params::ParRef> refs) override
    {
        return timed([&] { return inner_.PAR_GetMultiple(refs); });
    }
    std::optional<params::ParBytes> PAR_GetBytes(std::uint32_t id, std::uint32_t inst) override
    {
        return timed([&] { return inner_.PAR_GetBytes(id, inst); });
    }
    params::CommandResult PAR_SetBytes(std::uint32_t id, std::uint32_t inst, std::span<const std::uint8_t> v) override
    {
        return timed([&] { return inner_.PAR_SetBytes(id, inst, v); });
    }
    std::optional<std::uint8_t> GetDeviceStatus() override
    {
        return timed([&] { return inner_.GetDeviceStatus(); });
    }
    params::CommandResult ResetTheDevice() override
    {
        return timed([&] { return inner_.ResetTheDevice(); });
    }

private:
    params::ParameterAccess& inner_;
};

struct Rig {
    Rig()
    {
        app::buildMainWindow(window);
        sim::ServerOptions options;
        options.tcpPort = 0;
        server = std::make_unique<sim::SimServer>(device, options);
        if (!server->start())
            return;
        link = std::make_unique<link::Link>(state, observer);
        state.ethernetSelected = true;
        if (!link->eth().startConnect("127.0.0.1", server->tcpPort()))
            return;
        for (int k = 0; k < 200 && !link->eth().isConnected(); ++k)
            QThread::msleep(5);
        state.linkOpen = state.serviceComOk = state.bootloaderComOk = true;
        link->CommSetTimeout(link::STimeout::Normal);
        commands = std::make_unique<params::DeviceCommands>(
            *link, [] { return false; }, [](const QString&) {});
        timed = std::make_unique<TimedAccess>(*commands);
        engine = std::make_unique<params::BindingEngine>(
            window, *timed, state, [this] { link->CommError(); }, [](const QString&) {}, QLocale(QLocale::English));
        engine->PAR_Config(params::WalkMode::Limits);
        engine->PAR_Config(params::WalkMode::Read);
        ok = state.serviceComOk;
    }

    ui::WindowModel window;
    ui::PeriodicTimer timer;
    sim::SimDevice device;
    link::LinkState state;
    link::SilentLinkObserver observer;
    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<link::Link> link;
    std::unique_ptr<params::DeviceCommands> commands;
    std::unique_ptr<TimedAccess> timed;
    std::unique_ptr<params::BindingEngine> engine;
    bool ok = false;
};

void runWalk(benchmark::State& state, params::WalkMode mode)
{
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("could not connect to the simulator");
        return;
    }
    double total = 0;
    long updates = 0;  // label texts and raw values that changed: what the walk cannot skip
    rig.window.subscribe([&](const ui::Change& c) {
        if (c.prop == ui::Prop::Text || c.prop == ui::Prop::Raw)
            ++updates;
    });
    rig.timed->linkSeconds = 0;
    const std::uint64_t bytesBefore = bench::loopbackBytesExchanged(rig.server->tcpPort());
    for (auto _ : state) {
        const auto t0 = Clock::now();
        rig.engine->PAR_Config(mode);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    if (!rig.state.serviceComOk)
        state.SkipWithError("the link dropped during the walks");
    const double n = static_cast<double>(state.iterations());
    const double bytes = static_cast<double>(bench::loopbackBytesExchanged(rig.server->tcpPort()) - bytesBefore) / n;
    const double link = rig.timed->linkSeconds / n * 1e6;
    const double own = (total - rig.timed->linkSeconds) / n * 1e6;
    state.counters["link_us"] = link;
    state.counters["own_us"] = own;
    state.counters["updates"] = static_cast<double>(updates) / n;
    state.counters["own_pct"] = link > 0 ? 100.0 * own / link : 0;
    state.counters["bytes"] = bytes;
    state.counters["wire_floor_s"] = bytes * 10.0 / 1e6;
}

void BM_MonitorRefreshOverTcp(benchmark::State& state)
{
    runWalk(state, params::WalkMode::Monitor);
}
void BM_ValidationWalk(benchmark::State& state)
{
    runWalk(state, params::WalkMode::Validate);
}
// Every field of the catalogue read from the device, as after connecting.
void BM_FullReadOverTcp(benchmark::State& state)
{
    runWalk(state, params::WalkMode::Read);
}

BENCHMARK(BM_MonitorRefreshOverTcp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValidationWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullReadOverTcp)->Unit(benchmark::kMillisecond);

}  // namespace
