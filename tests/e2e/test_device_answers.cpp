// What the program shows and keeps when the simulated controller answers badly: garbled
// answers (framed with a correct CRC, so only the decoders see them) are failed reads that
// leave every value as it was and drop the link, and a Write Config that meets a link lost in
// the same cycle leaves its values staged instead of showing them as written.

#include "KelvixRig.h"

#include "params/CatalogueRow.h"

#include <bit>
#include <map>

namespace kelvix::test {
namespace {

class DeviceAnswers : public ::testing::Test {
protected:
    void connect()
    {
        rig = std::make_unique<KelvixRig>();
        rig->start({"/IP", "@tcp"});
        ASSERT_TRUE(rig->cycleUntil([&] { return rig->connected(); })) << rig->status().toStdString();
    }
    ui::Element& label(int seq) { return *rig->kelvix->binding().boundField(seq).label; }
    ui::Element& input(int seq) { return *rig->kelvix->binding().boundField(seq).input; }
    std::uint32_t deviceValue(int seq) const
    {
        const auto p = rig->device.parameter(row(seq).identifier, row(seq).instance);
        return p ? p->value : 0xDEADBEEF;
    }
    // The value labels of every numeric and drop-down row: what the device's answers fill.
    std::map<int, QString> valueLabels()
    {
        std::map<int, QString> out;
        for (const params::CatalogueRow& r : params::catalogue())
            if (!r.isText())
                out[r.seq] = label(r.seq).text();
        return out;
    }

    std::unique_ptr<KelvixRig> rig;
};

// Every answer garbled (cut short, stretched, foreign characters: each seed gives another mix):
// a Read Config must not turn any value into 0, it drops the link like a lost answer, and the
// values come back right once the answers are sound again.
TEST_F(DeviceAnswers, GarbledAnswersChangeNoValueAndDropTheLink)
{
    connect();
    ASSERT_TRUE(rig->device.forceValue(row(kTarget1).identifier, 1, std::bit_cast<std::uint32_t>(28.84f)));
    ASSERT_TRUE(rig->device.forceValue(row(kCurrentLimit).identifier, 1, std::bit_cast<std::uint32_t>(2.0f)));
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        rig->device.clearFaults();
        ASSERT_TRUE(rig->cycleUntil([&] { return rig->connected(); })) << rig->status().toStdString();
        rig->kelvix->flags().button_ReadConfig_Clicked = true;
        rig->cycle();
        ASSERT_TRUE(rig->connected());
        ASSERT_EQ(label(kTarget1).text(), "28.84");
        ASSERT_EQ(label(kCurrentLimit).text(), "2");

        // Monitor values keep moving on the device, but no garbled answer may move them.
        const std::map<int, QString> before = valueLabels();
        rig->device.mangleAnswers(100, seed);
        rig->kelvix->flags().button_ReadConfig_Clicked = true;
        rig->cycle();
        EXPECT_FALSE(rig->connected()) << "a garbled answer is a failed read";
        const std::map<int, QString> after = valueLabels();
        for (const auto& [seq, text] : before)
            EXPECT_EQ(after.at(seq), text) << "seq " << seq;
    }
    rig->device.clearFaults();
    ASSERT_TRUE(rig->cycleUntil([&] { return rig->connected(); })) << rig->status().toStdString();
    EXPECT_EQ(label(kTarget1).text(), "28.84");
    EXPECT_EQ(label(kCurrentLimit).text(), "2");
}

// The device falls silent right before a Write Config: the monitor read of the same cycle
// loses the link, so the write cannot be sent. The staged values must stay staged and must
// not show as the device's; once the link is back, Write Config sends them.
TEST_F(DeviceAnswers, AWriteThatCouldNotBeSentStaysStaged)
{
    connect();
    const QString shownBefore = label(kTarget1).text();
    const std::uint32_t deviceBefore = deviceValue(kTarget1);
    ASSERT_NE(deviceBefore, std::bit_cast<std::uint32_t>(31.5f));
    input(kTarget1).setText("31.5");

    rig->device.dropReplies(sim::kAlways);
    rig->kelvix->flags().button_WriteConfig_Clicked = true;
    rig->cycle();
    ASSERT_FALSE(rig->connected());
    EXPECT_EQ(input(kTarget1).text(), "31.5") << "still staged";
    EXPECT_EQ(label(kTarget1).text(), shownBefore) << "not shown as written";
    EXPECT_EQ(deviceValue(kTarget1), deviceBefore);

    rig->device.clearFaults();
    ASSERT_TRUE(rig->cycleUntil([&] { return rig->connected(); })) << rig->status().toStdString();
    EXPECT_EQ(input(kTarget1).text(), "31.5");
    rig->kelvix->flags().button_WriteConfig_Clicked = true;
    rig->cycle();
    ASSERT_TRUE(rig->connected());
    EXPECT_EQ(deviceValue(kTarget1), std::bit_cast<std::uint32_t>(31.5f));
    EXPECT_EQ(input(kTarget1).text(), "");
    EXPECT_EQ(label(kTarget1).text(), "31.5");
}

}  // namespace
}  // namespace kelvix::test
