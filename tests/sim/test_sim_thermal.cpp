// The simulated controller's thermal behaviour and device state, driven over the protocol on
// simulated time: the temperature controller settles at its target, a disabled output drifts
// to ambient, the output stage follows its settings and limits, crossed limits latch the
// right error number, start-up and reset pass through Init, and the noise is reproducible.

#include "SimPayloads.h"

#include "ParameterIds.h"
#include "SimControl.h"
#include "SimDevice.h"
#include "ThermalModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace kelvix;
using namespace kelvix::sim;
using namespace kelvix::sim::test;
using namespace std::chrono_literals;

namespace {

// Tests the thermal model and device state over the protocol on simulated time. A Rig powers a
// SimDevice up at a start time and gives it a SimClient, and every write and read names its own
// instant, so the model advances exactly as far as each request's time. snapshot gathers one
// channel's monitor values and the error fields in one bulk read, and cycles repeats it at a fixed
// step between two instants. Each case builds a fresh Rig because written parameters persist
// across power cycles. The last test drives ThermalModel directly, without the protocol.
constexpr double kAmbient = 20.0;  // the environment's default

// One monitor refresh of a channel, read in one "?PX" as the program's main cycle does.
struct Snapshot {
    float object = 0, sink = 0, current = 0, voltage = 0, control = 0;
    std::int32_t stability = 0, error = 0, errorInstance = 0, errorParameter = 0;
};

// A device on simulated time with the program's way of reading and writing it. Parameter
// values survive a power cycle (they live in flash), so every case starts from a fresh rig.
struct Rig {
    // Powering up at construction makes the device's own time start at t0.
    explicit Rig(Clock::time_point start) : t0(start) { device.powerUp(t0); }

    void write(std::uint32_t id, std::uint8_t inst, std::uint32_t raw, Clock::time_point at)
    {
        // A set result of 0 means accepted. On failure the parameter id is printed in hex.
        ASSERT_EQ(setResult(client, parSet(id, inst, raw), at), 0) << std::hex << id;
    }
    void writeF(std::uint32_t id, std::uint8_t inst, float v, Clock::time_point at) { write(id, inst, bits(v), at); }
    void writeI(std::uint32_t id, std::uint8_t inst, std::int32_t v, Clock::time_point at)
    {
        write(id, inst, bits(v), at);
    }

    Snapshot snapshot(std::uint8_t ch, Clock::time_point at)
    {
        // The order of the pairs fixes the answer layout: value i sits at hex offset 8*i, the
        // first five are floats and the rest integers. The error fields are always read at
        // instance 1, whatever the channel.
        const std::pair<std::uint32_t, std::uint8_t> pairs[] = {
            {par::kObjectTemperature, ch}, {par::kSinkTemperature, ch}, {par::kOutputCurrent, ch},
            {par::kOutputVoltage, ch},     {par::kControlVariable, ch}, {par::kStabilityState, ch},
            {par::kErrorNumber, 1},        {par::kErrorInstance, 1},    {par::kErrorParameter, 1},
        };
        const std::string v = client.ask(bulkRead(pairs), at);
        auto f = [&](int i) { return link::HexToFloat(v, 8 * static_cast<std::size_t>(i)); };
        auto n = [&](int i) { return static_cast<std::int32_t>(link::HexToUl(v, 8 * static_cast<std::size_t>(i))); };
        return {f(0), f(1), f(2), f(3), f(4), n(5), n(6), n(7), n(8)};
    }

    // Main cycles (every 500 ms, or `every`) from `from` up to `to`; the snapshots of channel `ch`.
    std::vector<Snapshot> cycles(std::uint8_t ch, Clock::time_point from, Clock::time_point to,
                                 std::chrono::milliseconds every = 500ms)
    {
        std::vector<Snapshot> out;
        // Both ends are included: from t0 to t0 + 10 min at 500 ms gives 1201 snapshots, and index
        // 60 is 30 s in.
        for (auto t = from; t <= to; t += every)
            out.push_back(snapshot(ch, t));
        return out;
    }

    std::string state(Clock::time_point at) { return client.ask("?DS", at); }

    Clock::time_point t0;
    SimDevice device;
    SimClient client{device};
};

class SimThermalTest : public ::testing::Test {
protected:
    std::unique_ptr<Rig> fresh() { return std::make_unique<Rig>(t0); }

