#pragma once
// The real-time log file: one CSV row per completed sample point, "Connection Lost!" rows
// while the link is down. Rows are written through to the file at the end of every cycle
// (flush), so a program that is closed or killed loses no row it has counted.

#include "monitor/SampleCache.h"
#include "params/NumberFormat.h"

#include <QFile>
#include <QLocale>
#include <QString>

namespace kelvix::monitor {

class RealTimeLog {
public:
    static const QString kHeader;
    static const QString kFormula;

    explicit RealTimeLog(QLocale locale);
    ~RealTimeLog();

    // Creates (or overwrites) the file and writes the header; false when it cannot be created.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return file_.isOpen(); }

    // One data row of a complete point / one connection-lost row at `nowMs`.
    void writePoint(const CachePoint& point);
    void writeConnectionLost(qint64 nowMs);
    // Hands the rows written so far to the system.
    void flush();

    bool formulaPending = false;
    int rowsLogged = 0;

    // The texts of one row (without the line end), for tests.
    QString pointRow(const CachePoint& point) const;
    QString connectionLostRow(qint64 nowMs) const;

private:
    QString formulaField() const { return formulaPending ? kFormula : QString(); }
    void writeLine(const QString& line);

    params::NumberFormat format_;  // values in the general format, regional decimal separator
    QFile file_;
};

// "yyyy-MM-dd HH:mm:ss;fff" of a time in ms since the epoch, local time.
QString logTimeText(qint64 ms);

}  // namespace kelvix::monitor
