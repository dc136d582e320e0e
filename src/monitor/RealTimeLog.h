#pragma once
// The real-time log file: one CSV row per completed sample point, "Connection Lost!" rows
// while the link is down, a "Samples Lost!" row where samples had to be skipped with the link
// up. Rows are written through to the file at the end of every cycle (flush), and a data row
// counts only once the flush that took it to the system succeeded, so the counter never
// shows a row that did not reach the file.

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

    // Creates (or overwrites) the file and writes the header; false when it cannot be created
    // or the header cannot be written (errorText() says why).
    bool open(const QString& path);
    void close();
    bool isOpen() const { return file_.isOpen(); }

    // One data row of a complete point / one connection-lost row at `nowMs` / one row that
    // marks skipped samples, at `timeMs` or the time of the last row if that is later.
    void writePoint(const CachePoint& point);
    void writeConnectionLost(qint64 nowMs);
    void writeSamplesLost(qint64 timeMs);
    // Hands the rows written so far to the system and counts the data rows among them; false
    // when a write or the hand-over failed (nothing of it is counted; errorText() says why).
    bool flush();
    QString errorText() const { return file_.errorString(); }

    bool formulaPending = false;
    int rowsLogged = 0;

    // The texts of one row (without the line end), for tests.
    QString pointRow(const CachePoint& point) const;
    QString connectionLostRow(qint64 nowMs) const;
    QString samplesLostRow(qint64 timeMs) const;

private:
    QString formulaField() const { return formulaPending ? kFormula : QString(); }
    void writeLine(const QString& line);

    params::NumberFormat format_;  // values in the general format, regional decimal separator
    QFile file_;
    int unflushedRows_ = 0;     // data rows written since the last flush
    bool writeFailed_ = false;  // a write since the last flush failed
    qint64 lastRowMs_ = 0;      // time of the last row written
};

// "yyyy-MM-dd HH:mm:ss;fff" of a time in ms since the epoch, local time.
QString logTimeText(qint64 ms);

}  // namespace kelvix::monitor