    Clock::time_point t0 = Clock::now();
};

}  // namespace

TEST_F(SimThermalTest, TemperatureControllerSettlesAtItsTarget)
{
    struct Case {
        std::uint8_t ch;
        float target;
    };
    const Case cases[] = {{1, 25.0f}, {2, 10.0f}, {1, 45.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "CH" << int(c.ch) << " target " << c.target);
        auto rig = fresh();
        // The other channel is never enabled and must stay idle at ambient.
        const std::uint8_t other = c.ch == 1 ? 2 : 1;
        rig->writeF(par::kTargetTemperature, c.ch, c.target, t0);
        rig->writeI(par::kOutputEnable, c.ch, 1, t0);
        const auto run = rig->cycles(c.ch, t0, t0 + 10min);

        const auto gap = [&](const Snapshot& s) { return std::abs(s.object - c.target); };
        // The first snapshot is taken at t0, before any heating or cooling.
        EXPECT_NEAR(run.front().object, kAmbient, 0.05);
        EXPECT_LT(gap(run[60]), 0.5 * gap(run.front()));  // well on its way after 30 s
        const bool heating = c.target > kAmbient;
        for (const Snapshot& s : run)  // no large overshoot on the way
            EXPECT_LT(heating ? s.object - c.target : c.target - s.object, 1.0f);
        // The last 120 snapshots at 500 ms cover the final minute.
        for (std::size_t i = run.size() - 120; i < run.size(); ++i)  // the last minute
            EXPECT_NEAR(run[i].object, c.target, 0.05);

        // Holding a temperature away from ambient takes a steady current. Positive current
        // cools (the default polarity), a positive control variable heats.
        const Snapshot& end = run.back();
        EXPECT_GT(std::abs(end.current), 0.02f);
        EXPECT_GT(std::abs(end.control), 0.5f);
        // Under the default polarity, heating shows as a positive control variable and a negative
        // current.
        EXPECT_EQ(end.control > 0, heating);
        EXPECT_EQ(end.current < 0, heating);
        EXPECT_EQ(end.stability, 2);  // stable
        EXPECT_EQ(end.error, 0);
        EXPECT_EQ(rig->state(t0 + 10min), "02");  // Run

        // The idle channel must show zero current and stability 0.
        const Snapshot idle = rig->snapshot(other, t0 + 10min);
        EXPECT_NEAR(idle.object, kAmbient, 0.05);
        EXPECT_EQ(idle.current, 0.0f);
        EXPECT_EQ(idle.stability, 0);
    }
}

TEST_F(SimThermalTest, DisabledOutputDriftsToAmbient)
{
    struct Case {
        double ambient;
        float target;
    };
    const Case cases[] = {{20.0, 45.0f}, {15.0, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ambient);
        auto rig = fresh();
        Environment env = rig->device.environment();
        env.ambient = c.ambient;
        rig->device.setEnvironment(env);
        // The constructor already powered up under the default ambient. Powering up again follows
        // the environment change.
        rig->device.powerUp(t0);
        rig->writeF(par::kTargetTemperature, 1, c.target, t0);
        rig->writeI(par::kOutputEnable, 1, 1, t0);
        // Five minutes at 5 s steps give 61 snapshots, and only the last is kept.
        const Snapshot held = rig->cycles(1, t0, t0 + 5min, 5s).back();
        EXPECT_NEAR(held.object, c.target, 0.1);

        rig->writeI(par::kOutputEnable, 1, 0, t0 + 5min);
        // Twenty minutes at 5 s steps give 241 snapshots, and run[2] is 10 s after the output was
        // disabled.
        const auto run = rig->cycles(1, t0 + 5min, t0 + 25min, 5s);
        EXPECT_LT(std::abs(run[2].object - c.ambient), std::abs(held.object - c.ambient));  // drifting after 10 s
        EXPECT_NEAR(run.back().object, c.ambient, 0.2);
        EXPECT_NEAR(run.back().sink, c.ambient, 0.2);
        EXPECT_EQ(run.back().current, 0.0f);
        EXPECT_EQ(run.back().voltage, 0.0f);
        EXPECT_EQ(run.back().control, 0.0f);
        // With the output off but no error, the state is Ready rather than Run.
        EXPECT_EQ(rig->state(t0 + 25min), "01");  // Ready
    }
}

