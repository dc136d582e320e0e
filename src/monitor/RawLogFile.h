#pragma once
// The raw log file of "Log System": one line per main cycle with the milliseconds since UTC
// midnight and the shown raw ADC values of both object sensors. The file is named after the
// running program with the UTC start time; where the program's folder is not writable (an
// installed program) it goes to the user's data folder under the same name. Every line is
// handed to the system at once; a line that cannot be written stops the file and the status
// line says why.

#include "params/ParameterModel.h"
#include "ui/model/WindowModel.h"

#include <QDateTime>
#include <QFile>

#include <functional>

namespace kelvix::monitor {

class RawLogFile {
public:
    using ClockFn = std::function<QDateTime()>;  // UTC

    // `programPath`: the running program's full path (default: the application's file path);
    // `dataFolder`: where the file goes when the program's folder is not writable (default:
    // the user's application data folder).
    RawLogFile(ui::WindowModel& window, const params::ParameterModel& parameters, QString programPath = {},
               QString dataFolder = {}, ClockFn utcNow = {});
    ~RawLogFile();

    void open_new_file();
    void Stop_Log_file();
    // Once per cycle while the service link is up.
    void Debug_WriteMonitorDataToFile();

    bool isOpen() const { return file_.isOpen(); }
    const QString& log_File_Name() const { return name_; }

    // The file path for a program path and a UTC time (the program's own folder): the first
    // ".exe" of the program's file name is replaced by "_" and the time and ".txt"; a name
    // without ".exe" gets them appended.
    static QString fileNameFor(const QString& programPath, const QDateTime& utc);

private:
    // Writes and flushes; false when either failed.
    bool writeThrough(const QByteArray& bytes);

    ui::WindowModel& window_;
    QString programPath_;
    QString dataFolder_;
    ClockFn utcNow_;
    QFile file_;
    QString name_;
    ui::Element& label_;
    ui::Element& status_;
    // The object temperature converters' values as shown (catalogue rows).
    const params::ParameterModel& parameters_;
    const int adc1_;
    const int adc2_;
};

}  // namespace kelvix::monitor
