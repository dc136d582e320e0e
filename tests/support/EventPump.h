#pragma once
// Runs the calling thread's event loop until a condition holds or the bound has passed; the
// bound is only a safety net, never an assertion about speed.

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kelvix::test {

template <typename Pred>
bool pumpUntil(Pred done, int boundMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace kelvix::test
