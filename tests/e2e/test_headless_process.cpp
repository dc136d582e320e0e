// kelvix --headless as a process against kelvix-sim on a pseudo-terminal: it reports what the
// window would show on standard output, reaches "Connected", and stops cleanly on SIGTERM
// and SIGINT.

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kBinDir = QStringLiteral(KELVIX_BIN_DIR);
constexpr int kGiveUpMs = 15000;  // safety net only

QString readLineFrom(QProcess& p)
{
    while (!p.canReadLine())
        if (!p.waitForReadyRead(kGiveUpMs))
            return {};
    return QString::fromUtf8(p.readLine()).trimmed();
}

class HeadlessProcess : public ::testing::TestWithParam<int> {};

TEST_P(HeadlessProcess, ConnectsThroughTheSerialPathAndStopsOnSignal)
{
    QProcess sim;
    sim.start(kBinDir + "/kelvix-sim", {"--pty"});
    const QString ptyLine = readLineFrom(sim);
    ASSERT_TRUE(ptyLine.startsWith("pty ")) << ptyLine.toStdString();

    QProcess kelvix;
    kelvix.start(kBinDir + "/kelvix", {"--headless", "/Port", ptyLine.mid(4), "/DevAddr", "0"});
    ASSERT_TRUE(kelvix.waitForStarted(kGiveUpMs));

    const QRegularExpression stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (\w[\w ]*): (.*)$)");
    QStringList statuses;
    bool titled = false;
    for (QString line = readLineFrom(kelvix); !line.isNull(); line = readLineFrom(kelvix)) {
        const auto m = stamped.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        if (m.captured(1) == "title")
            titled = true;
        if (m.captured(1) == "status")
            statuses << m.captured(2);
        if (statuses.contains("Connected"))
            break;
    }
    EXPECT_TRUE(titled);
    ASSERT_TRUE(statuses.contains("Connected")) << statuses.join(" | ").toStdString();
    EXPECT_EQ(statuses.front(), "Scanning USB: ...");

    ::kill(static_cast<pid_t>(kelvix.processId()), GetParam());
    ASSERT_TRUE(kelvix.waitForFinished(kGiveUpMs));
    EXPECT_EQ(kelvix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelvix.exitCode(), 0);
    EXPECT_TRUE(kelvix.readAllStandardOutput().contains("stopped"));

    sim.terminate();
    sim.waitForFinished(kGiveUpMs);
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessProcess, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
