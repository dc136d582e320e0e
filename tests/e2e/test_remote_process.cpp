// A test-stand session as processes: kelvix-sim on a loopback address of its own, kelvix
// --headless serving the remote protocol, and kelvixctl remote as the client.

#include "ProgramDir.h"
#include "support/FifoWithRescue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

// Bounds each single wait on a process; remote() allows twice this for one kelvixctl run.
constexpr int kRemoteGiveUpMs = 20000;  // safety net only

// SetUp starts the simulator, then kelvix against it, and returns only once kelvix has both
// printed its remote port and reported the device connected; TearDown terminates kelvix first,
// then the simulator, each wait bounded.
class RemoteProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A loopback address no other test run uses: the program always dials port 50000.
        const auto pid = static_cast<unsigned>(::getpid());
        deviceHost = QStringLiteral("127.91.%1.%2").arg((pid >> 8) & 0xFF).arg(1 + pid % 254);
        sim.start(kBinDir + "/kelvix-sim", {"--bind", deviceHost, "--reset-silence", "200"});
        ASSERT_TRUE(sim.waitForReadyRead(kRemoteGiveUpMs));
        // kelvix is started only after the simulator's first line shows it is serving on port
        // 50000.
        ASSERT_TRUE(sim.readLine().startsWith("tcp 50000"));

        // The remote port is given as 0 and the port actually used is read back from kelvix's log
        // below.
        kelvix.start(kBinDir + "/kelvix",
                     {"--headless", "/IP", deviceHost, "/RimoTCP_Interface", "0", "/RimoTCP_Bind", "127.0.0.1"});
        ASSERT_TRUE(kelvix.waitForStarted(kRemoteGiveUpMs));
        const QRegularExpression listening(R"(Remote interface listening on 127\.0\.0\.1:(\d+))");
        bool connected = false;
        QElapsedTimer clock;
        clock.start();
        // Log lines are read until both the port and a " status: Connected" line have been seen; a
        // second without output just re-checks the clock.
        while ((remotePort.isEmpty() || !connected) && clock.elapsed() < kRemoteGiveUpMs) {
            if (!kelvix.canReadLine() && !kelvix.waitForReadyRead(1000))
                continue;
            const QString line = QString::fromUtf8(kelvix.readLine());
            if (const auto m = listening.match(line); m.hasMatch())
                remotePort = m.captured(1);
            // Once a Connected line has been seen, the flag stays set even if later lines show
            // another status.
            connected = connected || line.contains(" status: Connected");
        }
        ASSERT_FALSE(remotePort.isEmpty());
        ASSERT_TRUE(connected);
    }

    void TearDown() override
    {
        kelvix.terminate();
        kelvix.waitForFinished(kRemoteGiveUpMs);
        sim.terminate();
        sim.waitForFinished(kRemoteGiveUpMs);
    }

    // kelvixctl remote with these messages on standard input; its output lines.
    QStringList remote(const QStringList& messages)
    {
        QProcess ctl;
        ctl.start(kBinDir + "/kelvixctl", {"remote", "127.0.0.1", remotePort, "-"});
        // The "-" argument makes kelvixctl read messages from standard input; the final newline
        // ends the last message and closing the channel ends the input.
        ctl.write(messages.join('\n').toUtf8() + '\n');
        ctl.closeWriteChannel();
        // A failed run yields one line carrying the client's standard error, so the caller's
        // comparison fails and shows why.
        if (!ctl.waitForFinished(kRemoteGiveUpMs * 2) || ctl.exitCode() != 0)
            return {"<kelvixctl failed: " + QString::fromUtf8(ctl.readAllStandardError()) + ">"};
        // SkipEmptyParts drops the empty piece after the trailing newline.
        return QString::fromUtf8(ctl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Asks until the reply is `wanted`; every reply seen, the last one `wanted` unless time ran out.
    QStringList poll(const QString& message, const QString& wanted)
    {
        QStringList seen;
        QElapsedTimer clock;
        clock.start();
        // Each try runs a fresh kelvixctl process, with no pause between tries.
        while (clock.elapsed() < kRemoteGiveUpMs) {
            seen << remote({message});
            if (seen.last() == wanted)
                break;
        }
        return seen;
    }

    QString deviceHost;
    QString remotePort;
    QProcess sim;
    QProcess kelvix;
};

TEST_F(RemoteProcess, StageWriteResetAndReconnect)
{
    // A "<" inside one message joins several commands, whose replies come back joined the same
    // way.
    EXPECT_EQ(remote({"Is Connected<IsFlashReady", "Bootloader|Get Status", "Get Parameter|Device Status"}),
              (QStringList{"OK<Yes", "Idle|0|", "Ready"}));
    EXPECT_EQ(remote({"Set Parameter|Operation.CH1 Output Stage.Set Current|1.5",
                      "Set Parameter|Operation.CH1 Output Stage Enable.Output Enable|Static ON", "Write Config"}),
              (QStringList{"OK", "OK", "OK"}));
    // The write takes effect over later cycles, so the status is polled until it reads Run.
    EXPECT_EQ(poll("Get Parameter|Device Status", "Run").last(), "Run");
    EXPECT_EQ(poll("IsFlashReady", "Yes").last(), "Yes");

    EXPECT_EQ(remote({"Reset TEC"}), QStringList{"OK"});
    const QStringList polls = poll("Is Connected", "OK");
    // The first poll right after the reset must still see the reset as pending.
    EXPECT_EQ(polls.front(), "Reset is pending");
    EXPECT_EQ(polls.last(), "OK") << polls.join(" | ").toStdString();
}

TEST_F(RemoteProcess, FirmwareFilesThatAreNoRegularFileOrCannotBeSentAreRefusedAndTheProgramStillStops)
{
    // A pipe nobody writes to: refused at once, the program goes on serving.
    kelvix::test::FifoWithRescue fifo;
    ASSERT_TRUE(fifo.created());
    // Start only accepts the request; the refusal shows up in the Get Status reply.
    EXPECT_EQ(remote({"Bootloader|Start|" + fifo.path()}), QStringList{"OK"});
    QStringList seen =
        poll("Bootloader|Get Status",
             "Error|0|Firmware Update Error. Cannot open the chosen file.. This is not a regular file: " + fifo.path());
    EXPECT_TRUE(seen.last().startsWith("Error|")) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen.last().contains("This is not a regular file")) << seen.last().toStdString();

    // A line that hides a frame that would set CH1's target temperature to 100 degrees.
    QTemporaryDir dir;
    const QString injection = dir.filePath("injection.hex");
    {
        QFile f(injection);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The carriage return at column 2 splits the line, which the expected error below names.
        f.write("X\r%000001PS000200140142C80000F50A\rX\n");
    }
    EXPECT_EQ(remote({"Bootloader|Start|" + injection}), QStringList{"OK"});
    seen = poll("Bootloader|Get Status",
                "Error|0|Firmware Update Error. Line 1 of the chosen file holds a carriage return inside the line "
                "(column 2): it is no firmware file, nothing was sent.");
    EXPECT_TRUE(seen.last().contains("Line 1 of the chosen file")) << seen.join(" | ").toStdString();
    // After the refusal the link still answers normally.
    EXPECT_EQ(remote({"Is Connected"}), QStringList{"OK"});  // refused without touching the link

    ::kill(static_cast<pid_t>(kelvix.processId()), SIGTERM);
    ASSERT_TRUE(kelvix.waitForFinished(kRemoteGiveUpMs));
    EXPECT_EQ(kelvix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelvix.exitCode(), 0);
    // The standard output not consumed in SetUp is still buffered here and must include the stop
    // report.
    EXPECT_TRUE(kelvix.readAllStandardOutput().contains("stopped"));
}

TEST(RemoteClientProcess, ConnectionFailureIsExitCodeOne)
{
    QProcess ctl;
    // Nothing is expected to listen on loopback port 1, so the connection fails.
    ctl.start(kBinDir + "/kelvixctl", {"remote", "--host", "127.0.0.1", "--port", "1", "Is Connected"});
    ASSERT_TRUE(ctl.waitForFinished(kRemoteGiveUpMs));
    EXPECT_EQ(ctl.exitCode(), 1);
    EXPECT_TRUE(ctl.readAllStandardError().contains("cannot connect"));
}

}  // namespace
