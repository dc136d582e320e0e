// The limit store: one record per identifier-instance pair, 1000 records, and what happens
// when a new pair finds the store full.

#include "EngineFixture.h"
#include "Limits.h"
#include "params/LimitStore.h"

namespace kelvix::params {
namespace {

using test::intLimits;

TEST(LimitStore, OnePairOneRecordFoundByIdentifierAndInstanceTogether)
{
    LimitStore store;
    EXPECT_EQ(store.GetLimit(0x100, 1).type, kParNoLimits);
    EXPECT_EQ(store.SaveNewLimit(0x100, 1, intLimits(0, 10)), LimitStore::SaveResult::Added);
    EXPECT_EQ(store.SaveNewLimit(0x100, 2, intLimits(0, 20)), LimitStore::SaveResult::Added);
    EXPECT_EQ(store.SaveNewLimit(0x100, 1, intLimits(0, 30)), LimitStore::SaveResult::Updated);
    EXPECT_EQ(store.LimitStoreCtr(), 2);
    EXPECT_EQ(store.GetLimit(0x100, 1).maximum, 30u);
    EXPECT_EQ(store.GetLimit(0x100, 2).maximum, 20u);
    EXPECT_EQ(store.GetLimit(0x101, 1).type, kParNoLimits);
    // A failed read (type 255) is stored like any other answer and replaces what was there.
    store.SaveNewLimit(0x100, 2, sParLimits{});
    EXPECT_EQ(store.GetLimit(0x100, 2).type, kParNoLimits);
    store.Initialize();
    EXPECT_EQ(store.GetLimit(0x100, 1).type, kParNoLimits);
    EXPECT_EQ(store.LimitStoreCtr(), 0);
}

TEST(LimitStore, AFullStoreRefusesNewPairsButStillUpdatesKnownOnes)
{
    LimitStore store;
    for (int i = 0; i < LimitStore::kCapacity; ++i)
        ASSERT_EQ(store.SaveNewLimit(0x1000 + static_cast<std::uint32_t>(i), 1, intLimits(0, i)),
                  LimitStore::SaveResult::Added);
    EXPECT_EQ(store.LimitStoreCtr(), LimitStore::kCapacity);
    EXPECT_EQ(store.record(LimitStore::kCapacity - 1).identifier, 0x1000u + LimitStore::kCapacity - 1);

    EXPECT_EQ(store.SaveNewLimit(0x9999, 1, intLimits(0, 5)), LimitStore::SaveResult::Refused);
    EXPECT_EQ(store.GetLimit(0x9999, 1).type, kParNoLimits);
    EXPECT_EQ(store.LimitStoreCtr(), LimitStore::kCapacity);
    EXPECT_EQ(store.SaveNewLimit(0x1000, 1, intLimits(0, 77)), LimitStore::SaveResult::Updated);
    EXPECT_EQ(store.GetLimit(0x1000, 1).maximum, 77u);
}

class LimitStoreOverflow : public testing::EngineFixture {};

TEST_F(LimitStoreOverflow, RefusedPairsAreReportedOncePerWalkWithTheReadErrorText)
{
    for (int i = 0; i < LimitStore::kCapacity; ++i)
        engine->PAR_LimitStoreSaveNewLimit(0x7F000000u + static_cast<std::uint32_t>(i), 1, intLimits(0, 1));
    EXPECT_TRUE(dialogs.boxes.empty()) << "a store that just got full is no error";

    engine->PAR_LimitStoreSaveNewLimit(0x7FFFFFFF, 1, intLimits(0, 1));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith("Read Configuration Error"));
    EXPECT_EQ(dialogs.boxes[0].caption, "Error");
    EXPECT_EQ(dialogs.boxes[0].icon, ui::Icon::Error);

    // A whole limit walk into the full store: 274 new pairs refused, one message, one trace line each.
    dialogs.boxes.clear();
    trace.clear();
    engine->PAR_Config(WalkMode::Limits);
    EXPECT_EQ(device.count("?PL"), kNumericCount);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.contains("274"));
    EXPECT_EQ(trace.size(), 274u);
    EXPECT_EQ(engine->limitStore().LimitStoreCtr(), LimitStore::kCapacity);
    EXPECT_EQ(engine->PAR_LimitStoreGetLimit(0x01020058, 1).type, kParNoLimits);
}

}  // namespace
}  // namespace kelvix::params
