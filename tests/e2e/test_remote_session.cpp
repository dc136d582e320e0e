// The remote protocol end to end inside one process: the real program logic with its remote
// server, driven over TCP, against the simulated controller. Main cycles run by hand.

#include "KelvixRig.h"
#include "link/FrameCodec.h"
#include "support/RemoteClient.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <bit>
#include <thread>

namespace kelvix::test {
namespace {

class RemoteSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.device.setResetSilence(std::chrono::milliseconds(150));
        rig.start({"/IP", "@tcp", "/RimoTCP_Interface", "0", "/RimoTCP_Bind", "127.0.0.1"});
        ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();
        ASSERT_TRUE(rig.cycleUntil([&] { return rig.kelvix->remoteServer().listeningPort() != 0; }));
        ASSERT_TRUE(client.connect(rig.kelvix->remoteServer().listeningPort()));
        // Served from here on: a second connection is turned away, not queued behind this one.
        ASSERT_TRUE(rig.cycleUntil([&] { return rig.kelvix->remoteServer().clientConnected(); }));
    }

    // One message and its reply without the ">" and the CR LF.
    std::string ask(const std::string& body)
    {
        if (!client.send(">" + body + "\r"))
            return "<send failed>";
        const std::optional<std::string> line = client.reply([this] { rig.cycle(); });
        if (!line)
            return "<no reply>";
        std::string text = line->substr(0, line->size() - 2);
        return text.empty() || text[0] != '>' ? text : text.substr(1);
    }

    // Asks until the reply is `wanted`; the replies seen on the way, or nothing on time-out.
    std::optional<std::vector<std::string>> askUntil(const std::string& body, const std::string& wanted)
    {
        std::vector<std::string> seen;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < KelvixRig::kGiveUp.count()) {
            seen.push_back(ask(body));
            if (seen.back() == wanted)
                return seen;
        }
        return std::nullopt;
    }

    const QString& text(const char* field) { return rig.window[field].text(); }

    KelvixRig rig;
    RemoteClient client;
};

constexpr char kSetCurrent[] = "Set Parameter|Operation.CH1 Output Stage.Set Current|";
constexpr char kSetEnable[] = "Set Parameter|Operation.CH1 Output Stage Enable.Output Enable|";

TEST_F(RemoteSession, StagedTextIsCheckedAgainstTheDeviceLimitsAndWrittenByWriteConfig)
{
    const std::optional<sim::Parameter> current = rig.device.parameter(0x20004, 1);
    ASSERT_TRUE(current.has_value());
    ASSERT_LE(std::bit_cast<float>(current->min), 1.5f);
    ASSERT_GE(std::bit_cast<float>(current->max), 1.5f);
    ASSERT_LT(std::bit_cast<float>(current->max), 99999.0f);

    EXPECT_EQ(ask(std::string(kSetCurrent) + "99999"), "Error value out of Range");
    EXPECT_EQ(text("textBox_PAR_TEC1_Set_I"), "99999") << "the text stays staged";
    EXPECT_EQ(rig.window["textBox_PAR_TEC1_Set_I"].backColor(), ui::colors::InvalidInput);
    EXPECT_EQ(ask(std::string(kSetCurrent) + "abc"), "Error value out of Range");

    EXPECT_EQ(ask(std::string(kSetCurrent) + "1.5"), "OK");
    EXPECT_EQ(text("textBox_PAR_TEC1_Set_I"), "1.5");
    EXPECT_NE(rig.window["textBox_PAR_TEC1_Set_I"].backColor(), ui::colors::InvalidInput);

    EXPECT_EQ(ask("Write Config"), "OK");
    EXPECT_EQ(text("textBox_PAR_TEC1_Set_I"), "") << "a written entry is emptied";
    EXPECT_EQ(rig.device.parameter(0x20004, 1)->value, std::bit_cast<std::uint32_t>(1.5f));
}

TEST_F(RemoteSession, DropDownTakesOnlyAnEntryWithExactlyThatText)
{
    EXPECT_EQ(ask(std::string(kSetEnable) + "Static ON"), "OK");
    EXPECT_EQ(rig.window["comboBox_PAR_TEC_EN1"].selectedText(), "Static ON");
    EXPECT_EQ(ask(std::string(kSetEnable) + "static on"), "Error value not available");
    EXPECT_EQ(rig.window["comboBox_PAR_TEC_EN1"].selectedText(), "Static ON");
}

