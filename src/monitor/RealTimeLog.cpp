#include "monitor/RealTimeLog.h"

#include <QDateTime>

namespace kelvix::monitor {

const QString RealTimeLog::kHeader = QStringLiteral(
    "DateTime; ms; Time; id; CH1 Object Temp; CH1 Current; CH1 CtrlV; CH2 Object Temp; CH2 Current; CH2 CtrlV;;"
    "Recommended format for Row C: TT.MM.JJ hh:mm:ss.000 or TT.MM.JJ hh:mm:ss,000");
const QString RealTimeLog::kFormula = QStringLiteral("=A2+B2/86400000");

QString logTimeText(qint64 ms)
{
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
    writeLine(kHeader);
    flush();
    return true;
}

void RealTimeLog::close()
{
    if (file_.isOpen()) {
        file_.flush();
        file_.close();
    }
}

QString RealTimeLog::pointRow(const CachePoint& point) const
{
    QString row = QStringLiteral("%1;%2;%3").arg(logTimeText(point.timeMs), formulaField()).arg(point.id);
    for (float v : point.value) {
        row += QLatin1Char(';');
        row += format_.general(static_cast<double>(v), params::Width::Single);
    }
    return row;
}

QString RealTimeLog::connectionLostRow(qint64 nowMs) const
{
    return QStringLiteral("%1;%2;Connection Lost!").arg(logTimeText(nowMs), formulaField());
}

void RealTimeLog::writePoint(const CachePoint& point)
{
    writeLine(pointRow(point));
    ++rowsLogged;
    formulaPending = false;
}

void RealTimeLog::writeConnectionLost(qint64 nowMs)
{
    writeLine(connectionLostRow(nowMs));
    formulaPending = false;
}

void RealTimeLog::writeLine(const QString& line)
{
    if (!file_.isOpen())
        return;
    file_.write(line.toUtf8());
    file_.write("\r\n", 2);
}

void RealTimeLog::flush()
{
    if (file_.isOpen())
        file_.flush();
}

}  // namespace kelvix::monitor
