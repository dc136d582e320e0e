/*
 * Keeps a fixed ring of points that fill signal by signal, a table from sample index to slot, and
 * wall-clock stamps for the points. add takes the slot at writePos_ only for an index no slot
 * holds, and unlinks the index it evicts. Stamping covers timedPos_ up to writePos_: first
 * backwards from now (fillFirstDateTime, reseedDateTime), then forwards with a period estimate
 * nudged towards the PC clock (assignDateTime). findNewestFullySetPos must run after new values
 * and stamps, because newest ends its points at the newest complete one it recorded.
 */
#include "monitor/SampleCache.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvix::monitor {

namespace {

// Fewer new points than this since the last stamping: wait for more, so that the period
// correction works on a useful stretch.
constexpr int kMinPointsToStamp = 10;
// Share of the per-sample error the period estimate moves per update.
constexpr double kPeriodCorrection = 0.01;

int wrap(int pos)
{
    // Handles negative positions too: wrap(-1) = (-1 % 11000 + 11000) % 11000 = 10999.
    return ((pos % kCacheSlots) + kCacheSlots) % kCacheSlots;
}

qint64 toMs(double seconds)
{
    return std::llround(seconds * 1000.0);
}

}  // namespace

SampleCache::SampleCache(SlotLookup lookup)
    : lookup_(lookup),
      points_(std::make_unique<std::array<CachePoint, kCacheSlots>>()),
      slotOfId_(std::make_unique<std::array<std::int16_t, kSampleIndices>>())
{
    // newestEnd_ is left as clear leaves it; here it still has its initial 0.
    clear();
}

void SampleCache::clear()
{
    referenceTimeMs_ = 0;
    timeStep_ = 0;
    timeOffset_ = 0;
    lastStampMs_ = 0;
    timesStarted_ = false;
    timedPos_ = writePos_ = csvPos = pointCount_ = 0;
    wrapped_ = false;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    for (CachePoint& p : *points_) {
        p.id = -1;
        p.timeMs = 0;
        p.hasTime = false;
        p.value.fill(nan);
        p.hasValue.fill(false);
    }
    slotOfId_->fill(-1);
}

int SampleCache::findSlotByScan(std::int32_t id) const
{
    for (int k = 0; k < kCacheSlots; ++k)
        if ((*points_)[static_cast<std::size_t>(k)].id == id)
            return k;
    return -1;
}

int SampleCache::findSlot(std::int32_t id) const
{
    if (lookup_ == SlotLookup::Scan)
        return findSlotByScan(id);
    // An id outside 0..65535 has no table entry and reads as not held, even though a scan could
    // find it in a slot.
    if (id < 0 || id >= kSampleIndices)
        return -1;
    return (*slotOfId_)[static_cast<std::size_t>(id)];
}

void SampleCache::add(int signal, std::int32_t id, float value)
{
    if (signal < 0 || signal >= kSignals)
        return;
    const auto s = static_cast<std::size_t>(signal);
    const int found = findSlot(id);
    // A held index takes the value in its own slot, so no index ever occupies two slots.
    if (found >= 0) {
        CachePoint& p = (*points_)[static_cast<std::size_t>(found)];
        p.value[s] = value;
        p.hasValue[s] = true;
        return;
    }
    CachePoint& p = (*points_)[static_cast<std::size_t>(writePos_)];
    // The slot's old point is dropped: its index no longer leads here.
    if (p.id >= 0 && p.id < kSampleIndices && (*slotOfId_)[static_cast<std::size_t>(p.id)] == writePos_)
        (*slotOfId_)[static_cast<std::size_t>(p.id)] = -1;
    // The other signals' flags are cleared so the evicted point's leftover values never count
    // towards the new index.
    p.hasValue.fill(false);
    p.id = id;
    p.hasTime = false;
    p.value[s] = value;
    p.hasValue[s] = true;
    if (id >= 0 && id < kSampleIndices)
        (*slotOfId_)[static_cast<std::size_t>(id)] = static_cast<std::int16_t>(writePos_);
    // wrapped_ stays true until clear.
    if (++writePos_ >= kCacheSlots) {
        writePos_ = 0;
        wrapped_ = true;
    }
}

void SampleCache::stamp(CachePoint& p, qint64 timeMs)
{
    // A time earlier than the last stamp is raised to it, so stamps never decrease.
    lastStampMs_ = std::max(timeMs, lastStampMs_);
    p.timeMs = lastStampMs_;
    p.hasTime = true;
}

