// PID auto tuning as the main cycle runs it: hints, progress, the twelve values with their
// decimals and suffixes, status texts, the end-of-run "Read Config", start/cancel and the copy
// of the recommendations into the channel's controller fields followed by "Write Config".

#include "FakeServiceValues.h"
#include "app/MainWindowLayout.h"
#include "binding/WindowMirror.h"
#include "maintenance/AutoTuning.h"
#include "support/ModelValues.h"

#include <gtest/gtest.h>

namespace kelvix::maintenance {
namespace {

using testing::FakeServiceValues;

// Dialog host that records every message box it is asked to show and answers each with OK, so
// tests can count the messages and check their icon and text; file dialogs always come back with
// no path.
class Boxes final : public ui::DialogHost {
public:
    std::vector<ui::MessageBoxRequest> shown;
    ui::DialogResult messageBox(const ui::MessageBoxRequest& r) override
    {
        shown.push_back(r);
        return ui::DialogResult::OK;
    }
    std::optional<QString> fileDialog(const ui::FileDialogRequest&) override { return std::nullopt; }
};

// The members are built in declaration order before the body runs, so window, boxes, device and
// flags already exist when the body wires them up; tuning is declared last, so it is destroyed
// first, before the objects it was handed.
struct TuningRig {
    // The same locale goes to the parameter model's number format and to AutoTuning, so a German
    // rig formats both with a decimal comma.
    explicit TuningRig(QLocale locale = QLocale(QLocale::English)) : parameters(params::NumberFormat(locale))
    {
        app::buildMainWindow(window);
        window.setDialogHost(&boxes);
        // Index 0 is channel 1: a later test selects index 1 and sees its writes go to instance 2.
        window["comboBox_AutoTune_TEC_Instance"].setSelectedIndex(0);
        window["comboBox_AutoTune_ThermalModelSpeed"].setSelectedIndex(0);
        // Every id from 51010 to 51024 reads as float 0.0 and the status as 0 on both instances,
        // so a read fails only where a test puts its id into failingIds.
        for (std::uint32_t inst : {1u, 2u}) {
            for (std::uint32_t id = 51010; id <= 51024; ++id)
                device.setFloat(id, inst, 0.0f);
            device.setInt(tune::kStatus, inst, 0);
        }
        mirror = std::make_unique<params::WindowMirror>(window, parameters);
        // The hooks only count calls, which lets tests check when the end-of-run "Read Config" and
        // the post-copy "Write Config" fire.
        tuning = std::make_unique<AutoTuning>(
            window, parameters, device, flags, locale,
            AutoTuning::Hooks{.readConfig = [this] { ++readConfigs; }, .writeConfig = [this] { ++writeConfigs; }});
    }
    // Instance 1 by default, matching the channel index 0 the constructor selects.
    void status(std::int32_t s, std::uint32_t inst = 1) { device.setInt(tune::kStatus, inst, s); }
    QString text(const char* name) const { return window[name].text(); }

