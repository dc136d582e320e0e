#pragma once
// A window with the catalogue's fields, a link that is up, a fake device loaded with limits for
// every numeric row, and the real binding engine over them. CommError drops the link and
// writes the link error into the status line, as the link layer does.

#include "FakeParameterDevice.h"
#include "app/MainWindowLayout.h"
#include "binding/BindingEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kelvix::params::testing {

class RecordingDialogs final : public ui::DialogHost {
public:
    std::vector<ui::MessageBoxRequest> boxes;
    ui::DialogResult messageBox(const ui::MessageBoxRequest& r) override
    {
        boxes.push_back(r);
        return ui::DialogResult::OK;
    }
    std::optional<QString> fileDialog(const ui::FileDialogRequest&) override { return std::nullopt; }
};

class EngineFixture : public ::testing::Test {
protected:
    explicit EngineFixture(QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates))
    {
        app::buildMainWindow(window);
        window.setDialogHost(&dialogs);
        link.linkOpen = true;
        link.serviceComOk = true;
        device.loadCatalogueDefaults();
        engine = std::make_unique<BindingEngine>(
            window, device, link, [this] { onCommError(); }, [this](const QString& s) { trace.push_back(s); },
            std::move(locale));
    }

    void onCommError()
    {
        ++commErrors;
        link.dropLink();
        window["label_status"].setText("Communication error with Device");
    }

    // Limits first (mode 9), then values (mode 0), as the connection manager does.
    void connectDevice()
    {
        engine->PAR_Config(WalkMode::Limits);
        engine->PAR_Config(WalkMode::Read);
    }

    ui::Element& el(const char* name) { return window[QString::fromLatin1(name)]; }

    ui::WindowModel window;
    RecordingDialogs dialogs;
    link::LinkState link;
    int commErrors = 0;
    std::vector<QString> trace;
    FakeParameterDevice device{link, [this] { onCommError(); }};
    std::unique_ptr<BindingEngine> engine;
};

}  // namespace kelvix::params::testing
