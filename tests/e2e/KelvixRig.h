#pragma once
// The real program logic (no window, no engine thread) against the simulated controller
// running in the same process, over TCP or over a pseudo-terminal. Main cycles are run by
// hand, until a state is reached or a generous time has passed; waits are shortened.

#include "SimServer.h"
#include "app/FakeTimerPlatform.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace kelvix::test {

// The two ways the tests reach the simulated controller.
enum class Path { Tcp, Serial };

// A catalogue row by its sequence number.
inline const params::CatalogueRow& row(int seq)
{
    return params::catalogue()[static_cast<std::size_t>(seq - 1)];
}

// Seq 85 (CH1 current limit, float), seq 100 (CH1 target temperature, float).
constexpr int kCurrentLimit = 85;
constexpr int kTarget1 = 100;

class KelvixRig {
public:
    explicit KelvixRig(sim::DeviceIdentity identity = {},
                       QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : device(identity), locale_(locale)
    {
        app::buildMainWindow(window);
        window.subscribe([this](const ui::Change& change) {
            if (change.prop == ui::Prop::Text && change.element->name() == QLatin1String("label_status"))
                statuses.push_back(change.value.toString());
        });
    }

    ~KelvixRig()
    {
        if (kelvix)
            kelvix->closing();
        server.reset();
    }

    // Starts the simulator (TCP and pty) and the program with these options; "@tcp" and
    // "@pty" in the options stand for the simulator's address and pseudo-terminal.
    void start(QStringList options)
    {
        sim::ServerOptions so;
        so.tcpPort = 0;
        so.pty = true;
        so.trace = [this](const sim::TraceEntry& e) {
            if (!e.request)
                return;
            std::lock_guard<std::mutex> lock(traceMutex);
            requests.push_back(e.request->payload);
            frameTypes.push_back(e.request->type);
        };
        server = std::make_unique<sim::SimServer>(device, so);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        for (QString& o : options) {
            if (o == "@tcp")
                o = "127.0.0.1";
            if (o == "@pty")
                o = QString::fromStdString(server->ptyPath());
        }
        app::KelvixPlatform platform;
        platform.timer = std::make_unique<FakeTimerPlatform>();
        platform.link.sleep = [](int) {};
        platform.locale = locale_;
        kelvix = std::make_unique<app::Kelvix>(window, app::KelvixSettings{}, std::move(platform));
        kelvix->link().setTimeoutScale(0.5);  // short enough for silent-device cases, long enough for a loaded machine
        kelvix->connection().setEthernetPort(server->tcpPort());
        kelvix->load(QStringList{"kelvix"} + options);
    }

    void cycle() { kelvix->mainCycle().CommunicationManagement(); }

    // Safety net for waits: a broken program makes a test fail instead of hang. Waits are
    // bounded by time, never by a count of cycles: a cycle can take anything from microseconds
    // (nothing to do, a refused connection) to a timeout, and the simulator runs on its own
    // thread and clock.
    static constexpr std::chrono::milliseconds kGiveUp{20000};

    // Runs main cycles until `done` holds; false when `giveUp` has passed.
    template <typename Pred>
    bool cycleUntil(Pred done, std::chrono::milliseconds giveUp = kGiveUp)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > giveUp.count())
                return false;
            cycle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the device's thread gets its turn
        }
        return true;
    }

    // Waits (without running cycles) until `done` holds, e.g. a state of the simulated
    // device; false when `giveUp` has passed.
    template <typename Pred>
    static bool waitUntil(Pred done, std::chrono::milliseconds giveUp = kGiveUp)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > giveUp.count())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    bool connected() const { return kelvix->linkState().serviceComOk; }
    QString status() const { return window["label_status"].text(); }
    ui::Rgb indicator() const { return window["panel_connect"].backColor(); }

    std::vector<std::string> seen()
    {
        std::lock_guard<std::mutex> lock(traceMutex);
        return requests;
    }
    int countSeen(std::string_view prefix)
    {
        int n = 0;
        for (const std::string& r : seen())
            n += r.rfind(prefix, 0) == 0;
        return n;
    }
    void clearSeen()
    {
        std::lock_guard<std::mutex> lock(traceMutex);
        requests.clear();
        frameTypes.clear();
    }
    // The frame types ('#' control, '%' service) of the requests seen whose payload begins
    // with `prefix`, in order.
    std::string frameTypesOf(std::string_view prefix)
    {
        std::lock_guard<std::mutex> lock(traceMutex);
        std::string types;
        for (std::size_t k = 0; k < requests.size(); ++k)
            if (requests[k].rfind(prefix, 0) == 0)
                types += frameTypes[k];
        return types;
    }

    ui::WindowModel window;
    QStringList statuses;  // every status text shown, in order (the program's logic runs on this thread)
    sim::SimDevice device;
    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<app::Kelvix> kelvix;

private:
    QLocale locale_;
    std::mutex traceMutex;
    std::vector<std::string> requests;
    std::string frameTypes;  // one per request
};

}  // namespace kelvix::test
