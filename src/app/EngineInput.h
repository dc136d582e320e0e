#pragma once
// Hands the user's input from the view to the engine thread, where it runs as a click
// handler would: between main cycles, in the order it was made.

#include "app/Engine.h"
#include "app/MainCycle.h"
#include "ui/model/UserInput.h"

#include <atomic>

namespace kelvix::app {

class EngineInput final : public ui::UserInput {
public:
    explicit EngineInput(Engine& engine) : engine_(engine) {}

    // Set on the engine thread once the logic exists; input before that is dropped.
    void setMainCycle(MainCycle* form) { mainCycle_.store(form); }

    void click(const QString& element) override
    {
        post([element](MainCycle& f) { f.click(element); });
    }
    void keyDown(const QString& element, int keyCode) override
    {
        post([element, keyCode](MainCycle& f) { f.keyDown(element, keyCode); });
    }
    void textEdited(const QString& element, const QString& text) override
    {
        post([element, text](MainCycle& f) { f.textEdited(element, text); });
    }
    void checkedChanged(const QString& element, bool checked) override
    {
        post([element, checked](MainCycle& f) { f.checkedChanged(element, checked); });
    }
    void selectionChanged(const QString& element, int index) override
    {
        post([element, index](MainCycle& f) { f.selectionChanged(element, index); });
    }

private:
    template <typename Fn>
    void post(Fn fn)
    {
        engine_.post([this, fn] {
            if (MainCycle* f = mainCycle_.load())
                fn(*f);
        });
    }

    Engine& engine_;
    std::atomic<MainCycle*> mainCycle_{nullptr};
};

}  // namespace kelvix::app
