#pragma once
// The sample cache service of the main cycle: copies new samples of the device's sample
// buffer into the cache, stamps them with wall-clock times, keeps "Points in cache" and the
// measured rate up to date and feeds the real-time log. It also answers the readers of the
// cache (the fast chart, the remote "DSO" command) through DSO_GetNewestData.
//
// Answers are checked before use: one that is malformed, or whose next position is not its
// start plus its count, is discarded and the signal's position kept, so the next cycle asks
// for the same samples again while the link stays up. The catch-up reads are bounded per
// cycle (rounds over the six signals, and a time budget), so a device that keeps saying
// "more" cannot hold the main cycle. After a discarded answer, or when the reads of a cycle
// ended with samples still waiting, the next cycle first asks for the device's write position:
// a signal further behind it than kMaxBacklog (or ahead of it) makes all six jump to it; the
// points left unfinished are skipped by the log with a "Samples Lost!" row.

#include "link/LinkState.h"
#include "monitor/RealTimeLog.h"
#include "monitor/SampleBuffer.h"
#include "monitor/SampleCache.h"
#include "params/ParameterModel.h"
#include "ui/model/WindowModel.h"

#include <QLocale>

#include <array>
#include <functional>
#include <vector>

namespace kelvix::monitor {

class SampleRecorder {
public:
    // Per cycle: at most this many reads of each signal, and no further round of reads once
    // the reads of the cycle took kCatchUpBudgetMs (the first round always runs).
    static constexpr int kMaxReadRounds = 8;
    static constexpr qint64 kCatchUpBudgetMs = 250;
    // A read position this many samples behind the device's write position is given up.
    // Well below the cache's size, so the points of a signal that lags are still held when
    // its values arrive.
    static constexpr std::uint32_t kMaxBacklog = 4000;

    using DebugMsgFn = std::function<void(const QString&)>;
    using ClockFn = std::function<qint64()>;  // wall-clock time, ms since the epoch

    // The window must hold the fast chart's "Points in cache", the rate label, the logger's
    // buttons and counter, CH1 "Control Speed*" and the device type field.
    SampleRecorder(ui::WindowModel& window, const params::ParameterModel& parameters, SampleBufferAccess& device,
                   const link::LinkState& link, DebugMsgFn DebugMsg, QLocale locale = QLocale::system(),
                   ClockFn now = {});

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
    int discardedAnswers() const { return discardedAnswers_; }
    int resyncs() const { return resyncs_; }

private:
    // Each bool returns false when a request failed (the link is down now).
    bool DSO_GetCurrentReadPtr();
    bool fetch();
    // One read of `signal`; `more` tells whether to read it again this cycle.
    ReadStatus DSO_GetData(int signal, bool& more);
    void discarded(const QString& what);
    void resync(std::uint16_t writePosition);
    void stampTimes();
    void DSO_CsvWriteValuesDown();
    void DSO_CsvWriteConnectionLost();
    void stopOnWriteFailure();
    void debug(const QString& text) const;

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
    bool checkBacklog_ = false;  // ask for the write position before the next reads
    int abandonLeft_ = 0;        // slots from csvPos on that the log skips when unfinished
    double seededStep_ = 0;      // the nominal period the stamps were last started with
    int discardedAnswers_ = 0;
    int resyncs_ = 0;

    ui::Element& pointsInCache_;
    ui::Element& timeBase_;
    ui::Element& logEntries_;
    ui::Element& startLogging_;
    ui::Element& stopLogging_;
    ui::Element& status_;
    // The device's control cycle and type (catalogue rows), which set the time between samples.
    const params::ParameterModel& parameters_;
    const int controlSpeed_;
    const int deviceType_;
};

}  // namespace kelvix::monitor