TEST_F(RemoteSession, EscapedGreaterThanReachesTheField)
{
    // Not a number, so out of range; the text is staged with ">" in place of "$3E".
    EXPECT_EQ(ask("Set Parameter|ZO.System Settings.Device Type|1$3E2"), "Error value out of Range");
    EXPECT_EQ(text("textBox_PAR_DEVICE_TYPE"), "1>2");
}

TEST_F(RemoteSession, ReadsRawValuesAndParameterMetadata)
{
    EXPECT_EQ(ask("Get Parameter|Device Status"), "Ready");
    // The device runs once an output stage is switched on.
    EXPECT_EQ(ask(std::string(kSetEnable) + "Static ON<Write Config"), "OK<OK");
    const std::optional<std::vector<std::string>> status = askUntil("Get Parameter|Device Status", "Run");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(ask("Get Parameter|Monitor.CH1 Output Stage Monitoring.Actual Output Current"),
              "Error Parameter not supported");

    rig.device.addParameter16(sim::floatParameter(4000, 2, -10, 100, 25.0f));
    rig.device.addParameter16(sim::intParameter(4001, 1, -10, 10, -7));
    EXPECT_EQ(ask("Read ZoComParameter|4000|2<Read ZoComParameter|4001|1"), "2.500000E+01<-7");
    // The device saves the written values to its flash first.
    EXPECT_TRUE(askUntil("IsFlashReady", "Yes").has_value());
}

TEST_F(RemoteSession, RecordModeIsWrittenToTheDevice)
{
    rig.device.addParameter16(sim::intParameter(0xCC55, 1, -100, 100, 0));
    EXPECT_EQ(ask("DSO|SET RECORD MODE|3"), "OK");
    EXPECT_EQ(static_cast<std::int32_t>(rig.device.parameter16(0xCC55, 1)->value), 3);
}

// A configuration taken from the device, changed in one value and brought back through the
// remote commands: the import only stages, the write puts exactly that change on the device.
TEST_F(RemoteSession, ImportedConfigurationReachesTheDeviceOnlyWithWriteConfig)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("stand.ini");
    ASSERT_EQ(ask("Export Config|" + path.toStdString()), "OK");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString ini = QString::fromLatin1(file.readAll());
    file.close();
    const QRegularExpression target(QStringLiteral("(?m)^label_PAR_TEMP1_REGUL_NOM=[^\r\n]*"));
    ASSERT_TRUE(ini.contains(target)) << ini.left(400).toStdString();
    ini.replace(target, QStringLiteral("label_PAR_TEMP1_REGUL_NOM=31.25"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ini.toLatin1());
    file.close();

    const std::uint32_t ch2Before = rig.device.parameter(0x20014, 2)->value;
    const std::uint32_t currentBefore = rig.device.parameter(0x20004, 1)->value;
    ASSERT_NE(rig.device.parameter(0x20014, 1)->value, std::bit_cast<std::uint32_t>(31.25f));

    EXPECT_EQ(ask("Import Config|" + path.toStdString()), "OK");
    EXPECT_EQ(text("textBox_PAR_TEMP1_REGUL_NOM"), "31.25");
    for (int k = 0; k < 5; ++k)
        rig.cycle();
    EXPECT_NE(rig.device.parameter(0x20014, 1)->value, std::bit_cast<std::uint32_t>(31.25f))
        << "an import alone must not write";

    EXPECT_EQ(ask("Write Config"), "OK");
    EXPECT_EQ(rig.device.parameter(0x20014, 1)->value, std::bit_cast<std::uint32_t>(31.25f));
    EXPECT_EQ(rig.device.parameter(0x20014, 2)->value, ch2Before);
    EXPECT_EQ(rig.device.parameter(0x20004, 1)->value, currentBefore);
    EXPECT_EQ(text("textBox_PAR_TEMP1_REGUL_NOM"), "") << "a written entry is emptied";
}

struct FrameCase {
    const char* label;
    const char* message;
    const char* reply;
    const char* payload;  // the payload the command puts on the wire
    char frame;           // its frame type
};

