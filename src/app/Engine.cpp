#include "app/Engine.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <future>
#include <memory>

namespace kelvix::app {

Engine::Engine() : context_(new QObject)
{
    thread_.setObjectName(QStringLiteral("engine"));
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
}

Engine::~Engine()
{
    stop();
}

void Engine::start()
{
    thread_.start();
}

void Engine::stop()
{
    if (!thread_.isRunning())
        return;
    thread_.requestInterruption();  // ends a dialog wait that is still open
    thread_.quit();
    thread_.wait();
}

void Engine::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

void Engine::runBlocking(std::function<void()> work)
{
    if (onEngineThread()) {
        work();
        return;
    }
    // Waits on a promise rather than through a blocking queued call: the same wait, but one that
    // ThreadSanitizer sees, so what the work wrote is known to be visible to the caller after it.
    // The closure owns the promise: if the engine drops the closure unrun (it stopped), the
    // promise is abandoned and the wait ends as well.
    // The caller keeps only the future, so the closure holds the last reference to the promise.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    post([&work, done = std::move(done)] {
        work();
        done->set_value();
    });
    finished.wait();
}

bool Engine::onEngineThread() const
{
    return QThread::currentThread() == &thread_;
}

RemoteDialogHost::RemoteDialogHost(Engine& engine, AskMessage askMessage, AskFile askFile)
    : engine_(engine), askMessage_(std::move(askMessage)), askFile_(std::move(askFile))
{
}

namespace {

// Waits in a nested event loop of the calling (engine) thread until the reply arrives.
// Timers and posted work of the engine keep running meanwhile.
template <typename Result, typename Ask, typename Request>
Result waitForReply(Engine& engine, const Ask& ask, const Request& request, Result fallback)
{
    if (!ask)
        return fallback;
    struct Wait {
        QEventLoop loop;
        Result result;
        bool done = false;
    };
    auto wait = std::make_shared<Wait>();
    wait->result = fallback;
    std::weak_ptr<Wait> weak = wait;
    ask(request, [&engine, weak](Result r) {
        engine.post([weak, r] {
            if (auto w = weak.lock()) {
                w->result = r;
                w->done = true;
                w->loop.quit();
            }
        });
    });
    while (!wait->done && !QThread::currentThread()->isInterruptionRequested())
        wait->loop.exec();
    return wait->result;
}

}  // namespace

ui::DialogResult RemoteDialogHost::messageBox(const ui::MessageBoxRequest& request)
{
    const auto fallback = request.buttons == ui::Buttons::YesNo ? ui::DialogResult::No : ui::DialogResult::OK;
    return waitForReply<ui::DialogResult>(engine_, askMessage_, request, fallback);
}

std::optional<QString> RemoteDialogHost::fileDialog(const ui::FileDialogRequest& request)
{
    return waitForReply<std::optional<QString>>(engine_, askFile_, request, std::nullopt);
}

}  // namespace kelvix::app
