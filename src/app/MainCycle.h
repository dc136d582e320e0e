#pragma once
// The program's spine on the engine thread: start-up, the main cycle and its order, the
// consumers of the configuration and generic-tool action flags, click dispatch, the login,
// the window title and the orderly shutdown.

#include "app/ActionFlags.h"
#include "app/CommandLine.h"
#include "app/CycleSteps.h"
#include "app/TimerResolution.h"
#include "link/LinkState.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#include <QString>

#include <functional>
#include <unordered_map>

namespace kelvix::app {

inline constexpr double kSoftwareVersion = 5.01;
inline constexpr int kKeyEnter = 13;

class MainCycle {
public:
    MainCycle(ui::WindowModel& window, link::LinkState& link, ActionFlags& flags, CycleSteps& steps,
              TimerPlatform& timerPlatform, QString accessCode);

    // The window's load event: the start-up sequence. `args` starts with the program path.
    void load(const QStringList& args);
    // The window's closing event.
    void closing();

    // One main cycle (the tick of timer_com).
    void CommunicationManagement();
    void ServiceEvents();
    void ControlEvents();

    void ChangeSoftwareTitle();

    // User input, posted from the view (or a test) to the engine thread.
    void click(const QString& element);
    void keyDown(const QString& element, int keyCode);
    void textEdited(const QString& element, const QString& text);
    void checkedChanged(const QString& element, bool checked);
    void selectionChanged(const QString& element, int index);
    void registerClick(const QString& element, std::function<void()> handler);
    // Runs after the user changed the text, check state or selection of the element.
    void registerChange(const QString& element, std::function<void()> handler);

    ui::PeriodicTimer& timer_com() { return timer_com_; }
    ui::PeriodicTimer& timer_ChartRun() { return timer_ChartRun_; }
    ui::PeriodicTimer& timer_SaveMoniData() { return timer_SaveMoniData_; }

    const ProgramOptions& options() const { return options_; }
    bool loginLevelZO() const { return LoginLevelZO; }
    std::uint32_t timerResolution() const { return timerResolution_; }
    const QString& programTitle() const { return programTitle_; }

    // Members other components read and write.
    QString AutoADC_Cal_Status;

private:
    void registerFlagButtons();
    void button_login_Click();

    ui::WindowModel& window_;
    link::LinkState& link_;
    ActionFlags& flags_;
    CycleSteps& steps_;
    TimerPlatform& timerPlatform_;
    const QString accessCode_;

    ui::PeriodicTimer timer_com_{500};
    ui::PeriodicTimer timer_ChartRun_{500};
    ui::PeriodicTimer timer_SaveMoniData_{500};

    ProgramOptions options_;
    QString programTitle_;
    std::uint32_t timerResolution_ = kNoTimerResolution;
    bool autoRestartTimer_ = true;
    bool LoginLevelZO = false;
    bool inCycle_ = false;

    std::unordered_map<QString, std::function<void()>> clickHandlers_;
    std::unordered_map<QString, std::function<void()>> changeHandlers_;

    void changed(const QString& element);
};

}  // namespace kelvix::app
