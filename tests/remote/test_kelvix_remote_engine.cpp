// The remote commands over the real program logic with no device: the window fields, action
// flags and link state they act on, and the program components behind the procedure commands.

#include "app/FakeTimerPlatform.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "link/LinkFixture.h"
#include "params/Limits.h"
#include "remote/FakeRemoteEngine.h"  // PrintTo for QString
#include "remote/KelvixRemoteEngine.h"
#include "remote/RemoteCommands.h"
#include "remote/RemoteFraming.h"
#include "remote/RemoteNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvix::test {
namespace {

class KelvixRemote : public ::testing::Test {
protected:
    KelvixRemote()
    {
        app::buildMainWindow(window);
        app::KelvixPlatform platform;
        platform.timer = std::make_unique<FakeTimerPlatform>();
        platform.link.sleep = [](int) {};
        kelvix = std::make_unique<app::Kelvix>(window, app::KelvixSettings{}, std::move(platform));
        engine = &kelvix->remoteEngine();
        commands = std::make_unique<remote::RemoteCommands>(*engine, QLocale::c());
    }

    // The reply without ">" and CR LF.
    QString send(const QString& body)
    {
        const QString wire = remote::finishReply(
            commands->ProcessMessage(body),
            {.serviceComOk = engine->serviceComOk(), .wrongVersionConnected = engine->wrongVersionConnected()});
        return wire.mid(wire.startsWith('>') ? 1 : 0).chopped(2);
    }

