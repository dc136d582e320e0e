#pragma once
// The diagnostic trace on the Debug tab. Lines are written whether the tab is shown or not,
// as long as the check box "checkBox_EnableDebugOutput" is checked.

#include "ui/model/WindowModel.h"

namespace kelvix::app {

class DebugTrace {
public:
    explicit DebugTrace(ui::WindowModel& window);

    void DebugMsg(const QString& text);

private:
    ui::Element& enable_;
    ui::Element& output_;
};

}  // namespace kelvix::app
