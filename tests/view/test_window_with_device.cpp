// The whole program as a user drives it: the window, the engine thread with its real timers,
// the link over TCP and the simulated controller. A value typed into the window and written
// with "Write Config" reaches the device and comes back as the field's "Actual" value; one
// outside the device's limits colours its box and says why.

#include "SimServer.h"
#include "app/Engine.h"
#include "app/EngineInput.h"
#include "app/FakeTimerPlatform.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "link/HexCodec.h"
#include "ui/view/MainWindowView.h"
#include "ui/view/WindowLooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/EventPump.h"

#include <gtest/gtest.h>

#include <bit>

namespace kelvix::ui {
namespace {

using test::pumpUntil;

WindowModel& built(WindowModel& w)
{
    app::buildMainWindow(w);
    return w;
}

// The window, the engine and the simulated controller, connected over TCP.
class WindowWithDevice : public ::testing::Test {
protected:
    WindowWithDevice() : server(device, serverOptions()), input(engine), view(built(window), input)
    {
        started = server.start();
        engine.start();
        engine.runBlocking([&] {
            app::KelvixPlatform platform;
            platform.timer = std::make_unique<test::FakeTimerPlatform>();
            platform.locale = QLocale(QLocale::English, QLocale::UnitedStates);
            kelvix = std::make_unique<app::Kelvix>(window, app::KelvixSettings{}, std::move(platform));
            kelvix->connection().setEthernetPort(server.tcpPort());
            input.setMainCycle(&kelvix->mainCycle());
            kelvix->load({"kelvix", "/IP", "127.0.0.1"});
        });
        view.show();
    }
    ~WindowWithDevice() override
    {
        engine.runBlocking([&] {
            input.setMainCycle(nullptr);
            kelvix->closing();
            kelvix.reset();
        });
        engine.stop();
    }
    static sim::ServerOptions serverOptions()
    {
        sim::ServerOptions options;
        options.tcpPort = 0;
        return options;
    }
    // Waits until the link is up and the configuration can be written.
    bool connected()
    {
        auto* status = static_cast<QLabel*>(view.widget("label_status"));
        auto* write = view.widget("button_WriteConfig");
        return pumpUntil([&] { return status->text() == "Connected" && write->isEnabled(); }, 15000);
    }

    sim::SimDevice device;
    sim::SimServer server;
    bool started = false;
    WindowModel window;
    app::Engine engine;
    app::EngineInput input;
    MainWindowView view;
    std::unique_ptr<app::Kelvix> kelvix;
};

TEST_F(WindowWithDevice, TypedValueIsWrittenToTheDeviceAndShownAsActual)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(connected());
    auto* status = static_cast<QLabel*>(view.widget("label_status"));
    auto* write = static_cast<QPushButton*>(view.widget("button_WriteConfig"));
    auto* box = static_cast<QLineEdit*>(view.widget("textBox_PAR_TEMP1_REGUL_NOM"));
    auto* actual = static_cast<QLabel*>(view.widget("label_PAR_TEMP1_REGUL_NOM"));
    QTest::keyClicks(box, "30.5");
    QTest::mouseClick(write, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return actual->text() == "30.5"; }, 15000)) << actual->text().toStdString();
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(status->text(), "Connected");

    // The device holds the value now.
    sim::Request read;
    read.payload = "?PR0002001401";
    const sim::Reply reply = device.handle(read);
    ASSERT_EQ(reply.kind, sim::ReplyKind::Answer);
    EXPECT_EQ(std::bit_cast<float>(link::HexToUl(reply.payload, 0)), 30.5f);
}

// With a slow device a cycle takes seconds, and a write clicked meanwhile waits for the next
// one: its button says so until the write starts, then shows its caption again.
TEST_F(WindowWithDevice, AWriteThatWaitsForTheCycleSaysSoOnItsButton)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(connected());
    device.setReplyDelay(std::chrono::milliseconds(150));
    auto* write = static_cast<QPushButton*>(view.widget("button_WriteConfig"));
    auto* box = static_cast<QLineEdit*>(view.widget("textBox_PAR_TEMP1_REGUL_NOM"));
    auto* actual = static_cast<QLabel*>(view.widget("label_PAR_TEMP1_REGUL_NOM"));
    QTest::keyClicks(box, "31.5");
    QTest::mouseClick(write, Qt::LeftButton);
    EXPECT_TRUE(pumpUntil([&] { return write->text() == QString::fromUtf8("Write pending…"); }, 15000))
        << write->text().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return actual->text() == "31.5"; }, 30000)) << actual->text().toStdString();
    EXPECT_TRUE(pumpUntil([&] { return write->text() == "Write Config"; }, 15000)) << write->text().toStdString();
}

// Every value the device reported is shown whole, long numbers too (the NTC resistances of
// "Temperature Conversion"), and keeps a gap to the "New" box beside it.
TEST_F(WindowWithDevice, EveryDeviceValueFitsItsRoom)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(connected());
    auto* ntc = static_cast<QLabel*>(view.widget("label_PAR_TOBJ_NTC_R11"));
    ASSERT_NE(ntc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return ntc->text().size() > 6; }, 15000)) << ntc->text().toStdString();
    QTest::qWait(300);
    int values = 0;
    for (QGroupBox* group : view.findChildren<QGroupBox*>())
        for (QLabel* l : group->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (!l->objectName().startsWith(QLatin1String("label_PAR_")))
                continue;
            ++values;
            EXPECT_TRUE(textFits(l)) << l->objectName().toStdString() << " \"" << l->text().toStdString()
                                     << "\": needs " << textRoom(l) << ", has " << l->width();
        }
    EXPECT_GT(values, 300);
}

// A "New" box whose text would not be written as typed turns light red and says why.
TEST_F(WindowWithDevice, OutOfLimitInputTurnsRedWithTheReasonAsToolTip)
{
    ASSERT_TRUE(started);
    ASSERT_TRUE(connected());
    const QColor red(255, 192, 192);
    struct Case {
        const char* box;
        const char* typed;
        QString tip;
    } cases[] = {
        // Proximity width: the device allows 0 to 100.
        {"textBox_PAR_TEMP1_NOM_RAMP_T", "99999",
         QString::fromUtf8("Allowed: 0 to 100 \u2014 a larger value is written as 100")},
        {"textBox_PAR_TEMP1_NOM_RAMP_T", "-5",
         QString::fromUtf8("Allowed: 0 to 100 \u2014 a smaller value is written as 0")},
        {"textBox_PAR_TEMP2_NOM_RAMP_T", "abc", QString::fromUtf8("Not a number \u2014 not written")},
    };
    for (const Case& c : cases) {
        auto* box = static_cast<QLineEdit*>(view.widget(c.box));
        box->clear();
        QTest::keyClicks(box, c.typed);
        EXPECT_TRUE(
            pumpUntil([&] { return box->palette().color(QPalette::Base) == red && box->toolTip() == c.tip; }, 15000))
            << c.typed << ": " << box->toolTip().toStdString();
    }
    // A valid value clears colour and hint.
    auto* box = static_cast<QLineEdit*>(view.widget("textBox_PAR_TEMP1_NOM_RAMP_T"));
    box->clear();
    QTest::keyClicks(box, "5");
    EXPECT_TRUE(
        pumpUntil([&] { return box->palette().color(QPalette::Base) != red && box->toolTip().isEmpty(); }, 15000));
}

}  // namespace
}  // namespace kelvix::ui
