/*
 * Drives the auto-tuning panel of one TEC channel from the main cycle. Each AutoTune_Run call
 * reads the progress, the twelve shown results and the status from the device, shows them, and
 * then acts on the Start, Stop and Copy flags raised by buttons or remote commands. The status
 * seen on the previous call is kept, so the end of a run can trigger a fresh read of the
 * configuration. Copying stages the chosen results into the same channel's parameter rows and then
 * calls the write hook.
 */
#include "maintenance/AutoTuning.h"

#include "maintenance/ElementNames.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace kelvix::maintenance {

namespace {

bool running(std::int32_t status)
{
    // Statuses 1 to 3 are the phases of a run (ramping, preparing, acquiring), matching the texts
    // of autoTuneStatusText.
    return status == 1 || status == 2 || status == 3;
}

bool ended(std::int32_t status)
{
    // Statuses 0, 4 and 10 are idle, success and error; any other value counts as neither running
    // nor ended.
    return status == 0 || status == 4 || status == 10;
}

}  // namespace

std::optional<QString> autoTuneStatusText(std::int32_t status)
{
    switch (status) {
    case 0: return QStringLiteral("Idle. Press Start to Tune!");
    case 1: return QStringLiteral("Ramping to Target Temperature...");
    case 2: return QStringLiteral("Preparing for Acquisition...");
    case 3: return QStringLiteral("Acquiring Data...");
    case 4: return QStringLiteral("Success. Tuning Complete!");
    case 10: return QStringLiteral("Error. Check Error Number!");
    // An unknown status gives no text, so the status label keeps what it showed before.
    default: return std::nullopt;
    }
}

int autoTuneProgress(float percent)
{
    if (std::isnan(percent))
        return 0;
    // NaN is handled before this line, because clamp would pass it through. Out-of-range values
    // are then clamped and the fraction dropped: 57.9 gives 57, 120 gives 100, and -3 gives 0.
    const float t = std::trunc(std::clamp(percent, 0.0f, 100.0f));
    return static_cast<int>(t);
}

AutoTuning::AutoTuning(ui::WindowModel& window, params::ParameterModel& parameters, params::ServiceValues& values,
                       ActionFlags& flags, QLocale locale, Hooks hooks)
    : window_(window),
      parameters_(parameters),
      values_(values),
      flags_(flags),
      format_(std::move(locale)),
      hooks_(std::move(hooks)),
      instance_(window["comboBox_AutoTune_TEC_Instance"]),
      model_(window["comboBox_AutoTune_ThermalModelSpeed"]),
      hint_(window["label_ATune_Hint"]),
      progress_(window["progressBar_AutoTune"]),
      status_(window["label_AutoTune_Status"]),
      useSlowPi_(window["checkBox_AutoTune_UseSlowPI"]),
      useDamping_(window["checkBox_AutoTune_UseDPartDamping"]),
      useRamp_(window["checkBox_AutoTune_UseRamp"]),
      shown_{{
          {tune::kRaw2a, &window["label_AutoTune_2a"], 3, " °C"},
          {tune::kRaw2d, &window["label_AutoTune_2d"], 1, " %"},
          {tune::kRawKu, &window["label_AutoTune_Ku"], 1, " %/°C"},
          {tune::kRawTu, &window["label_AutoTune_Tu"], 1, " s"},
          {tune::kFastKp, &window["label_AutoTune_Kp"], 3, " %/°C"},
          {tune::kFastTi, &window["label_AutoTune_Ti"], 3, " s"},
          {tune::kFastTd, &window["label_AutoTune_Td"], 3, " s"},
          {tune::kSlowKp, &window["label_AutoTune_SlowKp"], 3, " %/°C"},
          {tune::kSlowTi, &window["label_AutoTune_SlowTi"], 1, " s"},
          {tune::kRampSpeed, &window["label_AutoTune_RampMaxSpeed"], 3, " °C/s"},
          {tune::kProximityWidth, &window["label_AutoTune_RampProxWidth"], 1, " °C"},
          {tune::kDPartDamping, &window["label_AutoTuning_DPartDampingValue"], 3, ""},
      }}
{
    // The parameter row numbers are looked up once by element name. Channel 1 goes to index 0 and
    // channel 2 to index 1, as in every later lookup through channel - 1.
    for (int ch = 1; ch <= 2; ++ch) {
        outputEnable_[static_cast<std::size_t>(ch - 1)] = rowOfElement(numberedName("label_PAR_TEC_EN%1", ch));
        inputSelection_[static_cast<std::size_t>(ch - 1)] = rowOfElement(numberedName("label_PAR_TEC%1_MODE", ch));
    }
    for (int ch = 1; ch <= 2; ++ch) {
        CopyTargets& t = targets_[static_cast<std::size_t>(ch - 1)];
        t.kp = rowOfElement(numberedName("textBox_PAR_TEMP%1_REGUL_KP", ch));
        t.ti = rowOfElement(numberedName("textBox_PAR_TEMP%1_REGUL_TI", ch));
        t.td = rowOfElement(numberedName("textBox_PAR_TEMP%1_REGUL_TD", ch));
        t.rampSpeed = rowOfElement(numberedName("textBox_PAR_TEMP%1_NOM_RAMP_S2", ch));
        t.proximityWidth = rowOfElement(numberedName("textBox_PAR_TEMP%1_NOM_RAMP_T", ch));
        t.dPartDamping = rowOfElement(numberedName("textBox_PAR_TEMP%1_REGUL_D_PT1", ch));
    }
}

std::int32_t AutoTuning::AutoTune_ReadInt(std::uint32_t id, std::uint32_t inst)
{
    // A value that cannot be read is taken as 0, which autoTuneStatusText shows as idle.
    return values_.readValue(id, inst).value_or(0);
}

