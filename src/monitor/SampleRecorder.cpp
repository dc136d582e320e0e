#include "monitor/SampleRecorder.h"

#include "monitor/CsvSaveDialog.h"

#include <QDateTime>

namespace kelvix::monitor {

SampleRecorder::SampleRecorder(ui::WindowModel& window, SampleBufferAccess& device, const link::LinkState& link,
                               DebugMsgFn DebugMsg, QLocale locale, ClockFn now)
    : window_(window),
      device_(device),
      link_(link),
      debugMsg_(std::move(DebugMsg)),
      now_(now ? std::move(now) : ClockFn([] { return QDateTime::currentMSecsSinceEpoch(); })),
      locale_(locale),
      log_(std::move(locale)),
      pointsInCache_(window["label_FastChart_PointsInCache"]),
      timeBase_(window["label_TimeBase_DSO"]),
      logEntries_(window["label_DSO_NrOfLogEntrys"]),
      startLogging_(window["button_DSO_StartLogging"]),
      stopLogging_(window["button_DSO_StopLogging"]),
      controlSpeed_(window["label_PAR_TCTRL_CYCLE1"]),
      deviceType_(window["label_Mon_PAR_DEVICE_TYPE"])
{
}

void SampleRecorder::DSO_Run()
{
    if (!link_.serviceComOk)
        state_ = 0;
    bool ok = true;
    if (state_ == 0) {
        if (link_.serviceComOk) {
            cacheIsCleared_ = false;
            if (DSO_GetCurrentReadPtr())
                state_ = 1;
            else
                ok = false;
        } else {
            if (!cacheIsCleared_) {
                cache_.clear();
                cacheIsCleared_ = true;
            }
            DSO_CsvWriteConnectionLost();
        }
    } else {
        for (int signal = 1; signal <= kSignals && ok; ++signal)
            ok = DSO_GetData(signal);
        if (ok) {
            const qint64 now = now_();
            cache_.fillFirstDateTime(now, sampleTimeStep(controlSpeed_.text(), deviceType_.text()));
            if (const std::optional<double> rate = cache_.assignDateTime(now))
                timeBase_.setText(locale_.toString(*rate, 'f', 3));
            cache_.findNewestFullySetPos();
            pointsInCache_.setText(QStringLiteral("Points in cache: %1").arg(cache_.pointCount()));
            DSO_CsvWriteValuesDown();
        }
    }
    if (!ok) {
        state_ = 0;
        if (debugMsg_)
            debugMsg_(QStringLiteral("Exception in DSO"));
    }
    if (!link_.serviceComOk)
        state_ = 0;
}

bool SampleRecorder::DSO_GetCurrentReadPtr()
{
    const std::optional<std::uint16_t> pos = device_.writePosition();
    if (!pos)
        return false;
    readPos_.fill(*pos);
    return true;
}

bool SampleRecorder::DSO_GetData(int signal)
{
    std::uint16_t& pos = readPos_[static_cast<std::size_t>(signal - 1)];
    for (;;) {
        const std::optional<SampleChunk> chunk = device_.read(signal, pos);
        if (!chunk)
            return false;
        for (std::size_t k = 0; k < chunk->count; ++k)
            cache_.add(signal - 1, static_cast<std::int32_t>((pos + k) % kSampleIndices), chunk->values[k]);
        pos = chunk->nextPosition;
        if (!chunk->more || !link_.serviceComOk)
            return true;
    }
}

int SampleRecorder::DSO_GetNewestData(std::vector<const CachePoint*>& point, int nrOfRequested) const
{
    return cache_.newest(nrOfRequested, point);
}

void SampleRecorder::DSO_CsvWriteValuesDown()
{
    if (!log_.isOpen()) {
        cache_.csvPos = cache_.writePos();
        return;
    }
    logEntries_.setText(QString::number(log_.rowsLogged));
    while (cache_.csvPos != cache_.writePos() && cache_.slot(cache_.csvPos).complete()) {
        log_.writePoint(cache_.slot(cache_.csvPos));
        cache_.csvPos = (cache_.csvPos + 1) % kCacheSlots;
    }
    log_.flush();
}

void SampleRecorder::DSO_CsvWriteConnectionLost()
{
    if (!log_.isOpen())
        return;
    log_.writeConnectionLost(now_());
    log_.flush();
}

void SampleRecorder::DSO_CsvStartLogging()
{
    if (const std::optional<QString> path = askCsvSavePath(window_, QStringLiteral("Real Time Log")))
        startLogging(*path);
}

bool SampleRecorder::startLogging(const QString& path)
{
    if (!log_.open(path)) {
        window_.messageBox(QStringLiteral("File is not writable."), QStringLiteral("Kelvix"), ui::Buttons::OK,
                           ui::Icon::Error);
        return false;
    }
    log_.formulaPending = true;
    log_.rowsLogged = 0;
    startLogging_.setEnabled(false);
    stopLogging_.setEnabled(true);
    return true;
}

void SampleRecorder::DSO_CsvStopLogging()
{
    log_.close();
    startLogging_.setEnabled(true);
    stopLogging_.setEnabled(false);
}

}  // namespace kelvix::monitor
