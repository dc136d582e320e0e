#include "app/Headless.h"

#include "app/Engine.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "app/Settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace kelvix::app {

HeadlessConsole::HeadlessConsole(std::FILE* out) : out_(out) {}

void HeadlessConsole::print(const QString& kind, const QString& text)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    std::fprintf(out_, "%s %s: %s\n", qPrintable(stamp), qPrintable(kind), qPrintable(line));
    std::fflush(out_);
}

void HeadlessConsole::attach(ui::WindowModel& window)
{
    window.subscribe([this](const ui::Change& change) {
        const QString& name = change.element->name();
        if (change.prop == ui::Prop::Text && name == QLatin1String("label_status"))
            print(QStringLiteral("status"), change.value.toString());
        else if (change.prop == ui::Prop::AppendLine && name == QLatin1String("textBox_debug"))
            print(QStringLiteral("debug"), change.value.toString());
        else if (change.prop == ui::Prop::Text && name == QLatin1String("Form1"))
            print(QStringLiteral("title"), change.value.toString());
    });
    window.setDialogHost(this);
}

ui::DialogResult HeadlessConsole::messageBox(const ui::MessageBoxRequest& request)
{
    const bool question = request.buttons == ui::Buttons::YesNo;
    print(QStringLiteral("message"),
          QStringLiteral("[%1] %2 -> %3").arg(request.caption, request.text, question ? "No" : "OK"));
    return question ? ui::DialogResult::No : ui::DialogResult::OK;
}

std::optional<QString> HeadlessConsole::fileDialog(const ui::FileDialogRequest& request)
{
    print(QStringLiteral("file dialog"), QStringLiteral("%1 -> Cancel").arg(request.dialogName));
    return std::nullopt;
}

namespace {

int signalPipe[2] = {-1, -1};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int stopSignal : kStopSignals)
        sigaddset(&set, stopSignal);
    return set;
}

// The stop signals are taken by this thread alone, synchronously: no handler ever interrupts
// another thread, so nothing depends on where a signal happens to land (a thread in a lock, a
// sanitizer runtime that defers handlers). The first signal cues the shut-down; a second one, or
// the end of the grace period, ends the process at once.
void watchStopSignals(int notifyFd, unsigned graceSeconds)
{
    const sigset_t set = stopSignalSet();
    while (::sigwaitinfo(&set, nullptr) < 0) {
    }
    const char cue = 1;
    [[maybe_unused]] const auto written = ::write(notifyFd, &cue, 1);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(graceSeconds == 0 ? 1 : graceSeconds);
    // A wait cut short (EINTR, as after a stop and continue) goes on with the time that is left.
    for (auto left = deadline - Clock::now(); left > Clock::duration::zero(); left = deadline - Clock::now()) {
        const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec wait{static_cast<time_t>(whole.count()),
                            static_cast<long>(std::chrono::nanoseconds(left - whole).count())};
        if (::sigtimedwait(&set, nullptr, &wait) > 0)
            ::_exit(kStopDeadlineExitCode);  // a second stop signal: the user insists
        if (errno != EINTR)
            break;  // the grace period is over
    }
    static const char message[] = "kelvix: the shut-down did not finish in time; ending without it\n";
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(kStopDeadlineExitCode);
}

}  // namespace

bool installStopSignals(int notifyFd, unsigned graceSeconds)
{
    // Blocked here, the signals stay blocked in every thread started from now on (threads
    // inherit the mask), so the kernel keeps them for the watching thread's sigwaitinfo.
    const sigset_t set = stopSignalSet();
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    try {
        std::thread(watchStopSignals, notifyFd, graceSeconds).detach();
    } catch (const std::system_error&) {
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return false;
    }
    return true;
}

bool prepareStopSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return false;
    return installStopSignals(signalPipe[1], kStopGraceSeconds);
}

std::optional<QString> takeOptionValue(QStringList& args, const QString& option)
{
    std::optional<QString> value;
    for (qsizetype k = args.indexOf(option); k >= 0; k = args.indexOf(option)) {
        if (k + 1 < args.size()) {
            value = args[k + 1];
            args.remove(k, 2);
        } else {
            args.remove(k);
        }
    }
    return value;
}

std::unique_ptr<QSocketNotifier> quitOnStopSignals(QCoreApplication& app)
{
    if (signalPipe[0] < 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    return notifier;
}

int runHeadless(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::unique_ptr<QSocketNotifier> stopNotifier = quitOnStopSignals(app);
    if (!stopNotifier)
        return 1;

    ui::WindowModel window;
    app::buildMainWindow(window);
    HeadlessConsole console(stdout);
    console.attach(window);

    QStringList args = app.arguments();
    args.removeAll(QStringLiteral("--headless"));
    const std::optional<QString> realTimeLog = takeOptionValue(args, QStringLiteral("--realtime-log"));

    Engine engine;
    engine.start();
    std::unique_ptr<Kelvix> kelvix;
    engine.runBlocking([&] {
        kelvix = std::make_unique<Kelvix>(window, loadSettings());
        kelvix->load(args);
    });
    // Ends the logic on its own thread, then the thread.
    const auto shutDown = [&] {
        engine.runBlocking([&] {
            kelvix->closing();
            kelvix.reset();
        });
        engine.stop();
    };
    if (realTimeLog) {
        bool started = false;
        QString reason;
        engine.runBlocking([&] {
            started = kelvix->samples().startLogging(*realTimeLog);
            reason = kelvix->samples().log().errorText();
        });
        if (!started) {
            std::fprintf(stderr, "kelvix: cannot write the real-time log %s: %s\n", qPrintable(*realTimeLog),
                         qPrintable(reason));
            shutDown();
            return 2;
        }
    }

    const int code = app.exec();

    shutDown();
    std::fprintf(stdout, "stopped\n");
    return code;
}

}  // namespace kelvix::app
