// kelvix --headless as a process against kelvix-sim rewriting most of its answers into
// malformed payloads (framed with a correct CRC, so only the program's decoders see them):
// the program keeps running through it and connects again once the answers are sound.

#include "ProgramDir.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr int kMangledAnswersGiveUpMs = 30000;  // safety net only
constexpr int kMangledPhaseMs = 4000;           // how long the program faces the malformed answers
constexpr int kDevicePort = 50000;              // the port the program reaches a device on over Ethernet

enum class Path { Tcp, Serial };

// Reads a process's standard output line by line.
class Lines {
public:
    explicit Lines(QProcess& process) : process_(process) {}
    // The next line, or a null string when none came within `ms` (or the process ended).
    QString next(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine()) {
            const int left = ms - static_cast<int>(clock.elapsed());
            if (left <= 0 || !process_.waitForReadyRead(left))
                return {};
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

private:
    QProcess& process_;
};

// One line to the simulator's control port and its answer.
QString control(quint16 port, const QString& command)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(kMangledAnswersGiveUpMs))
        return QStringLiteral("error cannot connect");
    socket.write((command + '\n').toUtf8());
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kMangledAnswersGiveUpMs))
            return QStringLiteral("error no answer");
    return QString::fromUtf8(socket.readLine()).trimmed();
}

// The requests the simulator has handled so far ("status" answers "... requests N ...").
qint64 requestsHandled(quint16 controlPort)
{
    static const QRegularExpression count(R"(requests (\d+))");
    const auto m = count.match(control(controlPort, QStringLiteral("status")));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

struct Simulator {
    ~Simulator()
    {
        process.terminate();
        if (!process.waitForFinished(kMangledAnswersGiveUpMs))
            process.kill();
    }
    QProcess process;
    QString host;     // Tcp: the loopback address it listens on
    QString ptyPath;  // Serial
    quint16 controlPort = 0;
};

// Starts kelvix-sim with answers mangled. Over TCP the program only knows the device port
// 50000, so each simulator gets its own loopback address (127.x.y.z) for it; another
// address is tried when that one is taken.
bool startSimulator(Simulator& sim, Path path, const QString& fault, std::string& why)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        QStringList args{"--control", "0", "--fault", fault};
        if (path == Path::Tcp) {
            const unsigned pick = static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(attempt) * 104729u;
            sim.host = QStringLiteral("127.%1.%2.%3")
                           .arg(1 + pick % 250)
                           .arg((pick / 250) % 250)
                           .arg(2 + (pick / 62500) % 250);
            args << "--host" << sim.host << "--tcp" << QString::number(kDevicePort);
        } else {
            args << "--pty";
        }
        sim.process.start(kBinDir + "/kelvix-sim", args);
        Lines out(sim.process);
        const QString first = out.next(kMangledAnswersGiveUpMs);
        const QString second = out.next(kMangledAnswersGiveUpMs);
        if (first.startsWith("tcp ") || first.startsWith("pty ")) {
            sim.ptyPath = first.startsWith("pty ") ? first.mid(4) : QString();
            sim.controlPort = second.startsWith("control ") ? second.mid(8).toUShort() : 0;
            if (sim.controlPort != 0)
                return true;
        }
        why = "kelvix-sim " + args.join(' ').toStdString() + ": " + sim.process.readAllStandardError().toStdString();
        sim.process.kill();
        sim.process.waitForFinished(kMangledAnswersGiveUpMs);
    }
    return false;
}

class MangledAnswersProcess : public ::testing::TestWithParam<Path> {};

TEST_P(MangledAnswersProcess, ProgramKeepsRunningAndConnectsAgainOnceTheAnswersAreSound)
{
    Simulator sim;
    std::string why;
    ASSERT_TRUE(startSimulator(sim, GetParam(), QStringLiteral("mangle 60 11"), why)) << why;

    QProcess kelvix;
    const QStringList where =
        GetParam() == Path::Tcp ? QStringList{"/IP", sim.host} : QStringList{"/Port", sim.ptyPath, "/DevAddr", "0"};
    kelvix.start(kBinDir + "/kelvix", QStringList{"--headless"} + where);
    ASSERT_TRUE(kelvix.waitForStarted(kMangledAnswersGiveUpMs));
    Lines out(kelvix);

    const QRegularExpression statusLine(R"(^\S+ \S+ status: (.*)$)");
    QStringList tail;  // the last lines, for the failure message
    QString lastStatus;
    auto take = [&](const QString& line) {
        tail << line;
        if (tail.size() > 30)
            tail.removeFirst();
        const auto m = statusLine.match(line);
        if (m.hasMatch())
            lastStatus = m.captured(1);
    };
    auto context = [&] {
        return "last status: " + lastStatus.toStdString() + "\nexit: " + std::to_string(kelvix.exitStatus()) + "/" +
               std::to_string(kelvix.exitCode()) + "\nstderr: " + kelvix.readAllStandardError().toStdString() +
               "\nlast lines:\n" + tail.join('\n').toStdString();
    };

    // The program faces the malformed answers for a while.
    const qint64 before = requestsHandled(sim.controlPort);
    QElapsedTimer phase;
    phase.start();
    while (phase.elapsed() < kMangledPhaseMs && kelvix.state() == QProcess::Running)
        for (QString line = out.next(50); !line.isNull(); line = out.next(0))
            take(line);
    ASSERT_EQ(kelvix.state(), QProcess::Running) << context();
    EXPECT_GT(requestsHandled(sim.controlPort), before) << "the program kept talking to the device";

    // Sound answers again: the program reaches "Connected" and keeps talking.
    ASSERT_EQ(control(sim.controlPort, QStringLiteral("clear")), "ok");
    QElapsedTimer recovery;
    recovery.start();
    const qint64 atClear = requestsHandled(sim.controlPort);
    while ((lastStatus != "Connected" || requestsHandled(sim.controlPort) <= atClear + 10) &&
           recovery.elapsed() < kMangledAnswersGiveUpMs && kelvix.state() == QProcess::Running)
        for (QString line = out.next(50); !line.isNull(); line = out.next(0))
            take(line);
    EXPECT_EQ(lastStatus, "Connected") << context();
    ASSERT_EQ(kelvix.state(), QProcess::Running) << context();

    kelvix.terminate();
    ASSERT_TRUE(kelvix.waitForFinished(kMangledAnswersGiveUpMs));
    EXPECT_EQ(kelvix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelvix.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, MangledAnswersProcess, ::testing::Values(Path::Tcp, Path::Serial),
                         [](const auto& info) { return info.param == Path::Tcp ? "Tcp" : "Serial"; });

}  // namespace
