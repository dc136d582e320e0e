#pragma once
// Runs the program without a window: the same engine and logic, with every status-line
// change, message box (answered at once) and debug-trace line printed to a stream with a
// time stamp, one per line.

#include "ui/model/WindowModel.h"

#include <QStringList>

#include <cstdio>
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

// The whole headless program: returns the exit code once SIGINT or SIGTERM arrived.
int runHeadless(int argc, char** argv);

}  // namespace kelvix::app
