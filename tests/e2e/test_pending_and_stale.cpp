// What the window shows while the device is slow or gone: a write that waits for the cycle says
// so on its button and reaches the device within the next cycle or two; the displays computed
// from device values grey with them while the link is down and come back with the first read.

#include "KelvixRig.h"
#include "binding/WindowMirror.h"
#include "link/HexCodec.h"

#include <bit>

namespace kelvix::test {
namespace {

using namespace std::chrono_literals;

TEST(PendingWrite, ReachesTheSlowDeviceWithinTwoCyclesAndSaysSoMeanwhile)
{
    KelvixRig rig;
    rig.start({"/IP", "@tcp"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
    rig.cycle();
    // Every answer late (below the receive timeout): a cycle with its monitor refresh, the
    // sample-buffer reads and the status queries takes seconds.
    rig.device.setReplyDelay(120ms);

    params::ParameterModel& model = rig.kelvix->parameters();
    const int target = params::ParameterModel::seqOf("textBox_PAR_TEMP1_REGUL_NOM");
    ASSERT_EQ(model.stage(target, "31.5"), params::StagedStatus::Valid);
    ui::Element& write = rig.window["button_WriteConfig"];
    ASSERT_TRUE(write.enabled());
    rig.kelvix->mainCycle().click("button_WriteConfig");
    EXPECT_EQ(write.text(), QString::fromUtf8("Write pending…"));

    const auto written = [&] {
        sim::Request read;
        read.payload = "?PR0002001401";
        const sim::Reply reply = rig.device.handle(read);
        return reply.kind == sim::ReplyKind::Answer && std::bit_cast<float>(link::HexToUl(reply.payload, 0)) == 31.5f;
    };
    int cycles = 0;
    while (!written() && cycles < 2) {
        rig.cycle();
        ++cycles;
    }
    EXPECT_TRUE(written()) << "not written after " << cycles << " cycles";
    EXPECT_TRUE(rig.connected());
    EXPECT_EQ(write.text(), "Write Config");
    EXPECT_FALSE(model[target].staged.staged());
}

TEST(StaleDisplays, PowerStripAndErrorDescriptionGreyWhileTheLinkIsDown)
{
    KelvixRig rig;
    rig.start({"/IP", "@tcp"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
    rig.cycle();
    const char* const derived[] = {"label_MonitorCH1ActualOutputPower",
                                   "label_MonitorCH2ActualOutputPower",
                                   "label_Bar_ObjectTemp1",
                                   "label_Bar_ActCurrent2",
                                   "label_Bar_ActVoltage1",
                                   "label_ErrorDescription"};
    const auto grey = [&](const char* e) { return rig.window[e].foreColor() == params::shades::NotCurrent; };
    for (const char* e : derived)
        EXPECT_FALSE(grey(e)) << e;

    rig.device.setSilent(true);
    ASSERT_TRUE(rig.cycleUntil([&] { return !rig.kelvix->linkState().linkOpen; }));
    rig.cycle();  // a cycle without the link marks what was read as stale
    for (const char* e : derived)
        EXPECT_TRUE(grey(e)) << e;
    EXPECT_FALSE(rig.window["label_MonitorCH1ActualOutputPower"].text().isEmpty()) << "the last value stays, greyed";

    rig.device.setSilent(false);
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
    rig.cycle();
    for (const char* e : derived)
        EXPECT_FALSE(grey(e)) << e;
}

}  // namespace
}  // namespace kelvix::test