void SampleCache::stampBackFrom(qint64 nowMs, double timeStep, int from, int n)
{
    referenceTimeMs_ = nowMs;
    timeOffset_ = 0;
    timeStep_ = timeStep;
    for (int k = 0; k < n; ++k)
        stamp((*points_)[static_cast<std::size_t>(wrap(from + k))],
              referenceTimeMs_ - toMs(static_cast<double>(n - 1 - k) * timeStep_));
    timedPos_ = wrap(from + n);
}

void SampleCache::fillFirstDateTime(qint64 nowMs, double timeStep)
{
    // writePos_ is 0 when nothing was added, and also when the ring has just wrapped; in either
    // case nothing is stamped.
    if (timesStarted_ || writePos_ == 0)
        return;
    stampBackFrom(nowMs, timeStep, 0, writePos_);
    timesStarted_ = true;
}

void SampleCache::reseedDateTime(qint64 nowMs, double timeStep)
{
    if (!timesStarted_)
        return;
    // The unstamped count is taken modulo the ring: timedPos_ 10990 and writePos_ 5 give 15.
    stampBackFrom(nowMs, timeStep, timedPos_, wrap(writePos_ - timedPos_));
}

std::optional<double> SampleCache::assignDateTime(qint64 nowMs)
{
    if (!timesStarted_)
        return std::nullopt;
    // A full lap of new points also gives 0 here.
    const int n = wrap(writePos_ - timedPos_);
    if (n < kMinPointsToStamp)
        return std::nullopt;
    const double predicted = timeOffset_ + n * timeStep_;  // seconds after referenceTime
    // Example: offset 2.0 s, step 0.1 s, n = 10 gives predicted 3.0 s. A clock 3.5 s past the
    // reference gives error 0.5, so the step becomes 0.1 + 0.05 * 0.01 = 0.1005.
    const double error = static_cast<double>(nowMs - referenceTimeMs_) / 1000.0 - predicted;
    timeStep_ = std::max(timeStep_ + (error / n) * kPeriodCorrection, kMinTimeStep);
    for (int k = 0; k < n; ++k) {
        // The offset accumulates point by point, so the next call continues from the last stamp
        // given.
        timeOffset_ += timeStep_;
        stamp((*points_)[static_cast<std::size_t>(wrap(timedPos_ + k))], referenceTimeMs_ + toMs(timeOffset_));
    }
    timedPos_ = wrap(timedPos_ + n);
    return 1.0 / timeStep_;
}

void SampleCache::findNewestFullySetPos()
{
    int pos = writePos_;
    for (int skipped = 0; skipped < kCacheSlots; ++skipped) {
        // The walk starts at the slot just before writePos_ and goes backwards.
        pos = pos == 0 ? kCacheSlots - 1 : pos - 1;
        if ((*points_)[static_cast<std::size_t>(pos)].complete()) {
            newestEnd_ = wrap(pos + 1);
            // Before wrapping, only slots 0..pos hold points. After wrapping, every slot except
            // the newer skipped ones counts; for example, 2 skipped gives 10998.
            pointCount_ = wrapped_ ? kCacheSlots - skipped : pos + 1;
            return;
        }
    }
    // newestEnd_ keeps its last value when no point is complete.
    pointCount_ = 0;
}

int SampleCache::newest(int requested, std::vector<const CachePoint*>& out) const
{
    out.clear();
    if (pointCount_ == 0 || requested <= 0)
        return 0;
    const int n = std::min(requested, pointCount_);
    int start = newestEnd_ - n;
    if (start < 0)
        start += kCacheSlots;
    out.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        out.push_back(&(*points_)[static_cast<std::size_t>(wrap(start + k))]);
    return n;
}

double sampleTimeStep(const QString& controlSpeedText, const QString& deviceTypeText)
{
    if (controlSpeedText == QLatin1String("10Hz"))
        return 0.1;
    if (controlSpeedText == QLatin1String("1Hz"))
        return 1.0;
    if (controlSpeedText == QLatin1String("80Hz/90Hz"))
        return deviceTypeText == QLatin1String("7320") ? 1.0 / 90.0 : 1.0 / 80.0;
    return 0.0;
}

}  // namespace kelvix::monitor
