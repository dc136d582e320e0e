/*
 * Collects monitor values into a MonitorTable at a chosen interval and exports them. Each timer
 * tick compares the clock's second with the last one seen. Once the interval's count of new
 * seconds is reached, it opens a row, stamps the time and runs the walk, which calls
 * CSV_SaveMonitorValueToMonitorTable for each value. It then commits the row. The interval label
 * holds the active interval, and CSV_ChangeLogInterval sets it from the input field.
 */
#include "monitor/MonitorLogger.h"

#include "monitor/CsvSaveDialog.h"
#include "params/FileSave.h"

namespace kelvix::monitor {

namespace {

const QString kTimeColumn = QStringLiteral("Time");

}  // namespace

MonitorLogger::MonitorLogger(ui::WindowModel& window, WalkFn loggingWalk, QLocale locale, ClockFn now)
    : window_(window),
      walk_(std::move(loggingWalk)),
      locale_(std::move(locale)),
      now_(now ? std::move(now) : ClockFn([] { return QDateTime::currentDateTime(); })),
      interval_(window["label_MonitorLoggingInterval"]),
      newInterval_(window["textBox_MonitorLoggingInterval"]),
      entries_(window["label_Logger_AnzEntries"]),
      exportAll_(window["checkBox_ExportAllValuesToCSV"])
{
}

QString MonitorLogger::ReturnActualTime(const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void MonitorLogger::CSV_SaveMonitorData_Run()
{
    const QDateTime now = now_();
    // The first tick creates the Time column before any walk adds columns, so it stays column 0.
    if (LastSecond == -1)
        table_.addColumn(kTimeColumn);
    const int second = now.time().second();
    // Ticks within the same second do nothing, so only a change of second advances the count.
    if (second == LastSecond)
        return;
    LastSecond = second;
    ++LogInterval;
    const int interval = interval_.text().toInt();  // 0 when empty
    // With interval 3, the counter reads 1 and 2 on the first two new seconds and returns, then
    // reaches 3 and takes the row. An interval of 0 or 1 takes a row every new second.
    if (LogInterval < interval)
        return;
    LogInterval = 0;
    table_.beginRow();
    table_.setCell(table_.column(kTimeColumn), ReturnActualTime(now));
    if (walk_)
        walk_();
    table_.commitRow();
    entries_.setText(QString::number(table_.rowCount()));
}

void MonitorLogger::CSV_SaveMonitorValueToMonitorTable(const QString& ColumnName, const QString& value)
{
    bool ok = false;
    // Only the parse result is used: a text that is not a number in the locale is stored as an
    // empty cell.
    locale_.toDouble(value, &ok);
    // The first row creates columns in walk order; later rows find the same names and reuse their
    // indexes.
    const int column = table_.addColumn(ColumnName);
    table_.setCell(column, ok ? value : QString());
}

void MonitorLogger::CSV_ChangeLogInterval()
{
    bool ok = false;
    // A valid entry is applied and the field is cleared; an invalid entry stays in the field and
    // sets the interval to 1.
    int interval = locale_.toInt(newInterval_.text().trimmed(), &ok);
    if (ok)
        newInterval_.setText(QString());
    else
        interval = 1;
    // Zero or negative entries, such as -5, are raised to 1.
    if (interval < 1)
        interval = 1;
    interval_.setText(QString::number(interval));
}

void MonitorLogger::ExportCSV()
{
    const std::optional<QString> path = askCsvSavePath(window_, QStringLiteral("Monitor History"));
    if (!path)
        return;
    if (!CSV_DataTableToCSVFile(table_, *path, exportAll_.checked()))
        window_.messageBox(QStringLiteral("Target File is not writable!"), QStringLiteral("Data Export"),
                           ui::Buttons::OK, ui::Icon::Error);
}

void MonitorLogger::CSV_ClearData()
{
    // Only the rows go; the columns stay, so the next row keeps the same layout.
    table_.clearRows();
}

bool MonitorLogger::CSV_DataTableToCSVFile(const MonitorTable& dt, const QString& Path, bool ExportAll)
{
    // Written whole or not at all: an export that fails leaves an existing file as it was.
    params::FileSaver file(Path);
    if (!file.open())
        return false;
    const QStringList& names = dt.columns();
    const int last = dt.columnCount() - 1;
    // Columns named with a leading "_" are left out unless ExportAll is set.
    auto included = [&](int c) { return ExportAll || !names[c].startsWith(QLatin1Char('_')); };
    auto line = [&](const QStringList& cells) {
        QString out;
        for (int c = 0; c <= last; ++c) {
            if (!included(c))
                continue;
            out += cells[c];
            if (c != last)
                out += QLatin1Char(';');
        }
        out += QStringLiteral("\r\n");
        return out.toUtf8();
    };
    bool ok = file.write(line(names));
    for (int r = 0; r < dt.rowCount() && ok; ++r)
        ok = file.write(line(dt.row(r)));
    // Commit is reached only after the header and every row were written.
    return ok && file.commit();
}

}  // namespace kelvix::monitor
