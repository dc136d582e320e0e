/*
 * Writes CSV rows for sample points and link events to a file that open creates. Every row goes
 * through writeLine, which records any short write. flush hands the data to the system, and only
 * when that succeeds does it add the data rows written since the last flush to rowsLogged.
 * formulaPending puts the spreadsheet formula into the ms column of the next row of any kind, and
 * each write clears it.
 */
#include "monitor/RealTimeLog.h"

#include <QDateTime>

#include <algorithm>

namespace kelvix::monitor {

const QString RealTimeLog::kHeader = QStringLiteral(
    "DateTime; ms; Time; id; CH1 Object Temp; CH1 Current; CH1 CtrlV; CH2 Object Temp; CH2 Current; CH2 CtrlV;;"
    "Recommended format for Row C: TT.MM.JJ hh:mm:ss.000 or TT.MM.JJ hh:mm:ss,000");
// Adds column B's milliseconds, as a fraction of a day of 86,400,000 ms, to the date and time in
// column A of row 2.
const QString RealTimeLog::kFormula = QStringLiteral("=A2+B2/86400000");

QString logTimeText(qint64 ms)
{
    // The ";" splits the time and the milliseconds into columns A and B.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss;zzz"));
}

RealTimeLog::RealTimeLog(QLocale locale) : format_(std::move(locale)) {}

RealTimeLog::~RealTimeLog()
{
    close();
}

bool RealTimeLog::open(const QString& path)
{
    close();
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Resets the counters so nothing from an earlier file is counted in this one.
    unflushedRows_ = 0;
    writeFailed_ = false;
    lastRowMs_ = 0;
    writeLine(kHeader);
    // A header that does not reach the file closes it, and the caller gets false.
    if (!flush()) {
        close();
        return false;
    }
    return true;
}

void RealTimeLog::close()
{
    if (file_.isOpen()) {
        // Closing flushes first so the last rows reach the file.
        flush();
        file_.close();
    }
}

QString RealTimeLog::pointRow(const CachePoint& point) const
{
    QString row = QStringLiteral("%1;%2;%3").arg(logTimeText(point.timeMs), formulaField()).arg(point.id);
    for (float v : point.value) {
        row += QLatin1Char(';');
        // One field per signal value, in cache order.
        row += format_.general(static_cast<double>(v), params::Width::Single);
    }
    return row;
}

QString RealTimeLog::connectionLostRow(qint64 nowMs) const
{
    return QStringLiteral("%1;%2;Connection Lost!").arg(logTimeText(nowMs), formulaField());
}

QString RealTimeLog::samplesLostRow(qint64 timeMs) const
{
    return QStringLiteral("%1;%2;Samples Lost!").arg(logTimeText(timeMs), formulaField());
}

void RealTimeLog::writePoint(const CachePoint& point)
{
    writeLine(pointRow(point));
    lastRowMs_ = point.timeMs;
    // Only data rows count; the lost-data rows do not.
    ++unflushedRows_;
    formulaPending = false;
}

void RealTimeLog::writeConnectionLost(qint64 nowMs)
{
    writeLine(connectionLostRow(nowMs));
    lastRowMs_ = nowMs;
    formulaPending = false;
}

void RealTimeLog::writeSamplesLost(qint64 timeMs)
{
    // A samples-lost row never goes back before the last row's time. With the last row at 5000 and
    // timeMs 4000, it is stamped 5000.
    lastRowMs_ = std::max(timeMs, lastRowMs_);
    writeLine(samplesLostRow(lastRowMs_));
    formulaPending = false;
}

void RealTimeLog::writeLine(const QString& line)
{
    if (!file_.isOpen())
        return;
    QByteArray bytes = line.toUtf8();
    bytes += "\r\n";
    if (file_.write(bytes) != bytes.size())
        writeFailed_ = true;
}

bool RealTimeLog::flush()
{
    if (!file_.isOpen())
        return true;
    // A short write earlier in the cycle fails the flush even when the hand-over itself succeeds.
    const bool ok = file_.flush() && !writeFailed_;
    if (ok)
        rowsLogged += unflushedRows_;
    // Reset either way, so rows of a failed flush are never counted later.
    unflushedRows_ = 0;
    writeFailed_ = false;
    return ok;
}

}  // namespace kelvix::monitor
