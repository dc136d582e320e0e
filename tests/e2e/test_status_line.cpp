// The status line tells the truth about the link: once the device stops answering in the
// middle of the main cycle's monitor refresh, "Connected" does not come back until the link
// has really been rebuilt — over TCP and over the serial path.

#include "KelvixRig.h"

namespace kelvix::test {
namespace {

class StatusLine : public ::testing::TestWithParam<Path> {};

TEST_P(StatusLine, NeverReadsConnectedWhileTheLinkIsDown)
{
    KelvixRig rig;
    rig.start(GetParam() == Path::Tcp ? QStringList{"/IP", "@tcp"} : QStringList{"/Port", "@pty"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
    rig.cycle();  // one cycle with the link up: the monitor refresh runs
    ASSERT_EQ(rig.status(), "Connected");

    rig.device.setSilent(true);
    // The main cycle finds out by itself (its monitor refresh fails); every cycle after that
    // must leave a status that does not claim a connection.
    ASSERT_TRUE(rig.cycleUntil([&] { return !rig.kelvix->linkState().linkOpen; }));
    EXPECT_EQ(rig.status(), "Communication error with Device");
    for (int k = 0; k < 15; ++k) {
        rig.cycle();
        if (!rig.kelvix->linkState().linkOpen) {
            EXPECT_NE(rig.status(), "Connected") << "cycle " << k;
        }
    }

    rig.device.setSilent(false);
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
    EXPECT_EQ(rig.status(), "Connected");
}

INSTANTIATE_TEST_SUITE_P(Paths, StatusLine, ::testing::Values(Path::Tcp, Path::Serial),
                         [](const auto& info) { return info.param == Path::Tcp ? "Tcp" : "Serial"; });

}  // namespace
}  // namespace kelvix::test
