// The sample cache: slot lookup by index against the full scan, completeness, wrapping, time
// stamps with the period correction, the newest complete point and the readers' window.

#include "monitor/SampleCache.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <random>
#include <vector>

namespace kelvix::monitor {
namespace {

void addPoint(SampleCache& c, std::int32_t id, float base = 0)
{
    for (int s = 0; s < kSignals; ++s)
        c.add(s, id, base + static_cast<float>(s));
}

// Compares every field a slot holds. Two NaN values count as equal, because unset values read as
// NaN.
bool sameSlot(const CachePoint& a, const CachePoint& b)
{
    if (a.id != b.id || a.hasTime != b.hasTime || a.timeMs != b.timeMs || a.hasValue != b.hasValue)
        return false;
    for (int s = 0; s < kSignals; ++s) {
        const float x = a.value[static_cast<std::size_t>(s)], y = b.value[static_cast<std::size_t>(s)];
        if (!(x == y || (std::isnan(x) && std::isnan(y))))
            return false;
    }
    return true;
}

// The same stream of values into an indexed cache and a scanning one: every lookup and every
// slot agree, through ring wraps, sample index wraps, values for old and for overwritten
// indices, signals arriving out of order and clearings.
TEST(SampleCacheLookup, IndexFindsExactlyWhatTheScanFinds)
{
    SampleCache indexed(SlotLookup::Index);
    // Both caches get the same input through two lookup modes; the scanning one is the reference.
    SampleCache scanned(SlotLookup::Scan);
    std::mt19937 rng(7);
    std::int32_t next = 65000;  // wraps the sample index early on
    for (int round = 0; round < 400; ++round) {
        // A burst of new points, each signal reported on its own (late signals come later).
        const int burst = static_cast<int>(rng() % 120);
        // Signals are added signal by signal over the whole burst. A point's later signals
        // therefore arrive after newer points already exist.
        for (int s = 0; s < kSignals; ++s)
            for (int k = 0; k < burst; ++k) {
                const std::int32_t id = (next + k) % kSampleIndices;
                const float v = static_cast<float>(id) + static_cast<float>(s) / 10.0f;
                indexed.add(s, id, v);
                scanned.add(s, id, v);
            }
        next = (next + burst) % kSampleIndices;
        // Stray values: an index long overwritten, a recent one, a jump ahead.
        const std::int32_t stray[] = {(next + kSampleIndices - 20000) % kSampleIndices,
                                      (next + kSampleIndices - 5) % kSampleIndices,
                                      static_cast<std::int32_t>(rng() % kSampleIndices)};
        for (std::int32_t id : stray) {
            // The lookup is compared before the stray value lands, because add may place it in a
            // new slot.
            ASSERT_EQ(indexed.findSlot(id), scanned.findSlot(id)) << "round " << round << " id " << id;
            const int signal = static_cast<int>(rng() % kSignals);
            indexed.add(signal, id, 1.5f);
            scanned.add(signal, id, 1.5f);
        }
        // Every 97th round clears both caches, so lookups are also compared just after a clearing.
        if (round % 97 == 96) {
            indexed.clear();
            scanned.clear();
        }
        ASSERT_EQ(indexed.writePos(), scanned.writePos());
        ASSERT_EQ(indexed.wrapped(), scanned.wrapped());
        for (int probe = 0; probe < 50; ++probe) {
            const auto id = static_cast<std::int32_t>(rng() % kSampleIndices);
            // The indexed cache is also checked against its own full scan.
            ASSERT_EQ(indexed.findSlot(id), indexed.findSlotByScan(id)) << id;
        }
    }
    for (int k = 0; k < kCacheSlots; ++k)
        ASSERT_TRUE(sameSlot(indexed.slot(k), scanned.slot(k))) << "slot " << k;
}

TEST(SampleCacheLookup, EverySlotHoldsADifferentIndexAfterManyWraps)
{
    SampleCache c;
    // Three passes over the whole index range, with one signal per index, must leave every slot
    // holding a different index that findSlot maps back to the same slot.
    for (std::int32_t i = 0; i < 3 * kSampleIndices; ++i)
        c.add(static_cast<int>(i % kSignals), i % kSampleIndices, 0);
    std::vector<bool> seen(kSampleIndices);
    for (int k = 0; k < kCacheSlots; ++k) {
        const std::int32_t id = c.slot(k).id;
        ASSERT_GE(id, 0);
        ASSERT_FALSE(seen[static_cast<std::size_t>(id)]) << id;
        seen[static_cast<std::size_t>(id)] = true;
        ASSERT_EQ(c.findSlot(id), k);
    }
}

TEST(SampleCache, StartsClearedAndClearingKeepsNewestEnd)
{
    SampleCache c;
    // A fresh cache holds no index (-1) in any slot and NaN values.
    EXPECT_EQ(c.slot(0).id, -1);
    EXPECT_TRUE(std::isnan(c.slot(kCacheSlots - 1).value[5]));
    for (int i = 0; i < 20; ++i)
        addPoint(c, i);
    c.fillFirstDateTime(1'000'000, 0.1);
    c.findNewestFullySetPos();
    ASSERT_EQ(c.newestEnd(), 20);
    c.csvPos = 7;
    // clear resets the write position, the count, csvPos and the time start. It leaves newestEnd
    // at 20 and empties the slots.
    c.clear();
    EXPECT_EQ(c.writePos(), 0);
    EXPECT_EQ(c.pointCount(), 0);
    EXPECT_EQ(c.csvPos, 0);
    EXPECT_FALSE(c.timesStarted());
    EXPECT_EQ(c.newestEnd(), 20);
    EXPECT_EQ(c.findSlot(3), -1);
    EXPECT_FALSE(c.slot(3).hasValue[0]);
}

TEST(SampleCache, AValueForAKnownIndexLandsInItsPointWhichCompletesWithAllSixAndTime)
{
    SampleCache c;
    c.add(0, 500, 1.0f);
    c.add(0, 501, 2.0f);
    c.add(3, 500, 4.0f);
    // The value for index 500, added after 501, went into 500's own slot, so only two slots are in
    // use.
    EXPECT_EQ(c.writePos(), 2);
    EXPECT_EQ(c.slot(0).value[3], 4.0f);
    for (int s = 1; s < kSignals; ++s)
        c.add(s, 500, 9.0f);
    // A point is complete only when all six signals and a time are set.
    EXPECT_FALSE(c.slot(0).complete()) << "no time yet";
    c.fillFirstDateTime(50'000, 0.1);
    EXPECT_TRUE(c.slot(0).complete());
    EXPECT_FALSE(c.slot(1).complete()) << "five signals missing";
    c.findNewestFullySetPos();
    EXPECT_EQ(c.pointCount(), 1);
    EXPECT_EQ(c.newestEnd(), 1);
}

TEST(SampleCache, WrapsAfter11000PointsAndCountsAlmostTheWholeRing)
{
    SampleCache c;
    for (int i = 0; i < kCacheSlots; ++i)
        addPoint(c, i);
    // After kCacheSlots points the write position is back at 0 and wrapped is set, so the next
    // point takes slot 0.
    EXPECT_EQ(c.writePos(), 0);
    EXPECT_TRUE(c.wrapped());
    addPoint(c, kCacheSlots);  // overwrites slot 0, whose index 0 is gone
    EXPECT_EQ(c.findSlot(0), -1);
    EXPECT_EQ(c.findSlot(kCacheSlots), 0);
    c.fillFirstDateTime(10'000, 0.01);
    EXPECT_TRUE(c.slot(0).hasTime);
    // Only slot 0 has a time: the walk from slot 0 finds it at once.
    c.findNewestFullySetPos();
    // Once the ring has wrapped, the count covers the whole ring, while newestEnd stops just after
    // the newest timed slot.
    EXPECT_EQ(c.pointCount(), kCacheSlots);
    EXPECT_EQ(c.newestEnd(), 1);
}

TEST(SampleCache, CountSkipsIncompleteNewestSlots)
{
    SampleCache c;
    for (int i = 0; i < 30; ++i)
        addPoint(c, i);
    c.fillFirstDateTime(0, 0.1);
    c.add(0, 30, 1.0f);  // two incomplete points at the top
    c.add(0, 31, 1.0f);
    c.findNewestFullySetPos();
    // The two points holding only signal 0 are left out, so the count and the end are both 30.
    EXPECT_EQ(c.pointCount(), 30);
    EXPECT_EQ(c.newestEnd(), 30);

    std::vector<const CachePoint*> out;
    // Asking for more points than exist gives all 30, oldest first. Asking for 5 gives indices 25
    // to 29.
    EXPECT_EQ(c.newest(10000, out), 30);
    ASSERT_EQ(out.size(), 30u);
    EXPECT_EQ(out.front()->id, 0);
    EXPECT_EQ(out.back()->id, 29);
    EXPECT_EQ(c.newest(5, out), 5);
    EXPECT_EQ(out.front()->id, 25);
    EXPECT_EQ(out.back()->id, 29);
}

TEST(SampleCache, NewestWindowCrossesTheRingEnd)
{
    SampleCache c;
    for (int i = 0; i < kCacheSlots + 40; ++i)
        addPoint(c, i % kSampleIndices);
    c.fillFirstDateTime(0, 0.1);  // stamps slots 0..39; the older slots have no time
    c.findNewestFullySetPos();
    EXPECT_EQ(c.pointCount(), kCacheSlots);
    std::vector<const CachePoint*> out;
    // The 100 newest points run from slot kCacheSlots - 60 across the ring end to slot 39: 60 + 40
    // = 100.
    ASSERT_EQ(c.newest(100, out), 100);
    EXPECT_EQ(out.front(), &c.slot(kCacheSlots - 60));
    EXPECT_EQ(out.back(), &c.slot(39));
    EXPECT_EQ(out.back()->id, kCacheSlots + 39);
}

TEST(SampleCache, EmptyCacheHandsOutNothing)
{
    SampleCache c;
    c.findNewestFullySetPos();
    // out starts non-empty to show that newest clears it.
    std::vector<const CachePoint*> out{nullptr};
    EXPECT_EQ(c.newest(100, out), 0);
    EXPECT_TRUE(out.empty());
}

TEST(SampleCacheTime, FirstStampsEndAtNowAndStepBack)
{
    SampleCache c;
    EXPECT_FALSE(c.assignDateTime(1000).has_value()) << "nothing before the first stamps";
    for (int i = 0; i < 5; ++i)
        addPoint(c, i);
    // Stamped at 100000 with 0.1 s per point: the newest point gets 100000, and each older one is
    // 100 ms earlier, so slot 0 gets 99600.
    c.fillFirstDateTime(100'000, 0.1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.slot(i).timeMs, 100'000 - (4 - i) * 100) << i;
    EXPECT_EQ(c.timedPos(), 5);
    EXPECT_EQ(c.referenceTime(), 100'000);
    // Only once per clearing.
    addPoint(c, 5);
    // A second call changes neither the reference time nor the new point, because the first stamps
    // are set only once per clearing.
    c.fillFirstDateTime(200'000, 0.5);
    EXPECT_EQ(c.referenceTime(), 100'000);
    EXPECT_FALSE(c.slot(5).hasTime);
}

TEST(SampleCacheTime, FewerThanTenNewPointsWait)
{
    SampleCache c;
    addPoint(c, 0);
    c.fillFirstDateTime(0, 0.1);
    for (int i = 1; i <= 9; ++i)
        addPoint(c, i);
    // Nine new points since the first stamp are not enough, so nothing is stamped and no rate is
    // returned.
    EXPECT_FALSE(c.assignDateTime(900).has_value());
    EXPECT_FALSE(c.slot(9).hasTime);
    addPoint(c, 10);
    // The tenth new point lets assignDateTime stamp them all and return a rate, which moves
    // timedPos to 11.
    EXPECT_TRUE(c.assignDateTime(1000).has_value());
    EXPECT_EQ(c.timedPos(), 11);
}

TEST(SampleCacheTime, PeriodMovesAHundredthOfThePerSampleErrorAndStampsFollow)
{
    SampleCache c;
    addPoint(c, 0);
    c.fillFirstDateTime(0, 0.1);
    for (int i = 1; i <= 20; ++i)
        addPoint(c, i);
    // 20 points predicted at 2.0 s, the clock says 3.0 s: error 1 s, 0.05 s per point.
    const std::optional<double> rate = c.assignDateTime(3000);
    ASSERT_TRUE(rate.has_value());
    // The new period is the old one plus the error per point times 0.01: 0.1 + 0.05 · 0.01 =
    // 0.1005 s. The rate is 1 / 0.1005.
    const double step = 0.1 + (1.0 / 20) * 0.01;
    EXPECT_DOUBLE_EQ(c.timeStep(), step);
    EXPECT_DOUBLE_EQ(*rate, 1.0 / step);
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(c.slot(i).timeMs, std::llround(i * step * 1000)) << i;
    // timeOffset equals 20 periods, 2.01 s, counted from the reference to the newest stamped
    // point.
    EXPECT_NEAR(c.timeOffset(), 20 * step, 1e-9);
}

TEST(SampleCacheTime, RateConvergesToTheRealArrivalRate)
{
    SampleCache c;
    // The device says 90 Hz; samples really arrive at 85 Hz, 17 per 200 ms cycle.
    std::int32_t id = 0;
    qint64 now = 0;
    for (int k = 0; k < 17; ++k)
        addPoint(c, id++);
    // The cache starts from the period the device states, 90 Hz.
    c.fillFirstDateTime(now, 1.0 / 90);
    std::optional<double> rate;
    for (int cycle = 0; cycle < 3000; ++cycle) {
        now += 200;
        for (int k = 0; k < 17; ++k)
            addPoint(c, id++ % kSampleIndices);
        // Only calls that stamp points return a rate. With 17 points per cycle, every cycle has
        // more than the ten new points needed.
        if (auto r = c.assignDateTime(now))
            rate = r;
    }
    ASSERT_TRUE(rate.has_value());
    // After 3000 cycles the rate has moved from 90 Hz to within 0.1 Hz of 85 Hz.
    EXPECT_NEAR(*rate, 85.0, 0.1);
    // Consecutive stamps differ by about the real period.
    const int newest = c.writePos() == 0 ? kCacheSlots - 1 : c.writePos() - 1;
    const int before = newest == 0 ? kCacheSlots - 1 : newest - 1;
    EXPECT_NEAR(static_cast<double>(c.slot(newest).timeMs - c.slot(before).timeMs), 1000.0 / 85, 1.0);
}

TEST(SampleCacheTime, PeriodFromControlSpeedAndDeviceType)
{
    // The speed text picks the period. "80Hz/90Hz" means 90 Hz for type 7320, and 12.5 ms for 7370
    // or an unreadable type. An unknown or differently spelled speed, such as "10 Hz" with a
    // space, gives 0.
    struct Case {
        const char* speed;
        const char* type;
        double step;
    } cases[] = {
        {"10Hz", "7320", 0.1},
        {"1Hz", "7320", 1.0},
        {"80Hz/90Hz", "7320", 1.0 / 90},
        {"80Hz/90Hz", "7370", 0.0125},
        {"80Hz/90Hz", "NA", 0.0125},
        {"NA", "7320", 0.0},
        {"", "", 0.0},
        {"10 Hz", "7320", 0.0},
    };
    for (const Case& k : cases)
        EXPECT_DOUBLE_EQ(sampleTimeStep(QString::fromLatin1(k.speed), QString::fromLatin1(k.type)), k.step)
            << k.speed << " " << k.type;
}

}  // namespace
}  // namespace kelvix::monitor