TEST_F(SimThermalTest, OutputStageFollowsItsSettingsAndLimits)
{
    struct Case {
        const char* name;
        int controlInput;  // 0 static current, 2 temperature controller
        float setCurrent;
        float currentLimit;
        float voltageLimit;
        int polarity;         // 0 positive current cools, 1 heats
        float expectCurrent;  // NaN: only bounded by the limits
        int objectDirection;  // +1 object warms above ambient, -1 cools below
    };
    // NaN cannot equal anything, so isnan is what tells the bounded-only cases apart.
    const float any = std::nanf("");
    const Case cases[] = {
        {"static 1 A cools", 0, 1.0f, 2.0f, 8.0f, 0, 1.0f, -1},
        {"static -1.5 A heats", 0, -1.5f, 2.0f, 8.0f, 0, -1.5f, +1},
        {"current limit caps the set current", 0, 5.0f, 2.0f, 8.0f, 0, 2.0f, -1},
        {"reversed polarity: positive current heats", 0, 1.0f, 2.0f, 8.0f, 1, 1.0f, +1},
        {"voltage limit caps the current", 0, 2.0f, 2.0f, 1.0f, 0, any, -1},
        {"controller within its current limit", 2, 0.0f, 0.3f, 8.0f, 0, any, +1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = fresh();
        rig->writeI(par::kControlInput, 1, c.controlInput, t0);
        rig->writeF(par::kSetCurrent, 1, c.setCurrent, t0);
        rig->writeF(par::kCurrentLimit, 1, c.currentLimit, t0);
        rig->writeF(par::kVoltageLimit, 1, c.voltageLimit, t0);
        rig->writeI(par::kPolarity, 1, c.polarity, t0);
        // A target of 60 makes the controller case heat. The static cases ignore the target.
        rig->writeF(par::kTargetTemperature, 1, 60.0f, t0);
        rig->writeI(par::kOutputEnable, 1, 1, t0);
        const auto run = rig->cycles(1, t0, t0 + 60s);
        // Index 0 is taken at the instant the output is enabled, so the limits are checked from
        // the next cycle on.
        for (std::size_t i = 1; i < run.size(); ++i) {
            EXPECT_LE(std::abs(run[i].current), c.currentLimit + 0.01f);
            EXPECT_LE(std::abs(run[i].voltage), c.voltageLimit + 0.01f);
        }
        const Snapshot& end = run.back();
        if (!std::isnan(c.expectCurrent))
            EXPECT_NEAR(end.current, c.expectCurrent, 0.01);
        else
            EXPECT_GT(std::abs(end.current), 0.1f);
        // The object must be more than 1 degree from ambient in the expected direction and not in
        // the other.
        EXPECT_EQ(end.object > kAmbient + 1.0f, c.objectDirection > 0) << end.object;
        EXPECT_EQ(end.object < kAmbient - 1.0f, c.objectDirection < 0) << end.object;
        EXPECT_EQ(end.error, 0);
    }
}

TEST_F(SimThermalTest, CrossedLimitLatchesItsErrorAndSwitchesTheOutputsOff)
{
    using Setup = std::function<void(Rig&, Clock::time_point)>;
    auto staticCurrent = [](float amps) {
        return [amps](Rig& r, Clock::time_point t) {
            r.writeI(par::kControlInput, 1, 0, t);
            r.writeF(par::kSetCurrent, 1, amps, t);
            r.writeF(par::kCurrentErrorThreshold, 1, 0.5f, t);
            r.writeI(par::kOutputEnable, 1, 1, t);
        };
    };
    auto supply = [](double volts) {
        return [volts](Rig& r, Clock::time_point) {
            Environment env = r.device.environment();
            env.inputVoltage = volts;
            r.device.setEnvironment(env);
        };
    };
    auto heatCh1 = [](Rig& r, Clock::time_point t) {
        r.writeF(par::kTargetTemperature, 1, 45.0f, t);
        r.writeI(par::kOutputEnable, 1, 1, t);
    };
    struct Case {
        const char* name;
        Setup setup;
        int number;
        int instance;
        std::uint32_t parameter;
        // A quiet case sends nothing after its setup, so a 1.0 s watchdog sees about 5 s without a
        // request.
        bool quiet = false;  // no requests after the setup (the watchdog must starve)
    };
    const Case cases[] = {
        {"object above its upper threshold",
         [](Rig& r, Clock::time_point t) { r.writeF(par::kObjectUpperLimit, 2, 15.0f, t); }, 138, 2,
         par::kObjectTemperature},
        {"object below its lower threshold",
         [](Rig& r, Clock::time_point t) { r.writeF(par::kObjectLowerLimit, 1, 21.0f, t); }, 137, 1,
         par::kObjectTemperature},
        {"sink above its upper threshold",
         [](Rig& r, Clock::time_point t) { r.writeF(par::kSinkUpperLimit, 1, 19.0f, t); }, 143, 1,
         par::kSinkTemperature},
        {"positive overcurrent", staticCurrent(1.0f), 100, 1, par::kOutputCurrent},
        {"negative overcurrent", staticCurrent(-1.0f), 101, 1, par::kOutputCurrent},
        {"overvoltage",
         [](Rig& r, Clock::time_point t) {
             r.writeI(par::kControlInput, 1, 0, t);
             r.writeF(par::kSetCurrent, 1, 2.0f, t);
             r.writeF(par::kVoltageErrorThreshold, 1, 2.0f, t);
             r.writeI(par::kOutputEnable, 1, 1, t);
         },
         104, 1, par::kOutputVoltage},
        {"no excitation current: ADC below its margin",
         [](Rig& r, Clock::time_point t) { r.writeI(par::kCurrentSource, 2, 0, t); }, 133, 2, par::kObjectAdcRaw},
        {"gain 128: ADC above its margin", [](Rig& r, Clock::time_point t) { r.writeI(par::kPgaGain, 1, 7, t); }, 134,
         1, par::kObjectAdcRaw},
        {"input voltage too low", supply(7.0), 30, 1, par::kInputVoltage},
        {"input voltage too high for the 27 V range", supply(30.0), 31, 1, par::kInputVoltage},
        {"object temperature changes too fast",
         [heatCh1](Rig& r, Clock::time_point t) {
             r.writeF(par::kObjectMaxRate, 1, 0.01f, t);
             heatCh1(r, t);
         },
         139, 1, par::kObjectTemperature},
        {"stability not reached in time",
         [heatCh1](Rig& r, Clock::time_point t) {
             r.writeF(par::kStabilityMaxTime, 1, 2.0f, t);
             heatCh1(r, t);
         },
         182, 1, par::kObjectTemperature},
        {"communication watchdog",
         [](Rig& r, Clock::time_point t) { r.writeI(par::kWatchdogTimeout, 1, 10, t); },  // 1.0 s
         183, 1, par::kWatchdogTimeout, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = fresh();
        // The device must be Ready before the setup, so the error state seen later comes from the
        // case.
        ASSERT_EQ(rig->state(t0), "01");
        c.setup(*rig, t0);
        // Polling every 500 ms for 5 s lets time-based errors build up and keeps the watchdog fed
        // in every case but the quiet one.
        if (!c.quiet)
            rig->cycles(1, t0, t0 + 5s);
        // Current and control are read on the case's own channel, where the output was driven.
        const Snapshot s = rig->snapshot(static_cast<std::uint8_t>(c.instance), t0 + 5s);
        EXPECT_EQ(rig->state(t0 + 5s), "03");
        EXPECT_EQ(s.error, c.number);
        EXPECT_EQ(s.errorInstance, c.instance);
        EXPECT_EQ(static_cast<std::uint32_t>(s.errorParameter), c.parameter);
        EXPECT_EQ(s.current, 0.0f);  // an error switches the outputs off
        EXPECT_EQ(s.control, 0.0f);
        // The error stays latched while nothing restarts the device.
        EXPECT_EQ(rig->snapshot(1, t0 + 60s).error, c.number);
    }
}

TEST_F(SimThermalTest, ResetOrAutoResetClearsAnErrorWhoseCauseIsGone)
{
    auto rig = fresh();
    // While resetting, the device is silent for 2 s, so a reset at 2 s answers again from 4 s.
    rig->device.setResetSilence(2000ms);
    rig->writeF(par::kObjectUpperLimit, 1, 15.0f, t0);
    EXPECT_EQ(rig->snapshot(1, t0 + 1s).error, 138);
    rig->writeF(par::kObjectUpperLimit, 1, 100.0f, t0 + 1s);
    // Raising the limit back removes the cause, yet the error stays until something clears it.
    EXPECT_EQ(rig->snapshot(1, t0 + 2s).error, 138);  // still latched
    ASSERT_EQ(setResult(rig->client, "RS", t0 + 2s), 0);
    EXPECT_EQ(rig->snapshot(1, t0 + 4s).error, 0);
    EXPECT_EQ(rig->state(t0 + 4s), "01");

    // With an auto reset delay the error clears itself once its cause is gone.
    rig->writeF(par::kAutoResetDelay, 1, 3.0f, t0 + 5s);
    rig->writeF(par::kObjectUpperLimit, 1, 15.0f, t0 + 5s);
    EXPECT_EQ(rig->snapshot(1, t0 + 6s).error, 138);
    rig->writeF(par::kObjectUpperLimit, 1, 100.0f, t0 + 6s);
    // At 7 s, 1 s after the limit was raised back, the error still holds. By 9 s, 3 s after, it
    // has cleared.
    EXPECT_EQ(rig->snapshot(1, t0 + 7s).error, 138);
    EXPECT_EQ(rig->snapshot(1, t0 + 9s).error, 0);
    EXPECT_EQ(rig->state(t0 + 9s), "01");
}

TEST_F(SimThermalTest, StartUpAndResetPassThroughInitWithTheOutputOff)
{
    auto rig = fresh();
    // Init lasts 1 s after each start, and a reset is silent for 2 s before that start.
    rig->device.setInitTime(1000ms);
    rig->device.setResetSilence(2000ms);
    // Powering up again makes the new init time apply from t0.
    rig->device.powerUp(t0);
    rig->writeI(par::kControlInput, 1, 0, t0);
    rig->writeF(par::kSetCurrent, 1, 1.0f, t0);
    rig->writeI(par::kOutputEnable, 1, 1, t0);
    struct Step {
        std::chrono::milliseconds at;
        const char* state;  // nullptr: no answer (restarting)
        bool driving;
    };
    const Step steps[] = {
        {500ms, "00", false},  {1500ms, "02", true}, {4000ms, nullptr, false},  // "RS" at 3 s, silent for 2 s
        {5500ms, "00", false}, {6500ms, "02", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at.count());
        // The reset is sent at 3 s, just before the 4000 ms step, which falls inside the 2 s of
        // silence.
        if (s.at == 4000ms) {
            ASSERT_EQ(setResult(rig->client, "RS", t0 + 3s), 0);
        }
        if (!s.state) {
            EXPECT_TRUE(rig->client.send("?DS", t0 + s.at).reply.wire.empty());
            continue;
        }
        EXPECT_EQ(rig->state(t0 + s.at), s.state);
        // Driving means more than half of the 1 A set current flows. Only Run drives; Init and the
        // silent restart do not.
        EXPECT_EQ(std::abs(rig->snapshot(1, t0 + s.at).current) > 0.5f, s.driving);
    }
    // The boot count rises by one for the reset: one boot at power-up and one after the reset.
    EXPECT_EQ(rig->device.bootCount(t0 + 6500ms), 2);
}

TEST_F(SimThermalTest, StateOverrideAndControlCommandsSteerTheDevice)
{
    auto rig = fresh();
    SimControl control(rig->device);
    // The three numbers become error number, instance and parameter, as the snapshot then shows,
    // and the device enters the error state.
    EXPECT_EQ(control.execute("raise-error 108 2 131072"), "ok");
    EXPECT_EQ(rig->state(t0), "03");
    const Snapshot s = rig->snapshot(2, t0);
    EXPECT_EQ(s.error, 108);
    EXPECT_EQ(s.errorInstance, 2);
    EXPECT_EQ(s.errorParameter, 131072);
    rig->device.setStateOverride(DeviceState::Run);
    // The override changes the reported state even while the error is still latched.
    EXPECT_EQ(rig->state(t0), "02");
    rig->device.setStateOverride(std::nullopt);
    EXPECT_EQ(control.execute("clear-error"), "ok");
    EXPECT_EQ(rig->state(t0), "01");

    EXPECT_EQ(control.execute("ambient 30.5"), "ok");
    EXPECT_EQ(control.execute("supply 7"), "ok");
    EXPECT_EQ(rig->device.environment().ambient, 30.5);
    // A 7 V supply latches error 30 by the next snapshot, as in the low input voltage case.
    EXPECT_EQ(rig->snapshot(1, t0 + 1s).error, 30);
    // Each malformed command must be answered with text that starts with "error".
    for (const char* bad : {"ambient", "supply x", "raise-error", "raise-error 300", "ambient 1 2"})
        EXPECT_EQ(control.execute(bad).rfind("error", 0), 0u) << bad;
}

TEST(SimThermalNoise, SameSeedSameValuesWhateverTheReadingPattern)
{
    const auto t0 = Clock::now();
    auto run = [t0](std::uint64_t seed, bool pollEveryCycle) {
        // The seed is the only difference between runs. The answer is compared as raw hex, so
        // equality means bit for bit.
        SimDevice device({}, seed);
        SimClient client(device);
        device.powerUp(t0);
        setResult(client, parSet(par::kTargetTemperature, 1, bits(30.0f)), t0);
        setResult(client, parSet(par::kOutputEnable, 1, bits(1)), t0);
        // Polling reads the object temperature every 500 ms for two minutes. The other run reads
        // only once at the end.
        if (pollEveryCycle) {
            for (auto t = t0; t < t0 + 2min; t += 500ms)
                client.ask(parQuery("?PR", par::kObjectTemperature, 1), t);
        }
        const std::pair<std::uint32_t, std::uint8_t> pairs[] = {
            {par::kObjectTemperature, 1}, {par::kSinkTemperature, 1}, {par::kOutputCurrent, 1},
            {par::kOutputVoltage, 1},     {par::kFanSpeed, 1},        {par::kDeviceTemperature, 1},
            {par::kInputVoltage, 1},
        };
        return client.ask(bulkRead(pairs), t0 + 2min);
    };
    const std::string polled = run(7, true);
    EXPECT_EQ(polled, run(7, true));
    EXPECT_EQ(polled, run(7, false));  // reading does not disturb the course
    const std::string other = run(8, false);
    EXPECT_NE(polled, other);                                                    // another seed, other noise ...
    // The object temperature from the two seeds may differ only by noise, within 0.02.
    EXPECT_NEAR(link::HexToFloat(polled, 0), link::HexToFloat(other, 0), 0.02);  // ... on the same course
}

TEST(ThermalModelModes, ResistorHeatsOnlyAndParallelChannelFollows)
{
    struct Case {
        const char* name;
        int modelization;
        int generalMode;
        float target;
        bool ch1Drives;
        bool ch2Mirrors;
    };
    const Case cases[] = {
        {"resistor heats towards a target above ambient", 2, 0, 40.0f, true, false},
        {"resistor cannot cool", 2, 0, 10.0f, false, false},
        {"parallel: channel 2 takes channel 1's current", 0, 1, 40.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is driven directly for 5 min, with channel indices starting at 0.
        ThermalModel model;
        ModelSettings s;
        s.channels[0].modelization = c.modelization;
        s.channels[0].target = c.target;
        s.channels[0].outputEnable = 1;
        s.device.generalMode = c.generalMode;
        model.setSettings(s);
        model.advance(5min);
        const ChannelReadings ch1 = model.channel(0);
        const ChannelReadings ch2 = model.channel(1);
        EXPECT_EQ(std::abs(ch1.current) > 0.01, c.ch1Drives);
        if (c.modelization == 2) {
            // A resistor may not drive negative current. Its controller output and lower PID limit
            // are held at zero or above.
            EXPECT_GT(ch1.current, -0.005);  // one direction only (up to measurement noise)
            EXPECT_GE(ch1.controlVariable, 0.0);
            EXPECT_EQ(ch1.pidLowerLimit, 0.0);
            // A resistor targeting 10 degrees stays at ambient because it cannot cool.
            EXPECT_NEAR(ch1.objectTemperature, c.ch1Drives ? c.target : kAmbient, 0.1);
        }
        // In parallel mode channel 2's output is active and carries channel 1's current within
        // 0.005. Otherwise channel 2 carries no current.
        EXPECT_EQ(model.outputActive(1), c.ch2Mirrors);
        if (c.ch2Mirrors) {
            EXPECT_NEAR(ch2.current, ch1.current, 0.005);
        } else {
            EXPECT_EQ(ch2.current, 0.0);
        }
    }
}