float AutoTuning::AutoTune_ReadFloat(std::uint32_t id, std::uint32_t inst)
{
    const std::optional<std::int32_t> raw = values_.readValue(id, inst);
    // The device sends the float's bit pattern as a 32-bit integer, so the value is reinterpreted,
    // not converted.
    return raw ? std::bit_cast<float>(*raw) : 1.0f;
}

bool AutoTuning::AutoTune_WriteInt(std::uint32_t id, std::uint32_t inst, std::int32_t value)
{
    return values_.writeValue(id, inst, value) == params::CommandResult::Failed;
}

void AutoTuning::AutoTune_Run()
{
    // Entry 1 of the drop-down selects channel 2; any other index, including no selection, selects
    // channel 1.
    const int channel = instance_.selectedIndex() == 1 ? 2 : 1;
    const auto inst = static_cast<std::uint32_t>(channel);
    showHint(channel);

    progress_.setValue(autoTuneProgress(AutoTune_ReadFloat(tune::kProgress, inst)));
    for (const Shown& s : shown_) {
        const float v = AutoTune_ReadFloat(s.id, inst);
        // Each result is shown with its own number of decimals and its unit; for example 2a with 3
        // decimals and " °C".
        s.label->setText(format_.decimals(v, s.decimals, params::Width::Single) + QString::fromUtf8(s.suffix));
    }

    const std::int32_t status = AutoTune_ReadInt(tune::kStatus, inst);
    if (const std::optional<QString> text = autoTuneStatusText(status))
        status_.setText(*text);
    // Fires only on the call where the status moves from a running phase to an ended one, because
    // lastStatus_ is updated just after. A run that is only ever seen in its ended state does not
    // trigger it.
    if (running(lastStatus_) && ended(status) && hooks_.readConfig)
        hooks_.readConfig();  // show the configuration the device holds after the run
    lastStatus_ = status;

    // Each flag is cleared as it is taken, so a press handled in this cycle is not acted on again.
    if (ActionFlags::take(flags_.button_ATune_Start)) {
        // A failed write has dropped the link; the next one then fails without a transfer.
        static_cast<void>(AutoTune_WriteInt(tune::kThermalModel, inst, std::max(0, model_.selectedIndex())));
        static_cast<void>(AutoTune_WriteInt(tune::kStart, inst, 1));
    }
    if (ActionFlags::take(flags_.button_ATune_Stop))
        static_cast<void>(AutoTune_WriteInt(tune::kCancel, inst, 1));
    if (ActionFlags::take(flags_.button_ATune_CopyValues))
        copyValues(channel);
}

void AutoTuning::showHint(int channel)
{
    const auto k = static_cast<std::size_t>(channel - 1);
    // The device's settings as last read (entry texts of the two drop-down rows); the second
    // hint replaces the first. The label is set once per cycle, so an unchanged hint causes no
    // change for the window to show.
    QString hint;
    // When neither condition holds, the hint is empty and the label is cleared.
    if (parameters_[outputEnable_[k]].device.text == QLatin1String("Static OFF"))
        hint = QStringLiteral("Please set 'Output Enable' to 'Static ON'");
    if (parameters_[inputSelection_[k]].device.text != QLatin1String("Temperature Controller"))
        hint = QStringLiteral("Please set 'Output Stage Control Input Selection' to 'Temperature Controller'");
    hint_.setText(hint);
}

void AutoTuning::copyValues(int channel)
{
    const auto inst = static_cast<std::uint32_t>(channel);
    const CopyTargets& t = targets_[static_cast<std::size_t>(channel - 1)];
    // Which source goes into which text box; no source: the text "0".
    std::vector<std::pair<int, std::optional<std::uint32_t>>> plan;
    if (useSlowPi_.checked())
        plan = {{t.kp, tune::kSlowKp}, {t.ti, tune::kSlowTi}, {t.td, std::nullopt}};
    else
        plan = {{t.kp, tune::kFastKp}, {t.ti, tune::kFastTi}, {t.td, tune::kFastTd}};
    // Ramp and damping values are added only when their boxes are checked. For example, slow PI
    // with ramp gives a plan of five entries.
    if (useRamp_.checked()) {
        plan.emplace_back(t.rampSpeed, tune::kRampSpeed);
        plan.emplace_back(t.proximityWidth, tune::kProximityWidth);
    }
    if (useDamping_.checked())
        plan.emplace_back(t.dPartDamping, tune::kDPartDamping);

    // Every source is read before anything is staged: a value that could not be read must not
    // reach the controller as a stand-in, so one failed read copies nothing and writes nothing.
    std::vector<QString> texts;
    for (const auto& [target, source] : plan) {
        if (!source) {
            texts.push_back(QStringLiteral("0"));
            continue;
        }
        const std::optional<std::int32_t> raw = values_.readValue(*source, inst);
        if (!raw) {
            window_.messageBox(QStringLiteral("The Auto Tuning results could not be read from the device "
                                              "(communication error). Nothing was copied and nothing was written "
                                              "to the TEC."),
                               QStringLiteral("Kelvix"), ui::Buttons::OK, ui::Icon::Error);
            return;
        }
        texts.push_back(format_.general(std::bit_cast<float>(*raw), params::Width::Single));
    }
    // plan and texts have the same length here, because every entry pushed one text. Staging keeps
    // the plan's order.
    for (std::size_t k = 0; k < plan.size(); ++k)
        parameters_.stage(plan[k].first, texts[k]);
    // The write is left to the hook; without one, the values stay staged.
    if (hooks_.writeConfig)
        hooks_.writeConfig();
}

}  // namespace kelvix::maintenance
