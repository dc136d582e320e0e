#pragma once
// Modal dialogs the logic asks for. The logic blocks until the answer is there; who
// answers (the Qt view, the headless runner, a test script) is behind DialogHost.

#include <QString>

#include <optional>

namespace kelvix::ui {

enum class Buttons : std::uint8_t { OK, YesNo };
enum class Icon : std::uint8_t { None, Error, Warning, Information };
enum class DialogResult : std::uint8_t { OK, Yes, No, Cancel };

struct MessageBoxRequest {
    QString text;
    QString caption = QStringLiteral("Kelvix");
    Buttons buttons = Buttons::OK;
    Icon icon = Icon::Information;
};

struct FileDialogRequest {
    bool save = false;
    QString dialogName;   // e.g. "saveFileDialog_Ini"
    QString filter;       // "description|pattern", e.g. "config file (*.ini)|*.ini"
    QString defaultName;  // default file name
    QString defaultExtension;
    QString initialDirectory;
};

class DialogHost {
public:
    virtual ~DialogHost() = default;
    virtual DialogResult messageBox(const MessageBoxRequest& request) = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> fileDialog(const FileDialogRequest& request) = 0;
};

}  // namespace kelvix::ui