    ui::WindowModel window;
    params::ParameterModel parameters;
    std::unique_ptr<params::WindowMirror> mirror;  // the window shows what the copy stages
    Boxes boxes;
    FakeServiceValues device;
    maintenance::ActionFlags flags;
    int readConfigs = 0;
    int writeConfigs = 0;
    std::unique_ptr<AutoTuning> tuning;
};

// Each field has its own decimals: 1.23456 at three decimals gives "1.235", and 20.06 at one gives
// "20.1". The damping value carries no suffix.
TEST(AutoTuning, ValuesAreShownWithTheirDecimalsAndSuffixes)
{
    TuningRig rig;
    const struct {
        std::uint32_t id;
        float value;
        const char* label;
        const char* text;
    } cases[] = {
        {51010, 1.23456f, "label_AutoTune_2a", "1.235 °C"},
        {51011, 55.55f, "label_AutoTune_2d", "55.5 %"},  // 55.55f is just below 55.55
        {51012, 12.34f, "label_AutoTune_Ku", "12.3 %/°C"},
        {51013, 20.06f, "label_AutoTune_Tu", "20.1 s"},
        {51014, 7.5f, "label_AutoTune_Kp", "7.500 %/°C"},
        {51015, 10.0f, "label_AutoTune_Ti", "10.000 s"},
        {51016, 2.5f, "label_AutoTune_Td", "2.500 s"},
        {51022, 5.25f, "label_AutoTune_SlowKp", "5.250 %/°C"},
        {51023, 16.66f, "label_AutoTune_SlowTi", "16.7 s"},
        {51017, 0.2f, "label_AutoTune_RampMaxSpeed", "0.200 °C/s"},
        {51018, 4.0f, "label_AutoTune_RampProxWidth", "4.0 °C"},
        {51024, 0.5f, "label_AutoTuning_DPartDampingValue", "0.500"},
    };
    for (const auto& c : cases)
        rig.device.setFloat(c.id, 1, c.value);
    // Before the first cycle no value has been read, so every label still reads "N/A".
    for (const auto& c : cases)
        EXPECT_EQ(rig.text(c.label), "N/A") << c.label;
    rig.tuning->AutoTune_Run();
    for (const auto& c : cases)
        EXPECT_EQ(rig.text(c.label), QString::fromUtf8(c.text)) << c.label;
}

// 1.5 at three decimals with a German locale gives "1,500", so the decimal separator comes from
// the locale handed to the rig.
TEST(AutoTuning, NumbersFollowTheUsersFormat)
{
    TuningRig rig(QLocale(QLocale::German));
    rig.device.setFloat(51010, 1, 1.5f);
    rig.tuning->AutoTune_Run();
    EXPECT_EQ(rig.text("label_AutoTune_2a"), QString::fromUtf8("1,500 °C"));
}

// One rig runs every case in turn, so each cycle overwrites the bar. The percent is cut toward
// zero and held within 0 to 100: 42.9 gives 42, 123.7 gives 100 and -5 gives 0.
TEST(AutoTuning, ProgressIsTruncatedAndClamped)
{
    const std::pair<float, int> cases[] = {{123.7f, 100}, {-5.0f, 0}, {42.9f, 42}, {0.0f, 0}, {100.0f, 100}};
    TuningRig rig;
    for (const auto& [percent, shown] : cases) {
        rig.device.setFloat(tune::kProgress, 1, percent);
        rig.tuning->AutoTune_Run();
        EXPECT_EQ(rig.window["progressBar_AutoTune"].value(), shown) << percent;
    }
}

// Until the first cycle the status label reads "N/A". Codes 0 to 4 and 10 each have a text.
TEST(AutoTuning, StatusTextsAndUnknownStatusKeepsTheText)
{
    TuningRig rig;
    EXPECT_EQ(rig.text("label_AutoTune_Status"), "N/A");
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "Idle. Press Start to Tune!"}, {1, "Ramping to Target Temperature..."}, {2, "Preparing for Acquisition..."},
        {3, "Acquiring Data..."},          {4, "Success. Tuning Complete!"},        {10, "Error. Check Error Number!"},
        {5, "Error. Check Error Number!"},  // 5 has no text: the previous one stays
    };
    for (const auto& [status, text] : cases) {
        rig.status(status);
        rig.tuning->AutoTune_Run();
        EXPECT_EQ(rig.text("label_AutoTune_Status"), text) << status;
    }
}

// The cases expect one read for each step from an active status (1, 2 or 3) straight to 0, 4 or
// 10. A repeated 4 adds nothing. A 4 or 10 after idle adds nothing, and neither does a 4 after the
// unknown 5.
TEST(AutoTuning, ReadConfigOnceWhenARunEnds)
{
    struct Case {
        std::vector<std::int32_t> statuses;
        int readConfigs;
    };
    const Case cases[] = {
        {{3, 4}, 1}, {{1, 2, 3, 4, 4, 4}, 1}, {{4, 0}, 0},    {{1, 10}, 1},
        {{2, 0}, 1}, {{0, 0, 4, 10}, 0},      {{3, 5, 4}, 0}, {{1, 4, 1, 4}, 2},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh rig, so the counter and the last seen status start over.
        TuningRig rig;
        for (std::int32_t s : c.statuses) {
            rig.status(s);
            rig.tuning->AutoTune_Run();
        }
        EXPECT_EQ(rig.readConfigs, c.readConfigs) << ::testing::PrintToString(c.statuses);
    }
}

