/*
 * Keeps the raw ADC log file. open_new_file closes any current file, builds a name from the
 * program path and the UTC time, and tries the program's folder first, then the data folder. It
 * writes the header and shows either the name or "N/A" with a message.
 * Debug_WriteMonitorDataToFile appends one line per call while the file is open and closes the
 * file on the first failed write. Stop_Log_file and the destructor only close it.
 */
#include "monitor/RawLogFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace kelvix::monitor {

namespace {

// The kept file name is cut to kMaxNameLength characters, and each ADC value text to
// kMaxValueChars.
constexpr int kMaxNameLength = 999;
constexpr int kMaxValueChars = 49;

bool openForAppend(QFile& file, const QString& path)
{
    file.setFileName(path);
    // Appends, so an existing file of the same name keeps its content.
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}

}  // namespace

RawLogFile::RawLogFile(ui::WindowModel& window, const params::ParameterModel& parameters, QString programPath,
                       QString dataFolder, ClockFn utcNow)
    : window_(window),
      programPath_(std::move(programPath)),
      dataFolder_(std::move(dataFolder)),
      utcNow_(utcNow ? std::move(utcNow) : ClockFn([] { return QDateTime::currentDateTimeUtc(); })),
      label_(window["label_log_file"]),
      status_(window["label_status"]),
      parameters_(parameters),
      adc1_(params::ParameterModel::seqOf("label_MoniTempObj1_ADC")),
      adc2_(params::ParameterModel::seqOf("label_MoniTempObj2_ADC"))
{
}

RawLogFile::~RawLogFile()
{
    Stop_Log_file();
}

QString RawLogFile::fileNameFor(const QString& programPath, const QDateTime& utc)
{
    // "kx.exe" becomes "kx_<yyyyMMddHHmmss>.txt", and "kx" becomes the same.
    const QString stamp =
        QLatin1Char('_') + utc.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".txt");
    QString name = programPath;
    // Only the program's own file name counts: a folder whose name holds ".exe" stays as it is.
    const qsizetype fileStart = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1;
    // Only the first ".exe" is replaced, so "kx.exe.old" gives "kx_<stamp>.txt.old".
    const qsizetype exe = name.indexOf(QLatin1String(".exe"), fileStart);
    if (exe >= 0)
        name.replace(exe, 4, stamp);
    else
        name += stamp;
    return name;
}

void RawLogFile::open_new_file()
{
    Stop_Log_file();
    // An empty programPath means the application's path at the time of this call.
    const QString program = programPath_.isEmpty() ? QCoreApplication::applicationFilePath() : programPath_;
    QString path = fileNameFor(program, utcNow_());
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    // The open is only tried when the program's folder exists and is writable.
    bool opened = folder.isDir() && folder.isWritable() && openForAppend(file_, path);
    if (!opened) {
        // An installed program's folder belongs to the system: use the user's data folder.
        const QString data =
            dataFolder_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataFolder_;
        // mkpath creates the data folder and any missing parents; an empty or uncreatable folder
        // leaves opened false.
        if (!data.isEmpty() && QDir().mkpath(data)) {
            // Keeps the same file name in the other folder.
            path = QDir(data).filePath(info.fileName());
            opened = openForAppend(file_, path);
        }
    }
    // Holds the last path tried even when it failed, so the messages below can name it.
    name_ = path.left(kMaxNameLength);
    // A file that opens but does not take the header is closed again and reported with the
    // system's reason.
    if (opened && !writeThrough("TimeStamp ADC1 ADC2\r\n")) {
        const QString reason = file_.errorString();
        file_.close();
        label_.setText(QStringLiteral("N/A"));
        window_.messageBox(QStringLiteral("The log file cannot be written: %1: %2").arg(name_, reason),
                           QStringLiteral("Kelvix"), ui::Buttons::OK, ui::Icon::Error);
        return;
    }
    if (!opened) {
        label_.setText(QStringLiteral("N/A"));
        window_.messageBox(QStringLiteral("The log file cannot be opened: %1").arg(name_), QStringLiteral("Kelvix"),
                           ui::Buttons::OK, ui::Icon::Error);
        return;
    }
    label_.setText(name_);
}

bool RawLogFile::writeThrough(const QByteArray& bytes)
{
    const bool written = file_.write(bytes) == bytes.size();
    // The flush runs even after a short write; the result is false if either one failed.
    return file_.flush() && written;
}

void RawLogFile::Stop_Log_file()
{
    if (file_.isOpen())
        file_.close();
}

void RawLogFile::Debug_WriteMonitorDataToFile()
{
    if (!file_.isOpen())
        return;
    const QTime t = utcNow_().toUTC().time();
    // Milliseconds since UTC midnight. For example, 01:02:03.004 gives ((1*60+2)*60+3)*1000+4 =
    // 3723004.
    const quint64 ms = ((static_cast<quint64>(t.hour()) * 60 + t.minute()) * 60 + t.second()) * 1000 + t.msec();
    QByteArray line = QByteArray::number(ms);
    line += ' ';
    // The shown texts of the two converter rows, cut to kMaxValueChars and sent as Latin-1.
    line += parameters_[adc1_].device.text.left(kMaxValueChars).toLatin1();
    line += ' ';
    line += parameters_[adc2_].device.text.left(kMaxValueChars).toLatin1();
    line += "\r\n";
    if (!writeThrough(line)) {
        // Stopped like "Stop Logging", and said where the user looks while it runs.
        const QString reason = file_.errorString();
        // Once the file is closed, later calls return at the isOpen check until a new file is
        // opened.
        file_.close();
        status_.setText(QStringLiteral("Log file stopped: %1: %2").arg(name_, reason));
    }
}

}  // namespace kelvix::monitor
