// Finding, identifying and keeping the link to the simulated controller, over TCP and over
// the serial path (the simulator's pseudo-terminal added with /Port).

#include "KelvixRig.h"

#include "app/ConnectionManager.h"

namespace kelvix::test {
namespace {

// TCP uses /IP @tcp, and the serial path uses /Port @pty.
QStringList optionsFor(Path path)
{
    return path == Path::Tcp ? QStringList{"/IP", "@tcp"} : QStringList{"/Port", "@pty"};
}

// Every TEST_P below runs once for each path in the instantiation at the end of the file.
class Connection : public ::testing::TestWithParam<Path> {};

TEST_P(Connection, SupportedFirmwareConnectsAndStartsTheService)
{
    KelvixRig rig;
    rig.start(optionsFor(GetParam()));
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
    EXPECT_EQ(rig.status(), "Connected");
    EXPECT_EQ(rig.indicator(), ui::colors::Lime);
    EXPECT_TRUE(rig.kelvix->linkState().bootloaderComOk);
    EXPECT_TRUE(rig.window["button_ExportConfig"].enabled());
    // Identification and version are each asked exactly once on a normal connect.
    EXPECT_EQ(rig.countSeen("?IF"), 1);
    EXPECT_EQ(rig.countSeen("?VI"), 1);
    if (GetParam() == Path::Serial) {
        EXPECT_EQ(rig.window["label_uc_Version"].text(), "5.01");
        // Only the serial path sends the speed change, exactly once.
        EXPECT_EQ(rig.countSeen("CS000F4240"), 1) << "switches the line to 1000000 baud";
    }
    // Read Config is checked only after one more cycle.
    rig.cycle();
    EXPECT_TRUE(rig.window["button_ReadConfig"].enabled());
}

// Expected link flags, indicator colour and status text for one firmware version. The version is
// in hundredths: 450 reads "V 4.50", and 69 reads "V 0.69".
struct VersionCase {
    std::uint16_t version;
    bool service;
    bool bootloader;
    ui::Rgb colour;
    const char* text;
};

TEST_P(Connection, VersionClassesDecideWhatTheLinkAllows)
{
    const VersionCase cases[] = {
        {450, false, true, ui::colors::Orange,
         "The Device Firmware V 4.50 is too old. Please update the Device Firmware by using this Software or use an "
         "older Service Software version!"},
        {510, false, false, ui::colors::Black,
         "The Device Firmware V 5.10 is too new. Please use an newer Service Software version!"},
        {69, false, false, ui::colors::Black,
         "The Device Firmware V 0.69 is too old. Please use an older Service Software version!"},
    };
    // Each version gets a fresh rig built from its own identity.
    for (const VersionCase& c : cases) {
        sim::DeviceIdentity id;
        id.version = c.version;
        KelvixRig rig(id);
        rig.start(optionsFor(GetParam()));
        ASSERT_TRUE(rig.cycleUntil([&] { return rig.status() == c.text; }))
            << c.version << ": " << rig.status().toStdString();
        // Two more cycles after the status appears, so that repeated version requests can be
        // counted.
        rig.cycle();
        rig.cycle();
        EXPECT_EQ(rig.kelvix->linkState().serviceComOk, c.service) << c.version;
        EXPECT_EQ(rig.kelvix->linkState().bootloaderComOk, c.bootloader) << c.version;
        EXPECT_EQ(rig.indicator(), c.colour) << c.version;
        if (!c.bootloader) {
            EXPECT_GE(rig.countSeen("?VI"), 3) << "an unsupported version is asked again every cycle";
        }
        // Only USB tells the remote server about the wrong version.
        EXPECT_EQ(rig.kelvix->linkState().wrongVersionConnected, GetParam() == Path::Serial) << c.version;
    }
}

TEST_P(Connection, DisabledServiceCommunicationConnectsWithoutAnyRequest)
{
    KelvixRig rig;
    // The checkbox is set before start, so the connect sends no service request at all.
    rig.window["checkBox_DisableSericeCom"].setChecked(true);
    rig.start(optionsFor(GetParam()));
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
    EXPECT_EQ(rig.indicator(), ui::colors::Lime);
    // The expected status text differs between the two paths.
    EXPECT_EQ(rig.status(), GetParam() == Path::Tcp ? "Connected: Serice functions disabled!"
                                                    : "Connected: Service functions disabled!");
    EXPECT_EQ(rig.countSeen("?IF"), 0);
    EXPECT_EQ(rig.countSeen("?VI"), 0);
    // Counting the "CS" prefix counts every speed-change request.
    EXPECT_EQ(rig.countSeen("CS"), 0) << "the line stays at the initial speed";
}

TEST_P(Connection, SilentDeviceDropsTheLinkAndItIsRebuilt)
{
    KelvixRig rig;
    rig.start(optionsFor(GetParam()));
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
    // While the device is silent, a direct parameter read returns no value and drops the link
    // within that call, with no cycle needed.
    rig.device.setSilent(true);
    EXPECT_FALSE(rig.kelvix->commands().PAR_Get(0x01020058, 1).has_value());
    EXPECT_FALSE(rig.connected());
    EXPECT_EQ(rig.status(), "Communication error with Device");
    EXPECT_EQ(rig.indicator(), ui::colors::Red);
    rig.device.setSilent(false);
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
    EXPECT_EQ(rig.status(), "Connected");
}

TEST_P(Connection, ResetIsFollowedByRecoveryWithoutTheErrorText)
{
    KelvixRig rig;
    // After a reset the device stays silent for 150 ms before it answers again.
    rig.device.setResetSilence(std::chrono::milliseconds(150));
    rig.start(optionsFor(GetParam()));
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
    const int boots = rig.device.bootCount();
    // The status history is cleared so that only texts shown after the reset are checked at the
    // end.
    rig.statuses.clear();
    rig.kelvix->flags().button_Reset = true;
    rig.cycle();
    // Nothing answers the reset before the check: wait until the simulator has read it.
    KelvixRig::waitUntil([&] { return rig.countSeen("RS") >= 1; });
    EXPECT_EQ(rig.countSeen("RS"), 1);
    EXPECT_TRUE(rig.kelvix->linkState().resetPending);
    // The next request finds the device restarting: the link drops quietly.
    static_cast<void>(rig.kelvix->commands().PAR_Get(0x01020058, 1));
    // The dropped link must not show the communication error text.
    EXPECT_NE(rig.status(), "Communication error with Device");
    // The program keeps cycling through the device's silence (however many cycles that takes)
    // and connects again once the device has restarted.
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.device.bootCount() > boots && rig.connected(); }))
        << rig.status().toStdString();
    EXPECT_FALSE(rig.statuses.contains("Communication error with Device")) << rig.statuses.join(" | ").toStdString();
    EXPECT_FALSE(rig.kelvix->linkState().resetPending);
    EXPECT_EQ(rig.status(), "Connected");
}

