#pragma once
// The program's spine on the engine thread: start-up, the main cycle and its order, the
// consumers of the configuration and generic-tool action flags, click dispatch, the login,
// the window title and the orderly shutdown. Every element it uses is bound at construction,
// and handlers are registered against bound elements: a misspelt name throws there.

#include "app/CommandLine.h"
#include "app/CycleSteps.h"
#include "app/TimerResolution.h"
#include "link/LinkState.h"
#include "maintenance/ActionFlags.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#include <QString>

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

namespace kelvix::app {

inline constexpr double kSoftwareVersion = 5.01;
inline constexpr int kKeyEnter = 13;

class MainCycle {
public:
    // The window must hold the main window's elements (buildMainWindow). `timer_com` is the
    // cycle's timer; the composition owns it, so that the components that set its interval are
    // built before the cycle and its roles.
    MainCycle(ui::WindowModel& window, link::LinkState& link, maintenance::ActionFlags& flags,
              ui::PeriodicTimer& timer_com, ConnectionRole& connection, GenericToolRole& genericTool,
              CycleProcedures procedures, TimerPlatform& timerPlatform, QString accessCode);
    // The cycle's timer outlives the cycle: its tick is taken back.
    ~MainCycle();
    MainCycle(const MainCycle&) = delete;
    MainCycle& operator=(const MainCycle&) = delete;

    // The window's load event: the start-up sequence. `args` starts with the program path.
    void load(const QStringList& args);
    // The window's closing event.
    void closing();

    // One main cycle (the tick of timer_com).
    void CommunicationManagement();
    void ServiceEvents();
    void ControlEvents();

    // The title from the program name, the version, the interface with the applied host, and
    // the device address of the link.
    void ChangeSoftwareTitle(const QString& host);

    // User input, posted from the view (or a test) to the engine thread. The view names the
    // element; input naming no element is ignored.
    void click(const QString& element);
    void keyDown(const QString& element, int keyCode);
    void textEdited(const QString& element, const QString& text);
    void checkedChanged(const QString& element, bool checked);
    void selectionChanged(const QString& element, int index);
    // Handlers are bound to the element; by name, the element must exist (else std::logic_error).
    void registerClick(ui::Element& element, std::function<void()> handler);
    void registerClick(const QString& element, std::function<void()> handler);
    // Runs after the user changed the text, check state or selection of the element.
    void registerChange(ui::Element& element, std::function<void()> handler);
    void registerChange(const QString& element, std::function<void()> handler);

    ui::PeriodicTimer& timer_com() { return timer_com_; }
    ui::PeriodicTimer& timer_ChartRun() { return timer_ChartRun_; }
    ui::PeriodicTimer& timer_SaveMoniData() { return timer_SaveMoniData_; }

    const CycleProcedures& procedures() const { return procedures_; }
    const ProgramOptions& options() const { return options_; }
    bool loginLevelZO() const { return LoginLevelZO; }
    std::uint32_t timerResolution() const { return timerResolution_; }
    const QString& programTitle() const { return programTitle_; }

    // Members other components read and write.
    QString AutoADC_Cal_Status;

private:
    void registerFlagButtons();
    // Each button whose request waits for the cycle says so while its flag is set, and shows
    // its own caption again once the cycle has taken the flag.
    void showPendingActions();
    void button_login_Click();
    void walk(params::WalkMode mode);
    void changed(const ui::Element& element);

    ui::WindowModel& window_;
    link::LinkState& link_;
    maintenance::ActionFlags& flags_;
    ui::PeriodicTimer& timer_com_;
    ConnectionRole& connection_;
    GenericToolRole& genericTool_;
    const CycleProcedures procedures_;
    TimerPlatform& timerPlatform_;
    const QString accessCode_;

    // The elements the start-up, the cycle, the title and the login use.
    ui::Element& form_;
    ui::Element& tabs_;
    ui::Element& interface_;
    ui::Element& thermalModelSpeed_;
    ui::Element& tuningInstance_;
    ui::Element& fastChartPoints_;
    ui::Element& readConfig_;
    ui::Element& writeConfig_;
    ui::Element& sendDumpString_;
    ui::Element& loginBox_;
    ui::Element& loginButton_;
    std::array<ui::Element*, 3> debugGroups_;

    ui::PeriodicTimer timer_ChartRun_{500};
    ui::PeriodicTimer timer_SaveMoniData_{500};

    ProgramOptions options_;
    QString programTitle_;
    std::uint32_t timerResolution_ = kNoTimerResolution;
    bool autoRestartTimer_ = true;
    bool LoginLevelZO = false;
    bool inCycle_ = false;

    struct PendingLook {
        bool maintenance::ActionFlags::*flag;
        ui::Element* button;
        QString caption;  // the button's own text
        QString pending;  // shown instead while the flag waits
    };
    std::vector<PendingLook> pendingLooks_;

    std::unordered_map<const ui::Element*, std::function<void()>> clickHandlers_;
    std::unordered_map<const ui::Element*, std::function<void()>> changeHandlers_;
};

}  // namespace kelvix::app
