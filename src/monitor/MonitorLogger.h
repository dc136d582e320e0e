#pragma once
// The monitor data logger: on its 500 ms timer it takes a row of every read-only monitor
// value (through the binding walk's logging mode) once per interval of whole seconds, counted
// in changes of the clock's second; the table is exported on demand as a ";"-separated file.

#include "monitor/MonitorTable.h"
#include "ui/model/WindowModel.h"

#include <QDateTime>
#include <QLocale>

#include <functional>

namespace kelvix::monitor {

class MonitorLogger {
public:
    using WalkFn = std::function<void()>;  // runs the logging walk (mode 7)
    using ClockFn = std::function<QDateTime()>;

    MonitorLogger(ui::WindowModel& window, WalkFn loggingWalk, QLocale locale = QLocale::system(), ClockFn now = {});

    // The tick of timer_SaveMoniData.
    void CSV_SaveMonitorData_Run();
    // One value of the row being taken (called by the walk).
    void CSV_SaveMonitorValueToMonitorTable(const QString& ColumnName, const QString& value);

    // The buttons of the group.
    void CSV_ChangeLogInterval();
    void ExportCSV();
    void CSV_ClearData();

    // Writes the table; false when the file cannot be created or written, an existing file
    // then being left as it was.
    static bool CSV_DataTableToCSVFile(const MonitorTable& dt, const QString& Path, bool ExportAll);

    // Local time as "yyyy-MM-dd HH:mm:ss".
    static QString ReturnActualTime(const QDateTime& now);

    const MonitorTable& table() const { return table_; }

private:
    ui::WindowModel& window_;
    WalkFn walk_;
    QLocale locale_;
    ClockFn now_;
    MonitorTable table_;
    int LastSecond = -1;
    int LogInterval = 0;

    ui::Element& interval_;
    ui::Element& newInterval_;
    ui::Element& entries_;
    ui::Element& exportAll_;
};

}  // namespace kelvix::monitor
