#pragma once
// The Qt window against the real engine thread and the program's logic, started with the
// given command line (no device unless the options name one), shown offscreen. Every input
// the window posts to the engine is also noted in `posted`.

#include "app/Engine.h"
#include "app/EngineInput.h"
#include "app/FakeTimerPlatform.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "ui/view/MainWindowView.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

namespace kelvix::test {

// Hands the view's input on to the engine and notes each as "element: what".
class NotedInput : public ui::UserInput {
public:
    explicit NotedInput(ui::UserInput& next) : next_(next) {}
    void click(const QString& e) override
    {
        posted << e + QStringLiteral(": click");
        next_.click(e);
    }
    void keyDown(const QString& e, int key) override
    {
        posted << e + QStringLiteral(": key %1").arg(key);
        next_.keyDown(e, key);
    }
    void textEdited(const QString& e, const QString& text) override
    {
        posted << e + QStringLiteral(": text ") + text;
        next_.textEdited(e, text);
    }
    void checkedChanged(const QString& e, bool on) override
    {
        posted << e + QStringLiteral(": checked %1").arg(on);
        next_.checkedChanged(e, on);
    }
    void selectionChanged(const QString& e, int k) override
    {
        posted << e + QStringLiteral(": selection %1").arg(k);
        next_.selectionChanged(e, k);
    }

    QStringList posted;

private:
    ui::UserInput& next_;
};

class RunningWindowTest : public ::testing::Test {
protected:
    explicit RunningWindowTest(QStringList args)
        : input(engine), noted(input), view((app::buildMainWindow(window), window), noted)
    {
        engine.start();
        engine.runBlocking([this, args] {
            app::KelvixPlatform platform;
            platform.timer = std::make_unique<test::FakeTimerPlatform>();
            kelvix = std::make_unique<app::Kelvix>(window, app::KelvixSettings{}, std::move(platform));
            input.setMainCycle(&kelvix->mainCycle());
            kelvix->load(args);
        });
        view.show();
    }
    ~RunningWindowTest() override
    {
        engine.runBlocking([this] {
            input.setMainCycle(nullptr);
            kelvix->closing();
            kelvix.reset();
        });
        engine.stop();
    }

    ui::WindowModel window;
    app::Engine engine;
    app::EngineInput input;
    NotedInput noted;
    ui::MainWindowView view;
    std::unique_ptr<app::Kelvix> kelvix;
};

}  // namespace kelvix::test
