#pragma once
// The sample cache service of the main cycle: copies new samples of the device's sample
// buffer into the cache, stamps them with wall-clock times, keeps "Points in cache" and the
// measured rate up to date and feeds the real-time log. It also answers the readers of the
// cache (the fast chart, the remote "DSO" command) through DSO_GetNewestData.

#include "link/LinkState.h"
#include "monitor/RealTimeLog.h"
#include "monitor/SampleBuffer.h"
#include "monitor/SampleCache.h"
#include "ui/model/WindowModel.h"

#include <QLocale>

#include <array>
#include <functional>
#include <vector>

namespace kelvix::monitor {

class SampleRecorder {
public:
    using DebugMsgFn = std::function<void(const QString&)>;
    using ClockFn = std::function<qint64()>;  // wall-clock time, ms since the epoch

    // The window must hold the fast chart's "Points in cache", the rate label, the logger's
    // buttons and counter, CH1 "Control Speed*" and the device type field.
    SampleRecorder(ui::WindowModel& window, SampleBufferAccess& device, const link::LinkState& link,
                   DebugMsgFn DebugMsg, QLocale locale = QLocale::system(), ClockFn now = {});

    // Once per main cycle, whatever the link state.
    void DSO_Run();

    // The newest `nrOfRequested` points up to the newest complete one, oldest first; returns
    // how many (0 when none).
    int DSO_GetNewestData(std::vector<const CachePoint*>& point, int nrOfRequested) const;
    void DSO_ClearCache() { cache_.clear(); }

    // The two buttons of "Real Time Data logger".
    void DSO_CsvStartLogging();
    void DSO_CsvStopLogging();
    // Starts the real-time log into `path` as the start button does once its save dialog
    // returned that path (headless runs take it from the command line); false when the file
    // cannot be created (the user was told).
    bool startLogging(const QString& path);

    const SampleCache& cache() const { return cache_; }
    const RealTimeLog& log() const { return log_; }
    int fetchState() const { return state_; }

private:
    // Each returns false when a request failed (the link is down now).
    bool DSO_GetCurrentReadPtr();
    bool DSO_GetData(int signal);
    void DSO_CsvWriteValuesDown();
    void DSO_CsvWriteConnectionLost();

    ui::WindowModel& window_;
    SampleBufferAccess& device_;
    const link::LinkState& link_;
    DebugMsgFn debugMsg_;
    ClockFn now_;
    QLocale locale_;
    SampleCache cache_;
    RealTimeLog log_;

    int state_ = 0;  // 0 = start, 1 = fetching
    bool cacheIsCleared_ = true;
    std::array<std::uint16_t, kSignals> readPos_{};

    ui::Element& pointsInCache_;
    ui::Element& timeBase_;
    ui::Element& logEntries_;
    ui::Element& startLogging_;
    ui::Element& stopLogging_;
    const ui::Element& controlSpeed_;
    const ui::Element& deviceType_;
};

}  // namespace kelvix::monitor
