#include "app/Headless.h"

#include "app/Engine.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "app/Settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>

#include <csignal>
#include <memory>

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
volatile std::sig_atomic_t stopSignalFd = -1;
volatile std::sig_atomic_t stopGraceSeconds = 0;
volatile std::sig_atomic_t stopRequested = 0;

// Everything here is async-signal-safe: write, alarm and _exit.
void onStopSignal(int)
{
    if (stopRequested) {
        // A second stop signal: the user insists, so the program ends now.
        ::_exit(kStopDeadlineExitCode);
    }
    stopRequested = 1;
    ::alarm(static_cast<unsigned>(stopGraceSeconds));
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(stopSignalFd, &c, 1);
}

void onStopDeadline(int)
{
    static const char message[] = "kelvix: the shut-down did not finish in time; ending without it\n";
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(kStopDeadlineExitCode);
}

}  // namespace

void installStopSignals(int notifyFd, unsigned graceSeconds)
{
    stopSignalFd = notifyFd;
    stopGraceSeconds = static_cast<std::sig_atomic_t>(graceSeconds == 0 ? 1 : graceSeconds);
    stopRequested = 0;
    constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (const int stopSignal : kStopSignals)
        sigaddset(&action.sa_mask, stopSignal);  // one handler at a time: the second one sees the first
    action.sa_flags = SA_RESTART;
    action.sa_handler = onStopSignal;
    for (const int stopSignal : kStopSignals)
        ::sigaction(stopSignal, &action, nullptr);
    action.sa_handler = onStopDeadline;
    ::sigaction(SIGALRM, &action, nullptr);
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
    if (::pipe(signalPipe) != 0)
        return nullptr;
    installStopSignals(signalPipe[1], kStopGraceSeconds);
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
