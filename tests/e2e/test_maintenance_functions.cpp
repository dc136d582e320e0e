// Measurement defaults, PID auto tuning and the service special functions against the
// simulated controller: what the window shows after connecting and what reaches the device.

#include "KelvixRig.h"

#include "ParameterIds.h"

#include <bit>

namespace kelvix::test {
namespace {

// The simulator's stored value for the parameter, reinterpreted as int32; nullopt when the
// simulator has no such parameter, so a comparison with a number fails instead of matching by
// chance.
std::optional<std::int32_t> deviceValue(KelvixRig& rig, std::uint32_t id, std::uint8_t inst)
{
    const auto p = rig.device.parameter(id, inst);
    return p ? std::optional(static_cast<std::int32_t>(p->value)) : std::nullopt;
}

// Reads from the simulator's parameter16 store and reinterprets the bits as a float; -1 when
// absent, which fails the positivity checks on Kp and Ti.
float deviceFloat16(KelvixRig& rig, std::uint32_t id, std::uint8_t inst)
{
    const auto p = rig.device.parameter16(id, inst);
    return p ? std::bit_cast<float>(p->value) : -1.0f;
}

// One row per device identity: the list sizes the window must build after connecting, the defaults
// entry to load, and the values each channel must hold afterwards.
struct DefaultsCase {
    std::int32_t type;
    std::int32_t hardware;
    int sources;   // entries of "Current Source*" (with the empty one)
    int outputs;   // entries of "Current Source 2 Out*"
    int defaults;  // entries of the defaults list
    const char* entry;
    // Device values after "Load Settings" and "Write Config", both channels.
    std::int32_t gain, bypass, source, output, measType, sensor;
    float rs, rp, vps;
};

TEST(MaintenanceEndToEnd, MeasurementDefaultsPerDeviceTypeReachTheDevice)
{
    // Both 7370 rows differ only in hardware version, 299 against 300, yet expect different list
    // sizes and defaults. The 4711 row expects empty lists and stops after the count checks.
    const DefaultsCase cases[] = {
        {7310, 150, 9, 6, 8, "NTC56K", 0, 0, 1, 0, 0, 0, 56000, 0, 3.3f},
        {7370, 299, 9, 6, 6, "PT1000", 1, 0, 4, 0, 0, 2, 3600, 0, 3.3f},
        {7370, 300, 9, 8, 8, "VIN1", 0, 1, 7, 4, 1, 3, 10, 0, 3.0f},
        {7390, 150, 9, 8, 8, "NTC1M", 9, 0, 2, 0, 0, 0, 39000, 39000, 3.0f},
        {7320, 150, 9, 8, 8, "PT100", 3, 0, 7, 0, 0, 1, 1500, 0, 3.3f},
        {4711, 150, 0, 0, 0, "", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " hw " << c.hardware << " " << c.entry);
        sim::DeviceIdentity identity;
        identity.deviceType = c.type;
        identity.hardwareVersion = c.hardware;
        // Each case gets a fresh rig with its own identity, so the lists are built anew at
        // connection.
        KelvixRig rig(identity);
        rig.start({"/IP", "@tcp"});
        ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
        EXPECT_EQ(rig.window["comboBox_TempMeasCh1_ISource"].count(), c.sources);
        EXPECT_EQ(rig.window["comboBox_TempMeasCh2_ISource"].count(), c.sources);
        EXPECT_EQ(rig.window["comboBox_PAR_TOBJ_IOUT21"].count(), c.outputs);
        EXPECT_EQ(rig.window["comboBox_PAR_TOBJ_IOUT22"].count(), c.outputs);
        EXPECT_EQ(rig.window["comboBox_ExpertTempLoadDefault"].count(), c.defaults);
        if (c.defaults == 0)
            continue;

        ASSERT_TRUE(rig.window["comboBox_ExpertTempLoadDefault"].selectText(c.entry));
        rig.kelvix->mainCycle().click("button_ExpertTempLoadDefault");
        rig.kelvix->mainCycle().click("button_WriteConfig");
        // A single cycle has to carry the whole write to the device; the values are checked right
        // after it.
        rig.cycle();
        ASSERT_TRUE(rig.connected()) << rig.status().toStdString();
        for (std::uint8_t ch : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << "CH" << int{ch});
            EXPECT_EQ(deviceValue(rig, 0x00020062, ch), c.gain);
            EXPECT_EQ(deviceValue(rig, 0x000200DB, ch), c.bypass);
            EXPECT_EQ(deviceValue(rig, 0x00020064, ch), c.source);
            EXPECT_EQ(deviceValue(rig, 0x000200D9, ch), c.output);
            EXPECT_EQ(deviceValue(rig, 0x000200D7, ch), c.measType);
            EXPECT_EQ(deviceValue(rig, 0x00020066, ch), c.sensor);
            // Floats are compared by bit pattern via bit_cast, so the written values must be
            // exact, not merely close.
            EXPECT_EQ(deviceValue(rig, 0x02020011, ch), std::bit_cast<std::int32_t>(c.rs));
            EXPECT_EQ(deviceValue(rig, 0x0202001B, ch), std::bit_cast<std::int32_t>(c.rp));
            // This value is the same in every case.
            EXPECT_EQ(deviceValue(rig, 0x0202000B, ch), std::bit_cast<std::int32_t>(5600.0f));
            EXPECT_EQ(deviceValue(rig, 0x02020017, ch), std::bit_cast<std::int32_t>(c.vps));
            EXPECT_EQ(deviceValue(rig, 0x02020015, ch), std::bit_cast<std::int32_t>(1.0f));
            EXPECT_EQ(deviceValue(rig, 0x02020013, ch), std::bit_cast<std::int32_t>(0.0f));
        }
    }
}

TEST(MaintenanceEndToEnd, AutoTuningRunEndsInSuccessAndItsRecommendationsAreWritten)
{
    KelvixRig rig;
    rig.device.setAutoTuneTiming(
        {std::chrono::milliseconds(300), std::chrono::milliseconds(200), std::chrono::milliseconds(400)});
    QStringList statuses;
    // Records each change of the status label's text, skipping repeats, so the order of phases can
    // be checked even when a phase lasts many cycles.
    rig.window.subscribe([&](const ui::Change& change) {
        if (change.prop == ui::Prop::Text && change.element->name() == QLatin1String("label_AutoTune_Status") &&
            (statuses.isEmpty() || statuses.back() != change.value.toString()))
            statuses << change.value.toString();
    });
    rig.start({"/IP", "@tcp"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
    const ui::Element& status = rig.window["label_AutoTune_Status"];

    // The simulator starts with the output off: the tuning refuses with status 10.
    rig.kelvix->mainCycle().click("button_AutoTune_Tuning_Start");
    ASSERT_TRUE(rig.cycleUntil([&] { return status.text() == "Error. Check Error Number!"; }))
        << status.text().toStdString();
    EXPECT_EQ(rig.window["label_ATune_Hint"].text(), "Please set 'Output Enable' to 'Static ON'");

    // The enable is written, confirmed on the device, then read back until the window shows it,
    // before tuning is started again.
    ASSERT_TRUE(rig.window["comboBox_PAR_TEC_EN1"].selectText("Static ON"));
    rig.kelvix->mainCycle().click("button_WriteConfig");
    rig.cycle();
    ASSERT_EQ(deviceValue(rig, sim::par::kOutputEnable, 1), 1);
    rig.kelvix->mainCycle().click("button_ReadConfig");
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.window["label_PAR_TEC_EN1"].text() == "Static ON"; }));
    // Only statuses of the second run enter the phase order check.
    statuses.clear();
    rig.kelvix->mainCycle().click("button_AutoTune_Tuning_Start");
    ASSERT_TRUE(rig.cycleUntil([&] { return status.text() == "Success. Tuning Complete!"; }))
        << statuses.join(" | ").toStdString();
    EXPECT_EQ(statuses.back(), "Success. Tuning Complete!");
    // The cycle reads the progress before the status, so the device may have finished between
    // the two reads; the next cycle shows the final progress.
    EXPECT_TRUE(rig.cycleUntil([&] { return rig.window["progressBar_AutoTune"].value() == 100; }))
        << rig.window["progressBar_AutoTune"].value();
    EXPECT_EQ(rig.window["label_ATune_Hint"].text(), "");
    // The run passed through its phases in order (a fast cycle sees each of them).
    const QStringList phases{"Ramping to Target Temperature...", "Preparing for Acquisition...", "Acquiring Data..."};
    // indexOf returns -1 for a missing phase, which fails against the earlier index; the indices
    // must rise strictly.
    qsizetype at = -1;
    for (const QString& phase : phases) {
        const qsizetype next = statuses.indexOf(phase);
        EXPECT_GT(next, at) << phase.toStdString() << " in " << statuses.join(" | ").toStdString();
        at = next;
    }