    ui::WindowModel window;
    std::unique_ptr<app::Kelvix> kelvix;
    remote::KelvixRemoteEngine* engine = nullptr;
    std::unique_ptr<remote::RemoteCommands> commands;
};

TEST_F(KelvixRemote, EveryRemoteNameAddressesAFieldOfTheWindowOfItsKind)
{
    using Kind = remote::SetTarget::Kind;
    QStringList missing;
    for (const auto& t : remote::setParameterTargets()) {
        if (t.kind == Kind::ActionFlag)
            continue;
        const QString name = QString::fromLatin1(t.field.data(), static_cast<qsizetype>(t.field.size()));
        const ui::Element* e = window.find(name);
        if (!e) {
            missing << name;
            continue;
        }
        EXPECT_EQ(e->kind(), t.kind == Kind::TextField ? ui::Kind::TextBox : ui::Kind::ComboBox) << t.name;
    }
    for (const auto& t : remote::getParameterTargets()) {
        const QString name = QString::fromLatin1(t.field.data(), static_cast<qsizetype>(t.field.size()));
        const ui::Element* e = window.find(name);
        if (!e)
            missing << name;
        else
            EXPECT_EQ(e->kind(), ui::Kind::Label) << t.name;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

// The two values a client reads that are no catalogue rows come from their owners (the device
// status display, the USB connection), never from what a label holds: here the labels say
// something neither owner has shown.
TEST_F(KelvixRemote, DeviceStatusAndBranchIdAreTheOwnersValuesNotTheLabels)
{
    for (const char* name : {"label_DriverStatus", "label_ComBranchId"}) {
        window[name].setText(QStringLiteral("Run"));
        window[name].setRaw(QStringLiteral("Run"));
    }
    kelvix->mainCycle().CommunicationManagement();  // no device: the status display shows no state
    EXPECT_EQ(send("Get Parameter|Device Status"), "");
    EXPECT_EQ(send("Get Parameter|Debug.Com Internals.Branch ID"), "");
}

// The reply comes from the parameter model's check of the staged value against the device's
// limits, whatever colour the box had before; without known limits it says the value could not
// be checked (the value stays staged, as typed).
TEST_F(KelvixRemote, SetParameterAnswersFromTheCheckOfTheStagedValue)
{
    const QString set = QStringLiteral("Set Parameter|Operation.CH1 Output Stage.Set Current|");
    ui::Element& box = window["textBox_PAR_TEC1_Set_I"];
    EXPECT_EQ(send(set + "abc"), "Error limits not known: read the configuration first");
    EXPECT_EQ(send(set + "1"), "Error limits not known: read the configuration first");
    EXPECT_EQ(box.text(), "1");

    const int seq = params::ParameterModel::seqOf("textBox_PAR_TEC1_Set_I");
    const params::CatalogueRow& row = *params::rowBySeq(seq);
    kelvix->binding().PAR_LimitStoreSaveNewLimit(row.identifier, row.instance, params::test::floatLimits(-2, 2));
    struct Case {
        const char* text;
        const char* reply;
    };
    const Case cases[] = {{"1", "OK"},
                          {"-2", "OK"},
                          {"", "OK"},
                          {"2.5", "Error value out of Range"},
                          {"-7", "Error value out of Range"},
                          {"abc", "Error value out of Range"}};
    for (const ui::Rgb before : {ui::colors::Window, ui::colors::InvalidInput}) {
        for (const Case& c : cases) {
            box.setBackColor(before);
            EXPECT_EQ(send(set + c.text), c.reply) << c.text;
            EXPECT_EQ(box.text(), c.text);
            EXPECT_EQ(kelvix->binding().model()[seq].staged.text, c.text);
        }
    }
}

TEST_F(KelvixRemote, DropDownsAreSetEvenWhenDisabled)
{
    ui::Element& mode = window["comboBox_PAR_TEC_EN2"];
    mode.setEnabled(false);
    EXPECT_EQ(send("Set Parameter|Operation.CH2 Output Stage Enable.Output Enable|HW Enable"), "OK");
    EXPECT_EQ(mode.selectedText(), "HW Enable");
    EXPECT_EQ(send("Set Parameter|Operation.CH2 Output Stage Enable.Output Enable|"), "OK");
    EXPECT_EQ(mode.selectedText(), "");
}

TEST_F(KelvixRemote, CommandsRaiseTheProgramsActionFlags)
{
    ASSERT_EQ(send("Read Config<Write Config<Reset TEC<Set Parameter|Expert.ADS Self Check.CH2 Settings.Set Trigger|1"),
              "ERROR COM<ERROR COM<OK<OK");
    const maintenance::ActionFlags& f = kelvix->flags();
    EXPECT_TRUE(f.button_ReadConfig_Clicked);
    EXPECT_TRUE(f.button_WriteConfig_Clicked);
    EXPECT_TRUE(f.button_Reset);
    EXPECT_TRUE(f.button_AdsSelfTest2_Start);
    EXPECT_FALSE(f.button_AdsSelfTest1_Start);
}

TEST_F(KelvixRemote, LinkStateDecidesIsConnected)
{
    link::LinkState& link = kelvix->linkState();
    // A reset holds "Reset is pending" until the service link is initialised again, also
    // after the USB identification has consumed the link's own reset flag.
    link.resetPending = true;
    link.resetAwaitingService = true;
    EXPECT_EQ(send("Is Connected"), "Reset is pending");
    link.resetPending = false;
    EXPECT_EQ(send("Is Connected"), "Reset is pending");
    link.resetAwaitingService = false;
    link.wrongVersionConnected = true;
    EXPECT_EQ(send("Is Connected"), "WORNG_VERSION_CONNECTED");
    link.serviceComOk = true;
    EXPECT_EQ(send("Is Connected"), "OK");
}

TEST_F(KelvixRemote, WindowStateBehindTheSmallCommands)
{
    EXPECT_EQ(send("Import Expert TMeas|No"), "OK");
    EXPECT_TRUE(window["checkBox_ImportExpertSettings"].checked());
    EXPECT_EQ(send("Import Expert TMeas|Yes"), "OK");
    EXPECT_FALSE(window["checkBox_ImportExpertSettings"].checked());

    EXPECT_EQ(send("IsFlashReady"), "Yes");
    window["button_Reset"].setEnabled(false);
    EXPECT_EQ(send("IsFlashReady"), "No");

    EXPECT_EQ(send("Bootloader|Get Status"), "Idle|0|");
}

TEST_F(KelvixRemote, ProcedureCommandsReachTheProgramsComponents)
{
    // The unique identifier comes from the special functions' stored copy ("NA" before "?ID").
    EXPECT_EQ(send("Get Parameter|Monitor.UniqueId"), "NA");
    // No device: the defaults list is empty, so no entry matches.
    EXPECT_EQ(send("Temp ADC Calibration|Load Hardware depending Default Settings|x"), "Error value not available");
    // A remote start fills in the path and silences the update's message boxes.
    EXPECT_EQ(send("Bootloader|Start|/tmp/kelvix-remote.hex"), "OK");
    EXPECT_EQ(window["textBox_BootloaderPath"].text(), "/tmp/kelvix-remote.hex");
    EXPECT_FALSE(kelvix->firmwareUpdate().showsMessageBoxes());
    // An empty sample cache adds no reply part.
    EXPECT_EQ(send("DSO|GET ALL DATA"), "");
    // The export runs the INI walk into the file.
    const QString path =
        QDir::temp().filePath(QStringLiteral("kelvix-remote-export-%1.ini").arg(QCoreApplication::applicationPid()));
    QFile::remove(path);
    EXPECT_EQ(send("Export Config|" + path), "OK");
    EXPECT_TRUE(QFile::exists(path));
    QFile::remove(path);
}

TEST_F(KelvixRemote, ConfigPathsInTheFileSystemsEncodingAndLinkLoopsLeftAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto files = [&] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    };
    // The path as its bytes arrive: UTF-8, one character per byte.
    const QString name = QString::fromUtf8("\u00FCn\u00EF \u20AC.ini");
    const QString received = QString::fromLatin1(QFile::encodeName(dir.filePath(name)));
    EXPECT_EQ(send("Export Config|" + received), "OK");
    EXPECT_EQ(files(), QStringList{name});
    EXPECT_EQ(send("Import Config|" + received), "OK");

    ASSERT_TRUE(QFile::link(dir.filePath("b.ini"), dir.filePath("a.ini")));
    ASSERT_TRUE(QFile::link(dir.filePath("a.ini"), dir.filePath("b.ini")));
    const QString reply = send("Export Config|" + dir.filePath("a.ini"));
    EXPECT_TRUE(reply.startsWith("ERROR Exception: ") && reply.contains("loop")) << reply.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("a.ini")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath("b.ini")).isSymLink());
    EXPECT_EQ(files(), (QStringList{"a.ini", "b.ini", name}));
}

