// The whole program as a user drives it: the window, the engine thread with its real timers,
// the link over TCP and the simulated controller. A value typed into the window and written
// with "Write Config" reaches the device and comes back as the field's "Actual" value.

#include "SimServer.h"
#include "app/Engine.h"
#include "app/EngineInput.h"
#include "app/FakeTimerPlatform.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "link/HexCodec.h"
#include "ui/view/MainWindowView.h"

#include <QApplication>
#include <QElapsedTimer>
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

TEST(WindowWithDevice, TypedValueIsWrittenToTheDeviceAndShownAsActual)
{
    sim::SimDevice device;
    sim::ServerOptions options;
    options.tcpPort = 0;
    sim::SimServer server(device, options);
    ASSERT_TRUE(server.start());

    WindowModel window;
    app::Engine engine;
    app::EngineInput input(engine);
    MainWindowView view(built(window), input);
    std::unique_ptr<app::Kelvix> kelvix;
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

    auto* status = static_cast<QLabel*>(view.widget("label_status"));
    auto* write = static_cast<QPushButton*>(view.widget("button_WriteConfig"));
    ASSERT_TRUE(pumpUntil([&] { return status->text() == "Connected" && write->isEnabled(); }, 15000))
        << status->text().toStdString();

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

    engine.runBlocking([&] {
        input.setMainCycle(nullptr);
        kelvix->closing();
        kelvix.reset();
    });
    engine.stop();
}

}  // namespace
}  // namespace kelvix::ui
