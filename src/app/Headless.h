#pragma once
// Runs the program without a window: the same engine and logic, with every status-line
// change, message box (answered at once) and debug-trace line printed to a stream with a
// time stamp, one per line.

#include "ui/model/WindowModel.h"

#include <QStringList>

class QCoreApplication;
class QSocketNotifier;

#include <cstdio>
#include <memory>
#include <optional>

namespace kelvix::app {

// Prints what a user would see in the window; dialogs are answered at once
// (OK, No for questions, Cancel for file dialogs).
class HeadlessConsole final : public ui::DialogHost {
public:
    explicit HeadlessConsole(std::FILE* out);
    void attach(ui::WindowModel& window);

    ui::DialogResult messageBox(const ui::MessageBoxRequest& request) override;
    std::optional<QString> fileDialog(const ui::FileDialogRequest& request) override;

private:
    void print(const QString& kind, const QString& text);
    std::FILE* out_;
};

// Removes every "OPTION VALUE" pair from `args` and returns the last value (nothing when the
// option is absent; an option at the end without a value is removed and ignored).
std::optional<QString> takeOptionValue(QStringList& args, const QString& option);

// How long the shut-down sequence may take after a stop signal, and the exit code of a program
// that had to end without finishing it (the engine was stuck, or a second signal came).
inline constexpr unsigned kStopGraceSeconds = 5;
inline constexpr int kStopDeadlineExitCode = 3;

// SIGINT, SIGTERM and SIGHUP each write one byte to `notifyFd` (the program's cue to shut down).
// The first of them also arms a deadline: a process still running `graceSeconds` later, or one
// that receives a second stop signal, ends at once with kStopDeadlineExitCode, whatever its
// threads are doing. The signals are blocked in the calling thread and taken by a thread of
// their own, so this must run before the program starts any other thread: those inherit the
// block. False when the signals cannot be set up.
bool installStopSignals(int notifyFd, unsigned graceSeconds);

// Installs the stop signals (kStopGraceSeconds) on a pipe of the program's own; the first thing
// main does, before Qt starts threads. False when that fails.
bool prepareStopSignals();

// A notifier that quits `app`'s event loops on the cue of the stop signals (also on one that came
// before the application existed); the program's shut-down then runs after its event loop.
// Nothing when prepareStopSignals() did not succeed.
std::unique_ptr<QSocketNotifier> quitOnStopSignals(QCoreApplication& app);

// The whole headless program: returns the exit code once SIGINT, SIGTERM or SIGHUP arrived.
int runHeadless(int argc, char** argv);

}  // namespace kelvix::app