    // The recommendations are read from the simulator's parameter16 store.
    const float kp = deviceFloat16(rig, 51014, 1);
    const float ti = deviceFloat16(rig, 51015, 1);
    const float td = deviceFloat16(rig, 51016, 1);
    const float damping = deviceFloat16(rig, 51024, 1);
    EXPECT_GT(kp, 0.0f);
    EXPECT_GT(ti, 0.0f);
    EXPECT_NE(rig.window["label_AutoTune_Kp"].text(), "N/A");

    // The copy goes through the text in the user's format (seven significant digits).
    const auto near = [](std::optional<std::int32_t> raw, float want) {
        // Relative tolerance of 1e-6, absolute when |want| < 1: for want 2.5 the allowed
        // difference is 2.5e-6. A missing value never counts as near.
        return raw && std::abs(std::bit_cast<float>(*raw) - want) <= 1e-6f * std::max(1.0f, std::abs(want));
    };
    rig.kelvix->mainCycle().click("button_AutoTune_Copy");
    ASSERT_TRUE(rig.cycleUntil([&] {
        return near(deviceValue(rig, sim::par::kKp, 1), kp) && near(deviceValue(rig, sim::par::kTi, 1), ti);
    })) << rig.status().toStdString()
        << " Kp " << std::bit_cast<float>(deviceValue(rig, sim::par::kKp, 1).value_or(0)) << " want " << kp;
    EXPECT_TRUE(near(deviceValue(rig, sim::par::kTd, 1), td));
    EXPECT_TRUE(near(deviceValue(rig, sim::par::kDPartDamping, 1), damping));
    // Coarse ramp and proximity width are compared with the device's recommendations, read at the
    // moment of the check.
    EXPECT_TRUE(near(deviceValue(rig, sim::par::kCoarseRamp, 1), deviceFloat16(rig, 51017, 1)));
    EXPECT_TRUE(near(deviceValue(rig, sim::par::kProximityWidth, 1), deviceFloat16(rig, 51018, 1)));
    EXPECT_TRUE(rig.connected());
}