// Hints depend only on the texts shown for output enable and input selection. A wrong input
// selection gives its hint even when the output is also Static OFF, and "?" counts as wrong.
TEST(AutoTuning, HintsFollowTheDisplayedOutputSettings)
{
    const struct {
        const char* enable;
        const char* input;
        const char* hint;
    } cases[] = {
        {"Static OFF", "Temperature Controller", "Please set 'Output Enable' to 'Static ON'"},
        {"Static ON", "Temperature Controller", ""},
        {"Live OFF/ON", "Temperature Controller", ""},
        {"Static OFF", "Static Current/Voltage",
         "Please set 'Output Stage Control Input Selection' to 'Temperature Controller'"},
        {"Static ON", "?", "Please set 'Output Stage Control Input Selection' to 'Temperature Controller'"},
    };
    for (const auto& c : cases) {
        TuningRig rig;
        test::showText(rig.parameters, "label_PAR_TEC_EN1", c.enable);
        test::showText(rig.parameters, "label_PAR_TEC1_MODE", c.input);
        rig.tuning->AutoTune_Run();
        EXPECT_EQ(rig.text("label_ATune_Hint"), c.hint) << c.enable << " / " << c.input;
        // A hint that stays is no change for the window: it is not cleared and set again.
        int hintChanges = 0;
        // The subscription counts only changes to the hint label and is removed before the check.
        const int counting = rig.window.subscribe([&](const ui::Change& change) {
            hintChanges += change.element->name() == QLatin1String("label_ATune_Hint");
        });
        rig.tuning->AutoTune_Run();
        rig.window.unsubscribe(counting);
        EXPECT_EQ(hintChanges, 0) << c.enable << " / " << c.input;
    }
}

// The model speed at index 1 goes out as value 1 to 51002, and only after that does the start
// value go to 51000, both on instance 2. Each button flag is cleared by the cycle that handles it,
// so a third cycle with no flag writes nothing.
TEST(AutoTuning, StartWritesModelThenStartCancelWritesCancelOnTheSelectedChannel)
{
    TuningRig rig;
    rig.window["comboBox_AutoTune_TEC_Instance"].setSelectedIndex(1);
    rig.window["comboBox_AutoTune_ThermalModelSpeed"].setSelectedIndex(1);
    rig.flags.button_ATune_Start = true;
    rig.tuning->AutoTune_Run();
    using W = FakeServiceValues::Write;
    EXPECT_EQ(rig.device.writes, (std::vector<W>{{51002, 2, 1}, {51000, 2, 1}}));
    EXPECT_FALSE(rig.flags.button_ATune_Start);

    rig.device.writes.clear();
    rig.flags.button_ATune_Stop = true;
    rig.tuning->AutoTune_Run();
    EXPECT_EQ(rig.device.writes, (std::vector<W>{{51001, 2, 1}}));
    EXPECT_FALSE(rig.flags.button_ATune_Stop);

    rig.device.writes.clear();
    rig.tuning->AutoTune_Run();
    EXPECT_TRUE(rig.device.writes.empty());
}

// The status is set to 3 first, so "Idle" can only come from the failed read's fallback and not
// from the stored value. The fake counts each failed request as a link drop, so two failing ids
// give at least two.
TEST(AutoTuning, FailedReadsShowTheirFallbacks)
{
    TuningRig rig;
    rig.device.failingIds = {51010, 51020};
    rig.status(3);
    rig.tuning->AutoTune_Run();
    EXPECT_EQ(rig.text("label_AutoTune_2a"), QString::fromUtf8("1.000 °C"));     // a failed float read is 1.0
    EXPECT_EQ(rig.text("label_AutoTune_Status"), "Idle. Press Start to Tune!");  // and the status 0
    EXPECT_GE(rig.device.linkDrops, 2);
}

