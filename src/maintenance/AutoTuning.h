#pragma once
// PID auto tuning: the device runs the tuning experiment on one channel; this mirrors its
// progress, status and recommendations each cycle, starts and cancels it, and copies the
// recommendations into the channel's controller fields on request.
//
//   each cycle:  channel ─> hint ─> progress (51021) ─> twelve values ─> status (51020)
//                  status 1|2|3 ──> 0|4|10 : run ended ─> raise "Read Config"
//                  Start flag  ─> VS 51002 = model, VS 51000 = 1
//                  Cancel flag ─> VS 51001 = 1
//                  Copy flag   ─> read sources afresh ─> text boxes ─> raise "Write Config"
//                                 (any read failed: nothing copied, no write, an error box)
//
// Device status values: 0 idle, 1 ramping, 2 preparing, 3 acquiring, 4 success, 10 error.

#include "maintenance/ActionFlags.h"
#include "params/NumberFormat.h"
#include "params/ParameterModel.h"
#include "params/ServiceValues.h"
#include "ui/model/WindowModel.h"

#include <array>
#include <functional>

namespace kelvix::maintenance {

namespace tune {
inline constexpr std::uint32_t kStart = 51000;
inline constexpr std::uint32_t kCancel = 51001;
inline constexpr std::uint32_t kThermalModel = 51002;
inline constexpr std::uint32_t kRaw2a = 51010;
inline constexpr std::uint32_t kRaw2d = 51011;
inline constexpr std::uint32_t kRawKu = 51012;
inline constexpr std::uint32_t kRawTu = 51013;
inline constexpr std::uint32_t kFastKp = 51014;
inline constexpr std::uint32_t kFastTi = 51015;
inline constexpr std::uint32_t kFastTd = 51016;
inline constexpr std::uint32_t kRampSpeed = 51017;
inline constexpr std::uint32_t kProximityWidth = 51018;
inline constexpr std::uint32_t kStatus = 51020;
inline constexpr std::uint32_t kProgress = 51021;
inline constexpr std::uint32_t kSlowKp = 51022;
inline constexpr std::uint32_t kSlowTi = 51023;
inline constexpr std::uint32_t kDPartDamping = 51024;
}  // namespace tune

// The status label's text for a device status; nothing for a status without a text.
std::optional<QString> autoTuneStatusText(std::int32_t status);
// The progress bar value for the device's percentage: truncated toward zero, clamped to 0..100.
int autoTuneProgress(float percent);

class AutoTuning {
public:
    struct Hooks {
        std::function<void()> readConfig;   // raise the "Read Config" action
        std::function<void()> writeConfig;  // the "Write Config" click (with its address check)
    };

    AutoTuning(ui::WindowModel& window, params::ParameterModel& parameters, params::ServiceValues& values,
               ActionFlags& flags, QLocale locale, Hooks hooks);

    void AutoTune_Run();

    // Reads of the cycle: a failed one has dropped the link and gives 0 (integer) or 1.0 (float).
    std::int32_t AutoTune_ReadInt(std::uint32_t id, std::uint32_t inst);
    float AutoTune_ReadFloat(std::uint32_t id, std::uint32_t inst);
    // True on failure.
    bool AutoTune_WriteInt(std::uint32_t id, std::uint32_t inst, std::int32_t value);

private:
    struct Shown {
        std::uint32_t id;
        ui::Element* label;
        int decimals;
        const char* suffix;
    };

    void showHint(int channel);
    void copyValues(int channel);

    ui::WindowModel& window_;
    params::ParameterModel& parameters_;
    params::ServiceValues& values_;
    ActionFlags& flags_;
    params::NumberFormat format_;
    Hooks hooks_;
    std::int32_t lastStatus_ = 0;

    ui::Element& instance_;
    ui::Element& model_;
    ui::Element& hint_;
    ui::Element& progress_;
    ui::Element& status_;
    ui::Element& useSlowPi_;
    ui::Element& useDamping_;
    ui::Element& useRamp_;
    std::array<Shown, 12> shown_;
    // The channel's controller rows on "Temperature Control" whose new values the copy stages.
    struct CopyTargets {
        int kp, ti, td, rampSpeed, proximityWidth, dPartDamping;
    };
    std::array<CopyTargets, 2> targets_{};
    std::array<int, 2> outputEnable_{};    // displayed "Output Enable" per channel
    std::array<int, 2> inputSelection_{};  // displayed "Output Stage Control Input Selection"
};

}  // namespace kelvix::maintenance
