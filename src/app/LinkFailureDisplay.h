#pragma once
// What the user sees of the link's own reports: a lost link turns the connection indicator
// red and says so in the status line (unless a reset made the silence expected), the
// object-temperature bars lose their colour, and the next connection step waits the retry
// time. Trace lines go to the debug trace.

#include "link/Link.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#include <functional>

namespace kelvix::app {

class LinkFailureDisplay final : public link::LinkObserver {
public:
    LinkFailureDisplay(ui::WindowModel& window, ui::PeriodicTimer& timer_com,
                       std::function<void(const QString&)> debugTrace);

    // The link's retry wait is read when a loss is shown (set once the link exists).
    void setRetryWait(std::function<int()> retryWaitMs) { retryWaitMs_ = std::move(retryWaitMs); }

    void linkLost(link::LinkLoss loss) override;
    void trace(const QString& line) override;

    // Returns the object-temperature bars to the control background.
    void ResetGraphicalElementsUponComError();

    static QString communicationErrorText() { return QStringLiteral("Communication error with Device"); }

private:
    ui::PeriodicTimer& timer_com_;
    std::function<void(const QString&)> debugTrace_;
    std::function<int()> retryWaitMs_;
    ui::Element& status_;
    ui::Element& indicator_;
    ui::Element& objectTemp1_;
    ui::Element& objectTemp2_;
};

}  // namespace kelvix::app
