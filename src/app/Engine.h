#pragma once
// The engine thread: all program logic runs here, one closure at a time, in the order the
// closures are posted. The view posts user input; the engine never waits for the view
// except inside a modal dialog, where a nested event loop keeps its timers and posted
// input running.

#include "ui/model/Dialogs.h"

#include <QObject>
#include <QThread>

#include <functional>

namespace kelvix::app {

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void start();
    void stop();  // ends the event loop and joins the thread

    void post(std::function<void()> work);         // runs later on the engine thread
    void runBlocking(std::function<void()> work);  // runs on the engine thread and waits for it
    bool onEngineThread() const;
    QObject* context() const { return context_; }

private:
    QThread thread_;
    QObject* context_;
};

// Dialogs answered by someone on another thread (the window). `ask` is called on the engine
// thread with a reply function; the reply may be called from any thread and ends the wait.
class RemoteDialogHost final : public ui::DialogHost {
public:
    using MessageReply = std::function<void(ui::DialogResult)>;
    using FileReply = std::function<void(std::optional<QString>)>;
    using AskMessage = std::function<void(const ui::MessageBoxRequest&, MessageReply)>;
    using AskFile = std::function<void(const ui::FileDialogRequest&, FileReply)>;

    RemoteDialogHost(Engine& engine, AskMessage askMessage, AskFile askFile);

    ui::DialogResult messageBox(const ui::MessageBoxRequest& request) override;
    std::optional<QString> fileDialog(const ui::FileDialogRequest& request) override;

private:
    Engine& engine_;
    AskMessage askMessage_;
    AskFile askFile_;
};

}  // namespace kelvix::app