INSTANTIATE_TEST_SUITE_P(Paths, Connection, ::testing::Values(Path::Tcp, Path::Serial),
                         [](const auto& info) { return info.param == Path::Tcp ? "Tcp" : "Serial"; });

// A serial scan finds one device with a foreign identification. The status names it together with
// the expected string; the next cycle has no device left to try, so it reports none free, sets the
// timer to 2000 and restarts the scan.
TEST(SerialConnection, WrongIdentificationMovesOnAndRescans)
{
    sim::DeviceIdentity id;
    // Padded to 20 characters, the same length as the expected identification.
    id.identification = "OTHER DEVICE        ";
    KelvixRig rig(id);
    rig.start({"/Port", "@pty"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.status().contains("Expected: 4790-TEC SW G01     "); }));
    EXPECT_TRUE(rig.status().startsWith("Scanning USB: 1/1 Current Device OTHER DEVICE")) << rig.status().toStdString();
    rig.cycle();  // NextDevice: the only device was tried
    EXPECT_EQ(rig.status(), "No compatible device free");
    EXPECT_EQ(rig.kelvix->mainCycle().timer_com().interval(), 2000);
    EXPECT_EQ(rig.kelvix->connection().usb().state(), app::UsbConnection::State::ScanStart);
}

// The requested speed is the one the line already runs at, so no speed change is sent.
TEST(SerialConnection, EqualSpeedsSendNoSpeedChange)
{
    KelvixRig rig;
    rig.start({"/Port", "@pty", "/Speed", "57600"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
    EXPECT_EQ(rig.countSeen("CS"), 0);
}

// A device on address 3 stays silent when asked on address 7, and connects when asked on 3. The
// first rig is scoped so it is gone before the second one starts.
TEST(SerialConnection, DeviceOnAnotherAddressDoesNotAnswer)
{
    sim::DeviceIdentity id;
    id.address = 3;
    {
        KelvixRig rig(id);
        rig.start({"/Port", "@pty", "/DevAddr", "7"});
        ASSERT_TRUE(rig.cycleUntil([&] { return rig.status().contains("No Answer!"); }));
        EXPECT_EQ(rig.status(),
                  "Scanning USB: 1/1 Current Device:  No Answer! (Device Address does not match or "
                  "device is powered off)");
    }
    KelvixRig rig(id);
    rig.start({"/Port", "@pty", "/DevAddr", "3"});
    EXPECT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
}

// Over Ethernet a wrong identification keeps the link: each cycle asks ?IF once more, so two
// cycles add exactly two requests.
TEST(EthernetConnection, WrongIdentificationStaysAndAsksAgain)
{
    sim::DeviceIdentity id;
    id.identification = "OTHER DEVICE        ";
    KelvixRig rig(id);
    rig.start({"/IP", "@tcp"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.indicator() == ui::colors::Black; }));
    EXPECT_EQ(rig.status(),
              "The Firmware Identification String is not correct! OTHER DEVICE         | Expected: "
              "4790-TEC SW G01     ");
    const int asked = rig.countSeen("?IF");
    rig.cycle();
    rig.cycle();
    EXPECT_EQ(rig.countSeen("?IF"), asked + 2);
}

// With nothing listening, an attempt stays in WaitForConnection for eleven cycles and then returns
// to Connect with the link closed.
TEST(EthernetConnection, HostThatRefusesGetsElevenStepsPerAttempt)
{
    KelvixRig rig;
    rig.start({"/IP", "@tcp"});
    rig.server->stop();  // nothing listens any more
    rig.cycle();
    ASSERT_EQ(rig.kelvix->connection().eth().state(), app::EthConnection::State::WaitForConnection);
    // Checked before each of the eleven cycles; the twelfth check, after the loop, must find
    // Connect.
    for (int step = 1; step <= 11; ++step) {
        EXPECT_EQ(rig.kelvix->connection().eth().state(), app::EthConnection::State::WaitForConnection) << step;
        rig.cycle();
    }
    EXPECT_EQ(rig.kelvix->connection().eth().state(), app::EthConnection::State::Connect);
    EXPECT_FALSE(rig.kelvix->linkState().linkOpen);
}

}  // namespace
}  // namespace kelvix::test
