#pragma once
// The save dialog the real-time log and the monitor data export share ("*.csv").

#include "ui/model/WindowModel.h"

#include <optional>

namespace kelvix::monitor {

// The chosen path, or nothing when the user cancelled.
inline std::optional<QString> askCsvSavePath(ui::WindowModel& window, const QString& defaultName)
{
    ui::FileDialogRequest request;
    request.save = true;
    request.dialogName = QStringLiteral("saveFileDialog_CSV");
    request.filter = QStringLiteral("config file (*.csv)|*.csv");
    request.defaultName = defaultName;
    request.defaultExtension = QStringLiteral("csv");
    return window.fileDialog(request);
}

}  // namespace kelvix::monitor
