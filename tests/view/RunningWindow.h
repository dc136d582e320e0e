#pragma once
// The Qt window against the real engine thread and the program's logic, started with the
// given command line (no device unless the options name one), shown offscreen.

#include "app/Engine.h"
#include "app/EngineInput.h"
#include "app/FakeTimerPlatform.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "ui/view/MainWindowView.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelvix::test {

class RunningWindowTest : public ::testing::Test {
protected:
    explicit RunningWindowTest(QStringList args) : input(engine), view((app::buildMainWindow(window), window), input)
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
    ui::MainWindowView view;
    std::unique_ptr<app::Kelvix> kelvix;
};

}  // namespace kelvix::test
