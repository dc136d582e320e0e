#pragma once
// The local copy of the device's sample buffer: a ring of 11000 points, each holding the six
// signals of one device sample index plus a wall-clock time stamp. Values arrive signal by
// signal; a point is complete when all six values and its time are there.
//
// The ring is allocated once. Finding the slot of a sample index is O(1): an index from the
// 65536 possible sample indices to their slot is kept next to the ring. Because a new slot is
// only taken for an index that no slot holds, every index is held by at most one slot, so the
// index gives exactly the slot a scan of all slots would find (SlotLookup::Scan keeps that
// scan, for tests and benchmarks to compare).

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kelvix::monitor {

inline constexpr int kCacheSlots = 11000;
inline constexpr int kSignals = 6;
inline constexpr int kSampleIndices = 65536;

struct CachePoint {
    bool hasTime = false;
    qint64 timeMs = 0;  // wall-clock time, ms since the epoch (UTC)
    std::int32_t id = -1;
    std::array<float, kSignals> value{};
    std::array<bool, kSignals> hasValue{};

    bool allValues() const
    {
        for (bool v : hasValue)
            if (!v)
                return false;
        return true;
    }
    bool complete() const { return hasTime && allValues(); }
};

enum class SlotLookup : std::uint8_t {
    Index,  // O(1) through the sample-index table
    Scan,   // walk all slots (the reference behaviour)
};

class SampleCache {
public:
    explicit SampleCache(SlotLookup lookup = SlotLookup::Index);

    // Every slot empty, time stamping stopped, counters 0. `newestEnd` is kept.
    void clear();

    // Stores one value of `signal` (0..5) for sample index `id` (0..65535).
    void add(int signal, std::int32_t id, float value);

    // First stamps after a clearing, when at least one point is held: the newest point is
    // `nowMs`, older ones step back by `timeStep` seconds. Does nothing when no point is held
    // or stamping has begun.
    void fillFirstDateTime(qint64 nowMs, double timeStep);
    // Further stamps once stamping has begun: with at least 10 new points, corrects the period
    // estimate towards the PC clock and stamps them. Returns the new rate (1 / period) when it
    // stamped, nothing otherwise.
    std::optional<double> assignDateTime(qint64 nowMs);
    // Starts the stamping anew from `nowMs` with the period `timeStep` (the sample rate
    // changed, or samples were skipped): the points not yet stamped get times stepping back
    // from now, as the first stamps do, and later points follow on from now. Does nothing
    // before stamping has begun.
    void reseedDateTime(qint64 nowMs, double timeStep);
    // Stamps never go backwards: every stamp is at least the one before it, and the period
    // estimate stays above this floor whatever the corrections do.
    static constexpr double kMinTimeStep = 1e-4;

    // Finds the newest complete point and updates pointCount / newestEnd.
    void findNewestFullySetPos();

    // The newest `requested` points up to the newest complete one, oldest first (`out` is
    // overwritten); returns how many.
    int newest(int requested, std::vector<const CachePoint*>& out) const;

    // The slot that holds `id`, or -1; the lookup this cache was built with.
    int findSlot(std::int32_t id) const;
    int findSlotByScan(std::int32_t id) const;

    const CachePoint& slot(int k) const { return (*points_)[static_cast<std::size_t>(k)]; }

    int writePos() const { return writePos_; }
    bool wrapped() const { return wrapped_; }
    int timedPos() const { return timedPos_; }
    int newestEnd() const { return newestEnd_; }
    int pointCount() const { return pointCount_; }
    bool timesStarted() const { return timesStarted_; }
    double timeStep() const { return timeStep_; }
    qint64 referenceTime() const { return referenceTimeMs_; }
    qint64 lastStamp() const { return lastStampMs_; }
    double timeOffset() const { return timeOffset_; }

    // Position of the real-time log in the ring.
    int csvPos = 0;

private:
    void stamp(CachePoint& p, qint64 timeMs);
    // Stamps the `n` slots from `from` with times stepping back from `nowMs` (the last one is
    // `nowMs`) and makes `nowMs` the reference of the stamps that follow.
    void stampBackFrom(qint64 nowMs, double timeStep, int from, int n);

    SlotLookup lookup_;
    std::unique_ptr<std::array<CachePoint, kCacheSlots>> points_;
    std::unique_ptr<std::array<std::int16_t, kSampleIndices>> slotOfId_;  // -1: not held

    bool timesStarted_ = false;
    qint64 referenceTimeMs_ = 0;
    double timeStep_ = 0;
    double timeOffset_ = 0;
    qint64 lastStampMs_ = 0;  // the latest stamp given since the clearing
    int pointCount_ = 0;
    int writePos_ = 0;
    bool wrapped_ = false;
    int timedPos_ = 0;
    int newestEnd_ = 0;
};

// The period of the device's control rate, from the shown "Control Speed*" text and the
// device type: 0 for an unknown text.
double sampleTimeStep(const QString& controlSpeedText, const QString& deviceTypeText);

}  // namespace kelvix::monitor