TEST(MaintenanceEndToEnd, SpecialFunctionsAfterConnecting)
{
    KelvixRig rig;
    rig.start({"/IP", "@tcp"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
    // The unique ID is fetched once while connecting and not again in later cycles.
    EXPECT_EQ(rig.window["label_UniqueId"].text(), "0012-0034-5678-9ABC-DEF0-0001");
    EXPECT_EQ(rig.countSeen("?ID"), 1);
    // "?" is the placeholder until the first reading arrives.
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.window["label_ObjectSensorType1"].text() != "?"; }));
    EXPECT_EQ(rig.window["label_ObjectSensorType1"].text(), rig.window["label_PAR_TOBJ_SENS_TYPE1"].text());
    EXPECT_TRUE(rig.window["label_Bar_ObjectTemp1"].text().endsWith(QString::fromUtf8(" °C")));
    EXPECT_TRUE(rig.window["label_Bar_ActCurrent2"].text().endsWith(" A"));
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.window["label_PAR_PBC_GPIO1_InputState"].text() != "?"; }));
    // Each of the eight input pins shows exactly "0" or "1".
    for (int k = 1; k <= 8; ++k) {
        const QString pin = rig.window[QString("label_PAR_PBC_GPIO%1_InputState").arg(k)].text();
        EXPECT_TRUE(pin == "0" || pin == "1") << k;
    }

    // One press of "Start (1)" sends the self-check trigger once.
    rig.clearSeen();
    rig.kelvix->mainCycle().click("button_PAR_ADS_SELFT_TRIGGER2");
    // Two cycles pass, so a trigger sent again on the second cycle would push the count to 2.
    rig.cycle();
    rig.cycle();
    EXPECT_EQ(rig.countSeen("VS17A30200000001"), 1);

    // While the device writes its flash, "Reset TEC" is not available.
    rig.device.setFlashBusyTime(std::chrono::milliseconds(60000));
    rig.window["textBox_PAR_TEMP1_REGUL_NOM"].setText("26");
    rig.kelvix->mainCycle().click("button_WriteConfig");
    ASSERT_TRUE(rig.cycleUntil([&] { return !rig.window["button_Reset"].enabled(); }));
}

TEST(MaintenanceEndToEnd, AddressAssignmentSendsTheBroadcastOverTheSerialLine)
{
    KelvixRig rig;
    // The checkbox is set before start, and the serial connection then enters the address
    // assignment mode.
    rig.window["checkBox_Enable_SetAddress"].setChecked(true);
    rig.start({"/Port", "@pty"});
    const QString mode = "Connected to FTDI: Service functions disabled! Restart Service SW to re Enable!";
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.status() == mode; })) << rig.status().toStdString();
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.window["button_SetAddress_Set"].enabled(); }));
    EXPECT_FALSE(rig.connected());  // the service functions stay off

    rig.window["textBox_SetAddress_DeviceType"].setText("100");
    rig.window["textBox_SetAddress_SerialNumber"].setText("42");
    rig.window["textBox_SetAddress_NewAddress"].setText("5");
    rig.kelvix->mainCycle().click("button_SetAddress_Set");
    rig.cycle();
    // waitUntil allows for the simulator recording the frame on its own thread; the expected frame
    // must appear exactly once.
    EXPECT_TRUE(rig.waitUntil([&] { return rig.countSeen("SA000000640000002A0005") == 1; }));
    EXPECT_EQ(rig.status(), mode);  // the mode lasts

    // A second press is sent again; a press with a bad field sends nothing.
    rig.window["textBox_SetAddress_NewAddress"].setText("300");
    rig.kelvix->mainCycle().click("button_SetAddress_Set");
    rig.cycle();
    rig.window["textBox_SetAddress_NewAddress"].setText("6");
    rig.kelvix->mainCycle().click("button_SetAddress_Set");
    rig.cycle();
    EXPECT_TRUE(rig.waitUntil([&] { return rig.countSeen("SA000000640000002A0006") == 1; }));
    EXPECT_EQ(rig.countSeen("SA"), 2);
}

}  // namespace
}  // namespace kelvix::test
