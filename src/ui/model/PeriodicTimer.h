#pragma once
// A periodic timer of the engine thread: interval in ms, enable and disable, a tick handler.
// Created on the thread whose event loop runs its ticks.

#include <QObject>
#include <QTimer>

#include <functional>

namespace kelvix::ui {

class PeriodicTimer {
public:
    explicit PeriodicTimer(int intervalMs = 100);

    int interval() const { return timer_.interval(); }
    void setInterval(int ms) { timer_.setInterval(ms < 0 ? 0 : ms); }
    bool enabled() const { return timer_.isActive(); }
    void enable() { timer_.start(); }
    void disable() { timer_.stop(); }
    void setEnabled(bool on) { on ? enable() : disable(); }
    void onTick(std::function<void()> handler);

private:
    QTimer timer_;
    std::function<void()> handler_;
};

}  // namespace kelvix::ui
