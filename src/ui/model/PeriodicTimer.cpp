/*
 * Wraps a precise QTimer whose timeout calls the handler set by onTick; while no handler is set,
 * ticks do nothing.
 */
#include "ui/model/PeriodicTimer.h"

namespace kelvix::ui {

PeriodicTimer::PeriodicTimer(int intervalMs)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (handler_)
            handler_();
    });
}

void PeriodicTimer::onTick(std::function<void()> handler)
{
    handler_ = std::move(handler);
}

}  // namespace kelvix::ui
