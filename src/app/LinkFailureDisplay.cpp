/*
 * Shows a lost link in the window: the temperature bars are reset every time, and for any loss
 * other than an expected reset, the status text and red indicator are set and the connection timer
 * is slowed to the retry wait.
 */
#include "app/LinkFailureDisplay.h"

namespace kelvix::app {

LinkFailureDisplay::LinkFailureDisplay(ui::WindowModel& window, ui::PeriodicTimer& timer_com,
                                       std::function<void(const QString&)> debugTrace)
    : timer_com_(timer_com),
      debugTrace_(std::move(debugTrace)),
      status_(window["label_status"]),
      indicator_(window["panel_connect"]),
      objectTemp1_(window["label_Bar_ObjectTemp1"]),
      objectTemp2_(window["label_Bar_ObjectTemp2"])
{
}

void LinkFailureDisplay::ResetGraphicalElementsUponComError()
{
    objectTemp1_.setBackColor(ui::colors::Control);
    objectTemp2_.setBackColor(ui::colors::Control);
}

// For an expected reset only the bars change, so the indicator, the status and the timer's
// interval stay as they were.
void LinkFailureDisplay::linkLost(link::LinkLoss loss)
{
    ResetGraphicalElementsUponComError();
    if (loss == link::LinkLoss::ResetExpected)
        return;
    status_.setText(communicationErrorText());
    indicator_.setBackColor(ui::colors::Red);
    // Without a retry-wait source set, the interval is 2000 ms.
    timer_com_.setInterval(retryWaitMs_ ? retryWaitMs_() : 2000);
}

void LinkFailureDisplay::trace(const QString& line)
{
    if (debugTrace_)
        debugTrace_(line);
}

}  // namespace kelvix::app
