// The engine thread: posted input runs in order on the engine thread, and a modal dialog
// blocks the logic without freezing either the engine's timers or the window's thread.

#include "app/Engine.h"
#include "ui/model/PeriodicTimer.h"
#include "ui/model/WindowModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include "support/EventPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace kelvix::app {
namespace {

using test::pumpUntil;

TEST(Engine, PostedWorkRunsInOrderOnTheEngineThread)
{
    Engine engine;
    engine.start();
    std::vector<int> order;
    std::atomic<bool> allOnEngine{true};
    for (int k = 0; k < 100; ++k)
        engine.post([&, k] {
            order.push_back(k);
            allOnEngine = allOnEngine && engine.onEngineThread();
        });
    engine.runBlocking([] {});
    ASSERT_EQ(order.size(), 100u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_TRUE(allOnEngine);
    EXPECT_FALSE(engine.onEngineThread());
}

TEST(Engine, MessageBoxBlocksTheLogicWhileTimersAndTheWindowThreadKeepRunning)
{
    Engine engine;
    engine.start();

    // The "window" is this thread: it receives the request, keeps its own timer running,
    // and answers only after the engine's chart timer has ticked several times.
    std::atomic<int> chartTicks{0};
    std::atomic<bool> asked{false};
    RemoteDialogHost::MessageReply pendingReply;
    RemoteDialogHost host(engine,
                          [&](const ui::MessageBoxRequest&, RemoteDialogHost::MessageReply reply) {
                              QMetaObject::invokeMethod(QCoreApplication::instance(), [&, reply] {
                                  pendingReply = reply;
                                  asked = true;
                              });
                          },
                          {});

    std::unique_ptr<ui::PeriodicTimer> chart;
    std::atomic<int> ticksWhenAnswered{-1};
    std::atomic<bool> logicResumed{false};
    std::atomic<int> postedClicksDuringWait{0};
    engine.runBlocking([&] {
        chart = std::make_unique<ui::PeriodicTimer>(5);
        chart->onTick([&] { ++chartTicks; });
        chart->enable();
    });
    engine.post([&] {
        const ui::DialogResult r =
            host.messageBox({"Read Configuration Error", "Error", ui::Buttons::YesNo, ui::Icon::Error});
        ticksWhenAnswered = chartTicks.load();
        logicResumed = (r == ui::DialogResult::Yes);
    });

    int windowTicks = 0;
    QTimer windowTimer;
    QObject::connect(&windowTimer, &QTimer::timeout, [&] { ++windowTicks; });
    windowTimer.start(5);

    ASSERT_TRUE(pumpUntil([&] { return asked.load(); }));
    const int ticksAtAsk = chartTicks;
    // While the dialog is open: a click posted to the engine still runs there.
    engine.post([&] { ++postedClicksDuringWait; });
    ASSERT_TRUE(
        pumpUntil([&] { return chartTicks >= ticksAtAsk + 3 && windowTicks >= 3 && postedClicksDuringWait == 1; }));
    EXPECT_FALSE(logicResumed) << "the logic waits for the answer";

    pendingReply(ui::DialogResult::Yes);
    ASSERT_TRUE(pumpUntil([&] { return logicResumed.load(); }));
    EXPECT_GE(ticksWhenAnswered, ticksAtAsk + 3);
    engine.runBlocking([&] { chart.reset(); });
}

TEST(Engine, StopEndsAnOpenDialogWait)
{
    auto engine = std::make_unique<Engine>();
    engine->start();
    RemoteDialogHost host(*engine, [](const ui::MessageBoxRequest&, RemoteDialogHost::MessageReply) {}, {});
    std::atomic<bool> returned{false};
    engine->post([&] {
        host.messageBox({"never answered", "Kelvix", ui::Buttons::OK, ui::Icon::Information});
        returned = true;
    });
    QThread::msleep(20);
    engine->stop();
    EXPECT_TRUE(returned);
}

TEST(Engine, ABlockingCallTheEngineNeverRunsEndsWhenTheEngineStops)
{
    // The engine's event loop ends inside the work it is running. Work queued while that work
    // runs is left for a later round the loop never starts, and is dropped with the engine's
    // context when the thread ends; the caller waiting for it must come back all the same.
    Engine engine;
    engine.start();
    std::atomic<bool> busy{false};
    std::atomic<bool> calling{false};
    engine.post([&] {
        busy = true;
        while (!calling)
            QThread::msleep(1);
        QThread::msleep(200);  // the caller queues its work right after it says it is calling
        QThread::currentThread()->quit();
    });
    while (!busy)
        QThread::msleep(1);
    std::atomic<bool> ran{false};
    std::promise<void> returned;
    std::future<void> callerBack = returned.get_future();
    std::thread caller([&] {
        calling = true;
        engine.runBlocking([&] { ran = true; });
        returned.set_value();
    });
    const bool back = callerBack.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    engine.stop();
    EXPECT_TRUE(back) << "runBlocking still waits after the engine stopped";
    EXPECT_FALSE(ran);
    if (back)
        caller.join();
    else
        caller.detach();
}

TEST(WindowModel, AnnouncesEveryChangeWithItsValueAndOrigin)
{
    ui::WindowModel model;
    model.add(ui::Kind::TabControl, "tabs");
    for (const char* p : {"a", "b", "c"}) {
        model.add(ui::Kind::TabPage, p, "tabs");
        model["tabs"].appendPage(p);
    }
    model.add(ui::Kind::ComboBox, "combo").setItems({"USB", "Ethernet"});
    model.add(ui::Kind::TextBox, "box");

    std::vector<ui::Change> seen;
    model.subscribe([&](const ui::Change& c) { seen.push_back(c); });

    model["tabs"].removePage("b");
    model["tabs"].appendPage("b");
    EXPECT_EQ(model["tabs"].pages(), QStringList({"a", "c", "b"}));
    EXPECT_TRUE(model["combo"].selectText("Ethernet"));
    EXPECT_FALSE(model["combo"].selectText("Serial"));
    model["combo"].setSelectedIndex(7);  // out of range: ignored
    model["box"].setText("12", ui::Origin::View);
    model["box"].setText("12");  // no change, no announcement

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].prop, ui::Prop::Pages);
    EXPECT_EQ(seen[1].value.toStringList(), QStringList({"a", "c", "b"}));
    EXPECT_EQ(seen[2].prop, ui::Prop::SelectedIndex);
    EXPECT_EQ(seen[2].value.toInt(), 1);
    EXPECT_EQ(seen[3].origin, ui::Origin::View);
    EXPECT_EQ(model["combo"].selectedText(), "Ethernet");
    EXPECT_THROW(model.add(ui::Kind::Label, "box"), std::logic_error);
}

}  // namespace
}  // namespace kelvix::app