TEST_F(KelvixRemote, DeviceReadsWithoutALinkFailCleanly)
{
    EXPECT_EQ(send("Read ZoComParameter|100|1"),
              "ERROR Exception: the device did not answer the read of parameter 100 instance 1");
    EXPECT_EQ(send("DSO|SET RECORD MODE|2"), "ERROR COM");
}

TEST(KelvixRemoteDevice, ReadZoComParameterAsksWithAControlFrame)
{
    // The device answers the metadata read only on its control channel.
    ui::WindowModel window;
    app::buildMainWindow(window);
    auto fake = std::make_unique<link::test::FakeBridge>();
    link::test::FakeBridge& bridge = *fake;
    bridge.onWrite = [](link::test::FakeBridge& b, std::string_view frame) {
        const link::test::Req r = link::test::parseRequest(frame);
        if (r.type == link::kControlFrame && r.payload == "?VM006401")
            b.queue(link::test::answerTo(r, "01" + std::string(28, '-') + "FFFFFFD6"));
    };
    app::KelvixPlatform platform;
    platform.timer = std::make_unique<FakeTimerPlatform>();
    platform.bridge = std::move(fake);
    platform.link.sleep = [](int) {};
    app::Kelvix kelvix(window, app::KelvixSettings{}, std::move(platform));
    kelvix.link().usb().attemptMs = 5;
    kelvix.linkState().linkOpen = true;
    remote::RemoteCommands commands(kelvix.remoteEngine(), QLocale::c());

    const QString wire = remote::finishReply(commands.ProcessMessage("Read ZoComParameter|100|1"),
                                             {.serviceComOk = true, .wrongVersionConnected = false});
    EXPECT_EQ(wire, ">-42\r\n");
    ASSERT_EQ(bridge.writes.size(), 1u);
    EXPECT_EQ(bridge.writes[0].front(), link::kControlFrame);
}

}  // namespace
}  // namespace kelvix::test