// Only the boxes named in expected may change, and only on this channel; every other box must keep
// "old".
struct CopyCase {
    int channel;
    bool slow, damping, ramp;
    std::map<QString, QString> expected;  // text boxes that change, with their new text
};

// Without slow PI, Kp, Ti and Td come from 51014 to 51016. With slow PI they come from 51022 and
// 51023, and Td becomes "0". Damping adds 51024 and ramp adds 51017 and 51018. The expected texts
// fit up to seven significant digits with trailing zeros dropped: 16.666666 gives "16.66667" and
// 10.0 gives "10".
TEST(AutoTuning, CopyWritesTheSelectedRecommendationsThenWritesTheConfiguration)
{
    const QStringList allBoxes{"REGUL_KP", "REGUL_TI", "REGUL_TD", "NOM_RAMP_S2", "NOM_RAMP_T", "REGUL_D_PT1"};
    const CopyCase cases[] = {
        {1,
         false,
         true,
         true,
         {{"REGUL_KP", "9.549297"},
          {"REGUL_TI", "10"},
          {"REGUL_TD", "2.5"},
          {"NOM_RAMP_S2", "0.2"},
          {"NOM_RAMP_T", "4"},
          {"REGUL_D_PT1", "0.5"}}},
        {2,
         true,
         true,
         true,
         {{"REGUL_KP", "7.16"},
          {"REGUL_TI", "16.66667"},
          {"REGUL_TD", "0"},
          {"NOM_RAMP_S2", "0.2"},
          {"NOM_RAMP_T", "4"},
          {"REGUL_D_PT1", "0.5"}}},
        {1, false, false, false, {{"REGUL_KP", "9.549297"}, {"REGUL_TI", "10"}, {"REGUL_TD", "2.5"}}},
        {2, true, false, false, {{"REGUL_KP", "7.16"}, {"REGUL_TI", "16.66667"}, {"REGUL_TD", "0"}}},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "CH" << c.channel << " slow " << c.slow << " damping " << c.damping << " ramp " << c.ramp);
        TuningRig rig;
        const auto inst = static_cast<std::uint32_t>(c.channel);
        // The recommendations are seeded only on the selected instance; the other instance keeps
        // the constructor's 0.0.
        rig.device.setFloat(51014, inst, 9.549297f);
        rig.device.setFloat(51015, inst, 10.0f);
        rig.device.setFloat(51016, inst, 2.5f);
        rig.device.setFloat(51017, inst, 0.2f);
        rig.device.setFloat(51018, inst, 4.0f);
        rig.device.setFloat(51022, inst, 7.16f);
        rig.device.setFloat(51023, inst, 16.666666f);
        rig.device.setFloat(51024, inst, 0.5f);
        const auto box = [](int ch, const QString& field) {
            return QString("textBox_PAR_TEMP%1_%2").arg(ch).arg(field);
        };
        for (int ch = 1; ch <= 2; ++ch)
            for (const QString& f : allBoxes)
                rig.window[box(ch, f)].setText("old");
        // Channel 1 is index 0, so the index is the channel minus one.
        rig.window["comboBox_AutoTune_TEC_Instance"].setSelectedIndex(c.channel - 1);
        rig.window["checkBox_AutoTune_UseSlowPI"].setChecked(c.slow);
        rig.window["checkBox_AutoTune_UseDPartDamping"].setChecked(c.damping);
        rig.window["checkBox_AutoTune_UseRamp"].setChecked(c.ramp);
        rig.flags.button_ATune_CopyValues = true;
        rig.tuning->AutoTune_Run();

        for (int ch = 1; ch <= 2; ++ch)
            for (const QString& f : allBoxes) {
                const auto it = c.expected.find(f);
                const QString want = ch == c.channel && it != c.expected.end() ? it->second : QString("old");
                EXPECT_EQ(rig.window[box(ch, f)].text(), want) << box(ch, f).toStdString();
            }
        // Write Config follows once per copy, whichever options are checked.
        EXPECT_EQ(rig.writeConfigs, 1);
        EXPECT_FALSE(rig.flags.button_ATune_CopyValues);
    }
}