class RemoteFrames : public RemoteSession, public ::testing::WithParamInterface<FrameCase> {};

// Every remote command that reaches the device sends its requests in the frame type the device
// expects for them.
TEST_P(RemoteFrames, DeviceRequestsGoInTheirFrameType)
{
    rig.device.addParameter16(sim::floatParameter(4000, 2, -10, 100, 25.0f));
    rig.device.addParameter16(sim::intParameter(0xCC55, 1, -100, 100, 0));
    rig.clearSeen();
    EXPECT_EQ(ask(GetParam().message), GetParam().reply);
    const std::string types = rig.frameTypesOf(GetParam().payload);
    ASSERT_FALSE(types.empty()) << "no " << GetParam().payload << " request was sent";
    EXPECT_EQ(types, std::string(types.size(), GetParam().frame)) << GetParam().payload;
}

INSTANTIATE_TEST_SUITE_P(
    Remote, RemoteFrames,
    ::testing::Values(
        FrameCase{"zocom_metadata", "Read ZoComParameter|4000|2", "2.500000E+01", "?VM", link::kControlFrame},
        FrameCase{"read_config_values", "Read Config", "OK", "?PX", link::kServiceFrame},
        FrameCase{"read_config_texts", "Read Config", "OK", "?VB", link::kControlFrame},
        FrameCase{"write_config", "Set Parameter|Operation.CH1 Output Stage.Set Current|1.25<Write Config", "OK<OK",
                  "PS", link::kServiceFrame},
        FrameCase{"record_mode", "DSO|SET RECORD MODE|3", "OK", "VS", link::kServiceFrame},
        FrameCase{"reset", "Reset TEC", "OK", "RS", link::kServiceFrame}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RemoteSession, IsConnectedReportsThePendingResetUntilTheLinkIsBack)
{
    const int boots = rig.device.bootCount();
    EXPECT_EQ(ask("Reset TEC"), "OK");
    const std::optional<std::vector<std::string>> polls = askUntil("Is Connected", "OK");
    ASSERT_TRUE(polls.has_value());
    EXPECT_EQ(polls->front(), "Reset is pending");
    EXPECT_GT(rig.device.bootCount(), boots);
}

TEST_F(RemoteSession, PlaceholderReportsTheLinkFailureOfTheCycleInBetween)
{
    EXPECT_EQ(ask("Read Config"), "OK");
    rig.server.reset();  // the device is gone
    EXPECT_EQ(ask("Read Config"), "ERROR COM");
    EXPECT_EQ(ask("Is Connected"), "ERROR COM");
}

// Garbled device answers (right CRC, wrong payload) are failed reads: the client learns that
// the read did not succeed instead of an "OK" over values made up from them.
TEST_F(RemoteSession, ReadConfigOverGarbledAnswersReportsTheFailure)
{
    EXPECT_EQ(ask("Read Config"), "OK");
    rig.device.mangleAnswers(100, 3);
    EXPECT_EQ(ask("Read Config"), "ERROR COM");
    rig.device.clearFaults();
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
    EXPECT_EQ(ask("Read Config"), "OK");
}

TEST_F(RemoteSession, BadInputLeavesTheLinkUp)
{
    std::string noise(300 * 1024, 'x');
    for (std::size_t k = 0; k < noise.size(); k += 997)
        noise[k] = static_cast<char>(0x80 + k % 128);
    // Sent from a thread of its own: the program takes 1 KB per cycle, on this thread.
    std::thread sender([&] { static_cast<void>(client.send(noise)); });
    const bool cutOff =
        rig.cycleUntil([&] { return rig.kelvix->remoteServer().state() == remote::RemoteServer::State::Listening; });
    sender.join();
    ASSERT_TRUE(cutOff);
    EXPECT_TRUE(rig.connected());
    RemoteClient next;
    ASSERT_TRUE(next.connect(rig.kelvix->remoteServer().listeningPort()));
    ASSERT_TRUE(next.send(">Is Connected\r"));
    EXPECT_EQ(next.reply([this] { rig.cycle(); }), ">OK\r\n");
}

}  // namespace
}  // namespace kelvix::test
