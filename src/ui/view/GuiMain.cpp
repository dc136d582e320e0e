#include "ui/view/GuiMain.h"

#include "app/Engine.h"
#include "app/EngineInput.h"
#include "app/Headless.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "app/Settings.h"
#include "ui/view/MainWindowView.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <memory>

#ifdef KELVIX_WITH_XCB
#include <QtGui/qguiapplication_platform.h>
#include <sys/socket.h>
#include <xcb/xcb.h>
#endif

namespace kelvix::ui {

void useDisplayDefaults()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

void tuneDisplayConnection()
{
#ifdef KELVIX_WITH_XCB
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    // A full-screen picture at 1920 x 1200 in 32 bits; the kernel caps it at its own limit.
    int bytes = 1920 * 1200 * 4;
    setsockopt(xcb_get_file_descriptor(x11->connection()), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
#endif
}

int runWindow(int argc, char** argv)
{
    useDisplayDefaults();
    QApplication app(argc, argv);
    tuneDisplayConnection();
    // The layout is laid out in pixels for a small dialog font.
    QFont font = app.font();
    font.setPointSizeF(8.0);
    app.setFont(font);

    // SIGINT, SIGTERM and SIGHUP (a logout, a service manager, `kill`) end the program as
    // closing the window does: the shut-down below still runs (log files closed, the device
    // and the remote port released).
    const std::unique_ptr<QSocketNotifier> stopNotifier = app::quitOnStopSignals(app);

    WindowModel window;
    app::buildMainWindow(window);

    app::Engine engine;
    app::EngineInput input(engine);
    MainWindowView view(window, input);
    app::RemoteDialogHost dialogs(
        engine, [&view](const MessageBoxRequest& r, auto reply) { view.askMessage(r, std::move(reply)); },
        [&view](const FileDialogRequest& r, auto reply) { view.askFile(r, std::move(reply)); });
    window.setDialogHost(&dialogs);

    engine.start();
    std::unique_ptr<app::Kelvix> kelvix;
    const QStringList args = app.arguments();
    engine.runBlocking([&] {
        kelvix = std::make_unique<app::Kelvix>(window, app::loadSettings());
        input.setMainCycle(&kelvix->mainCycle());
        kelvix->load(args);
    });

    if (const QScreen* screen = app.primaryScreen()) {
        // On a small screen the window opens as large as the screen allows (room left for the
        // window frame); the page scrolls, the controls at its foot stay in sight.
        const QRect room = screen->availableGeometry();
        view.resize(std::min(view.width(), room.width() - 16), std::min(view.height(), room.height() - 40));
        view.move(room.center() - view.rect().center());
    }
    view.show();
    const int code = app.exec();

    engine.runBlocking([&] {
        input.setMainCycle(nullptr);
        kelvix->closing();
        kelvix.reset();
    });
    engine.stop();
    return code;
}

}  // namespace kelvix::ui
