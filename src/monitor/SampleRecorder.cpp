#include "monitor/SampleRecorder.h"

#include "monitor/CsvSaveDialog.h"

#include <QDateTime>

#include <algorithm>

namespace kelvix::monitor {

namespace {

int wrapSlot(int pos)
{
    return ((pos % kCacheSlots) + kCacheSlots) % kCacheSlots;
}

// Samples from `position` up to `writePosition` (the device's), modulo the 16-bit index.
std::uint32_t backlog(std::uint16_t position, std::uint16_t writePosition)
{
    return static_cast<std::uint16_t>(writePosition - position);
}

}  // namespace

SampleRecorder::SampleRecorder(ui::WindowModel& window, const params::ParameterModel& parameters,
                               SampleBufferAccess& device, const link::LinkState& link, DebugMsgFn DebugMsg,
                               QLocale locale, ClockFn now)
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
      status_(window["label_status"]),
      parameters_(parameters),
      controlSpeed_(params::ParameterModel::seqOf("label_PAR_TCTRL_CYCLE1")),
      deviceType_(params::ParameterModel::seqOf("label_Mon_PAR_DEVICE_TYPE"))
{
}

void SampleRecorder::debug(const QString& text) const
{
    if (debugMsg_)
        debugMsg_(text);
}

void SampleRecorder::DSO_Run()
{
    if (!link_.serviceComOk)
        state_ = 0;
    bool ok = true;
    if (state_ == 0) {
        if (link_.serviceComOk) {
            cacheIsCleared_ = false;
            ok = DSO_GetCurrentReadPtr();
        } else {
            if (!cacheIsCleared_) {
                cache_.clear();
                cacheIsCleared_ = true;
                abandonLeft_ = 0;
            }
            DSO_CsvWriteConnectionLost();
        }
    } else {
        ok = fetch();
        if (ok) {
            stampTimes();
            cache_.findNewestFullySetPos();
            pointsInCache_.setText(QStringLiteral("Points in cache: %1").arg(cache_.pointCount()));
            DSO_CsvWriteValuesDown();
        }
    }
    if (!ok) {
        state_ = 0;
        debug(QStringLiteral("Exception in DSO"));
    }
    if (!link_.serviceComOk)
        state_ = 0;
}

bool SampleRecorder::DSO_GetCurrentReadPtr()
{
    const PointerRead pointer = device_.writePosition();
    if (pointer.status == ReadStatus::LinkFailed)
        return false;
    if (pointer.status == ReadStatus::Malformed) {
        discarded(QStringLiteral("write position"));
        return true;  // state 0 stays: the pointer is asked again next cycle
    }
    readPos_.fill(pointer.position);
    checkBacklog_ = false;
    state_ = 1;
    return true;
}

bool SampleRecorder::fetch()
{
    if (checkBacklog_) {
        // Behind the device, or an answer was discarded: where is the device now?
        const PointerRead pointer = device_.writePosition();
        if (pointer.status == ReadStatus::LinkFailed)
            return false;
        // A position behind samples the device has already delivered contradicts them (half
        // the index range is far more than a reader can be behind: it is checked every cycle
        // while behind); believing it would fetch old samples again.
        const bool contradicts =
            pointer.status == ReadStatus::Ok && std::any_of(readPos_.begin(), readPos_.end(), [&](std::uint16_t pos) {
                return backlog(pos, pointer.position) > static_cast<std::uint32_t>(kSampleIndices / 2);
            });
        if (pointer.status == ReadStatus::Malformed || contradicts) {
            discarded(QStringLiteral("write position %1").arg(pointer.position));
        } else {
            checkBacklog_ = false;
            const bool tooFar = std::any_of(readPos_.begin(), readPos_.end(), [&](std::uint16_t pos) {
                return backlog(pos, pointer.position) > kMaxBacklog;
            });
            if (tooFar)
                resync(pointer.position);
        }
    }
    // Rounds over the signals that still have samples waiting, so that the six stay in step;
    // bounded per cycle, so that the other work of the cycle gets the link again soon.
    std::array<bool, kSignals> waiting;
    waiting.fill(true);
    const qint64 started = now_();
    bool anyWaiting = true;
    for (int round = 0; round < kMaxReadRounds && anyWaiting; ++round) {
        if (round > 0 && now_() - started >= kCatchUpBudgetMs)
            break;
        anyWaiting = false;
        for (int signal = 1; signal <= kSignals; ++signal) {
            bool& more = waiting[static_cast<std::size_t>(signal - 1)];
            if (!more)
                continue;
            const ReadStatus status = DSO_GetData(signal, more);
            if (status == ReadStatus::LinkFailed)
                return false;
            if (!link_.serviceComOk)
                return true;
            anyWaiting = anyWaiting || more;
        }
    }
    if (anyWaiting)
        checkBacklog_ = true;
    return true;
}

ReadStatus SampleRecorder::DSO_GetData(int signal, bool& more)
{
    more = false;
    std::uint16_t& pos = readPos_[static_cast<std::size_t>(signal - 1)];
    const ChunkRead read = device_.read(signal, pos);
    if (read.status == ReadStatus::LinkFailed)
        return read.status;
    const SampleChunk& chunk = read.chunk;
    // The values must be those of the samples from `pos` on and the next position must follow
    // the last of them; anything else would put values under the wrong samples.
    if (read.status == ReadStatus::Malformed || chunk.count > kSampleReadCount ||
        chunk.nextPosition != static_cast<std::uint16_t>(pos + chunk.count)) {
        discarded(QStringLiteral("signal %1 from %2").arg(signal).arg(pos));
        checkBacklog_ = true;
        return ReadStatus::Malformed;
    }
    for (std::size_t k = 0; k < chunk.count; ++k)
        cache_.add(signal - 1, static_cast<std::int32_t>((pos + k) % kSampleIndices), chunk.values[k]);
    pos = chunk.nextPosition;
    // "More" is believed of a full answer only: fewer values than asked for are all there is.
    more = chunk.more && chunk.count == kSampleReadCount;
    return ReadStatus::Ok;
}

void SampleRecorder::discarded(const QString& what)
{
    ++discardedAnswers_;
    debug(QStringLiteral("DSO answer discarded: %1").arg(what));
}

void SampleRecorder::resync(std::uint16_t writePosition)
{
    // The samples between here and the device's position are given up: the points they left
    // unfinished will never complete, the log skips them with a mark, and the time stamps
    // start again from now.
    readPos_.fill(writePosition);
    abandonLeft_ = wrapSlot(cache_.writePos() - cache_.csvPos);
    const double step = sampleTimeStep(parameters_[controlSpeed_].device.text, parameters_[deviceType_].device.text);
    cache_.reseedDateTime(now_(), step > 0 ? step : cache_.timeStep());
    ++resyncs_;
    debug(QStringLiteral("DSO samples skipped up to %1").arg(writePosition));
}

void SampleRecorder::stampTimes()
{
    const qint64 now = now_();
    const double step = sampleTimeStep(parameters_[controlSpeed_].device.text, parameters_[deviceType_].device.text);
    if (!cache_.timesStarted()) {
        cache_.fillFirstDateTime(now, step);
        seededStep_ = step;
    } else if (step > 0 && step != seededStep_) {
        // The control rate changed: the period estimate of the old rate would stamp the new
        // samples far off and then correct itself through times that run backwards.
        cache_.reseedDateTime(now, step);
        seededStep_ = step;
    }
    if (const std::optional<double> rate = cache_.assignDateTime(now))
        timeBase_.setText(locale_.toString(*rate, 'f', 3));
}

int SampleRecorder::DSO_GetNewestData(std::vector<const CachePoint*>& point, int nrOfRequested) const
{
    return cache_.newest(nrOfRequested, point);
}

void SampleRecorder::DSO_CsvWriteValuesDown()
{
    if (!log_.isOpen()) {
        cache_.csvPos = cache_.writePos();
        abandonLeft_ = 0;
        return;
    }
    logEntries_.setText(QString::number(log_.rowsLogged));
    bool inGap = false;
    while (cache_.csvPos != cache_.writePos()) {
        const CachePoint& point = cache_.slot(cache_.csvPos);
        if (point.complete()) {
            log_.writePoint(point);
            inGap = false;
        } else if (abandonLeft_ > 0 && !point.allValues()) {
            if (!inGap)
                log_.writeSamplesLost(point.hasTime ? point.timeMs : now_());
            inGap = true;
        } else {
            break;  // not complete yet: a later cycle brings the rest
        }
        cache_.csvPos = (cache_.csvPos + 1) % kCacheSlots;
        abandonLeft_ = std::max(0, abandonLeft_ - 1);
    }
    if (!log_.flush())
        stopOnWriteFailure();
}

void SampleRecorder::DSO_CsvWriteConnectionLost()
{
    if (!log_.isOpen())
        return;
    log_.writeConnectionLost(now_());
    if (!log_.flush())
        stopOnWriteFailure();
}

void SampleRecorder::stopOnWriteFailure()
{
    const QString reason = log_.errorText();
    DSO_CsvStopLogging();
    status_.setText(QStringLiteral("Real time log stopped: %1").arg(reason));
    debug(status_.text());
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
