// kelvix as a Unix tool, run as a process with a controlled environment: --help and --version
// answer on standard output without a display, and a window without a display ends with one
// line on standard error and exit status 2 instead of an abort in Qt's platform plugin; the window
// ends on a stop signal as it does when it is closed.

#include "ProgramDir.h"
#include "app/MainCycle.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

constexpr int kProgramInfoGiveUpMs = 15000;  // safety net only

struct Outcome {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// The environment of this test without any display, plus `extra`.
QProcessEnvironment environmentWithoutDisplay(const QStringList& extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const QString& assignment : extra)
        env.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
    return env;
}

Outcome runKelvix(const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kBinDir + "/kelvix", args);
    Outcome r;
    if (!p.waitForFinished(kProgramInfoGiveUpMs)) {
        p.kill();
        p.waitForFinished(kProgramInfoGiveUpMs);
        ADD_FAILURE() << "kelvix " << args.join(' ').toStdString() << " did not end";
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(ProgramInfoProcess, HelpPrintsTheUsageWithoutADisplay)
{
    for (const QString& flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        SCOPED_TRACE(flag.toStdString());
        const Outcome r = runKelvix({"/DevAddr", "3", flag}, environmentWithoutDisplay());
        EXPECT_EQ(r.status, QProcess::NormalExit);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.startsWith("Usage: kelvix ")) << r.out.toStdString();
        for (const char* option : {"--headless", "--version", "/IP", "/DevAddr", "/RimoTCP_Interface", "/Port"})
            EXPECT_TRUE(r.out.contains(QLatin1String("  ") + QLatin1String(option))) << option;
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST(ProgramInfoProcess, VersionPrintsTheVersionOfTheWindowTitle)
{
    const Outcome r = runKelvix({"--version"}, environmentWithoutDisplay());
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("kelvix %1\n").arg(QString::asprintf("%0.2f", kelvix::app::kSoftwareVersion)));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

struct NoDisplayCase {
    const char* label;
    QStringList args;
    QStringList env;  // added to an environment without a display
};

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, WindowEndsWithOneLineAndStatusTwo)
{
#ifndef KELVIX_GUI
    GTEST_SKIP() << "this build has no window: kelvix always runs headless";
#endif
    const NoDisplayCase& c = GetParam();
    const Outcome r = runKelvix(c.args, environmentWithoutDisplay(c.env));
    EXPECT_EQ(r.status, QProcess::NormalExit) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith("kelvix: no display")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("--headless")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
}

const NoDisplayCase kNoDisplayCases[] = {
    {"no_arguments", {}, {}},
    {"slash_options", {"/IP", "127.0.0.1", "/DevAddr", "3"}, {}},
    {"x11_platform_chosen", {}, {"QT_QPA_PLATFORM=xcb"}},
    {"empty_display", {}, {"DISPLAY="}},
};

INSTANTIATE_TEST_SUITE_P(Table, NoDisplay, ::testing::ValuesIn(kNoDisplayCases),
                         [](const auto& info) { return std::string(info.param.label); });

// --headless needs no display: it runs as always (its first line is a stamped report, not the
// no-display message) and stops on SIGTERM with status 0.
TEST(ProgramInfoProcess, HeadlessRunsWithoutADisplay)
{
    QProcess p;
    p.setProcessEnvironment(environmentWithoutDisplay());
    p.start(kBinDir + "/kelvix", {"--headless", "/NoUSBDelay"});
    ASSERT_TRUE(p.waitForStarted(kProgramInfoGiveUpMs));
    while (!p.canReadLine() && p.state() == QProcess::Running)
        if (!p.waitForReadyRead(kProgramInfoGiveUpMs))
            break;
    const QString first = QString::fromUtf8(p.readLine()).trimmed();
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    const QRegularExpression stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \w[\w ]*: )");
    EXPECT_TRUE(stamped.match(first).hasMatch()) << first.toStdString();

    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(kProgramInfoGiveUpMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// SIGTERM, SIGINT and SIGHUP end the window as closing it does: the shut-down runs and the exit
// status is 0, where a program without a handler is killed by the signal.
class WindowStop : public ::testing::TestWithParam<int> {};

TEST_P(WindowStop, EndsNormallyOnSignal)
{
#ifndef KELVIX_GUI
    GTEST_SKIP() << "this build has no window";
#endif
    // A remote port and a device address of this run's own: the window is up once the port
    // takes a connection, and no controller answers on that address.
    const auto pid = static_cast<unsigned>(::getpid());
    const auto port = static_cast<quint16>(40000 + (pid % 6000) * 3 + static_cast<unsigned>(GetParam() % 3));
    const QString device = QStringLiteral("127.93.%1.%2").arg((pid >> 8) & 0xFF).arg(1 + pid % 254);
    QProcess kelvix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kelvix.setProcessEnvironment(env);
    kelvix.start(kBinDir + "/kelvix",
                 {"/IP", device, "/RimoTCP_Interface", QString::number(port), "/RimoTCP_Bind", "127.0.0.1"});
    ASSERT_TRUE(kelvix.waitForStarted(kProgramInfoGiveUpMs));
    bool up = false;
    QElapsedTimer clock;
    clock.start();
    while (!up && clock.elapsed() < kProgramInfoGiveUpMs && kelvix.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        up = probe.waitForConnected(500);
        if (!up)
            QThread::msleep(100);
    }
    ASSERT_TRUE(up) << kelvix.readAllStandardError().toStdString();

    ::kill(static_cast<pid_t>(kelvix.processId()), GetParam());
    ASSERT_TRUE(kelvix.waitForFinished(kProgramInfoGiveUpMs));
    EXPECT_EQ(kelvix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelvix.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowStop, ::testing::Values(SIGTERM, SIGINT, SIGHUP), [](const auto& info) {
    return info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP";
});

}  // namespace