// A read that fails during the copy must not put a stand-in value into a controller field: one
// failed source copies nothing, raises no write, and says so.
TEST(AutoTuning, CopyWithAFailedReadCopiesNothingAndWritesNothing)
{
    // The failing source differs per case; slow PI is checked only when a slow source fails, so
    // that source is among those read. Damping and ramp are always checked, so their sources are
    // read too.
    const QStringList allBoxes{"REGUL_KP", "REGUL_TI", "REGUL_TD", "NOM_RAMP_S2", "NOM_RAMP_T", "REGUL_D_PT1"};
    struct Case {
        std::uint32_t failing;
        bool slow;
    } cases[] = {
        {tune::kFastKp, false},         {tune::kFastTi, false},       {tune::kFastTd, false}, {tune::kRampSpeed, false},
        {tune::kProximityWidth, false}, {tune::kDPartDamping, false}, {tune::kSlowKp, true},  {tune::kSlowTi, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "failing " << c.failing << " slow " << c.slow);
        TuningRig rig;
        // All sources on instance 1, the channel the rig selects by default, read 2.5, so only the
        // injected failure can stop the copy.
        for (std::uint32_t id = 51014; id <= 51024; ++id)
            rig.device.setFloat(id, 1, 2.5f);
        for (const QString& f : allBoxes)
            rig.window["textBox_PAR_TEMP1_" + f].setText("old");
        rig.window["checkBox_AutoTune_UseSlowPI"].setChecked(c.slow);
        rig.window["checkBox_AutoTune_UseDPartDamping"].setChecked(true);
        rig.window["checkBox_AutoTune_UseRamp"].setChecked(true);
        // The first cycle carries no copy flag, so the failure applies only to the copy cycle.
        rig.tuning->AutoTune_Run();  // a sound cycle first
        rig.device.failingIds = {c.failing};
        rig.flags.button_ATune_CopyValues = true;
        rig.tuning->AutoTune_Run();

        for (const QString& f : allBoxes)
            EXPECT_EQ(rig.window["textBox_PAR_TEMP1_" + f].text(), "old") << f.toStdString();
        EXPECT_EQ(rig.writeConfigs, 0);
        EXPECT_FALSE(rig.flags.button_ATune_CopyValues);
        // Exactly one message, with the error icon, reports the refusal.
        ASSERT_EQ(rig.boxes.shown.size(), 1u);
        EXPECT_EQ(rig.boxes.shown[0].icon, ui::Icon::Error);
        EXPECT_TRUE(rig.boxes.shown[0].text.contains("Nothing was copied"));
    }
}

// These states come from buildMainWindow alone, before any cycle runs.
TEST(AutoTuning, InitialCheckBoxStates)
{
    TuningRig rig;
    EXPECT_FALSE(rig.window["checkBox_AutoTune_UseSlowPI"].checked());
    EXPECT_TRUE(rig.window["checkBox_AutoTune_UseDPartDamping"].checked());
    EXPECT_TRUE(rig.window["checkBox_AutoTune_UseRamp"].checked());
    EXPECT_FALSE(rig.window["listBox_AutoTune_Help"].enabled());
    EXPECT_FALSE(rig.window["groupBox_AutoTune_RawValues"].enabled());
    EXPECT_EQ(rig.window["listBox_AutoTune_Help"].geometry().w, 487);
    EXPECT_EQ(rig.window["listBox_AutoTune_Help"].geometry().h, 459);
}

}  // namespace
}  // namespace kelvix::maintenance
