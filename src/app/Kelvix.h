#pragma once
// The composition of the program's logic: every component, wired together, and the main
// cycle's entry points forwarded to their owners. Lives on the engine thread.

#include "app/ActionFlags.h"
#include "app/CycleSteps.h"
#include "app/DebugTrace.h"
#include "app/Form1.h"
#include "app/TimerResolution.h"
#include "link/ConnectionManager.h"
#include "link/LinkState.h"
#include "ui/model/WindowModel.h"

#include <memory>

namespace kelvix::app {

struct KelvixSettings {
    QString accessCode = QStringLiteral("tupsa");
};

class Kelvix final : public CycleSteps {
public:
    Kelvix(ui::WindowModel& window, KelvixSettings settings, std::unique_ptr<TimerPlatform> timerPlatform = nullptr);
    ~Kelvix() override;

    void load(const QStringList& args);
    void closing();

    Form1& form() { return form_; }
    link::LinkState& linkState() { return link_; }
    ActionFlags& flags() { return flags_; }
    DebugTrace& trace() { return trace_; }

    // Main-cycle entry points.
    void ChangeServiceCommunication() override;

private:
    ui::WindowModel& window_;
    std::unique_ptr<TimerPlatform> timerPlatform_;
    link::LinkState link_;
    ActionFlags flags_;
    DebugTrace trace_;
    Form1 form_;
    link::ConnectionManager connection_;
};

}  // namespace kelvix::app
