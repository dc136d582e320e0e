#pragma once
// Hands the user's input from the view to the engine thread, where it runs as a click
// handler would: between main cycles, in the order it was made.

#include "app/Engine.h"
#include "app/Form1.h"
#include "ui/model/UserInput.h"

#include <atomic>

namespace kelvix::app {

class EngineInput final : public ui::UserInput {
public:
    explicit EngineInput(Engine& engine) : engine_(engine) {}

    // Set on the engine thread once the logic exists; input before that is dropped.
    void setForm(Form1* form) { form_.store(form); }

    void click(const QString& element) override {
        post([element](Form1& f) { f.click(element); });
    }
    void keyDown(const QString& element, int keyCode) override {
        post([element, keyCode](Form1& f) { f.keyDown(element, keyCode); });
    }
    void textEdited(const QString& element, const QString& text) override {
        post([element, text](Form1& f) { f.textEdited(element, text); });
    }
    void checkedChanged(const QString& element, bool checked) override {
        post([element, checked](Form1& f) { f.checkedChanged(element, checked); });
    }
    void selectionChanged(const QString& element, int index) override {
        post([element, index](Form1& f) { f.selectionChanged(element, index); });
    }

private:
    template <typename Fn>
    void post(Fn fn) {
        engine_.post([this, fn] {
            if (Form1* f = form_.load())
                fn(*f);
        });
    }

    Engine& engine_;
    std::atomic<Form1*> form_{nullptr};
};

}  // namespace kelvix::app
