// The kelvix-sim and kelvixctl programs as processes: start-up output, a TCP exchange, the
// frame encoder piped into the decoder.

#include "ProgramDir.h"
#include "link/FrameCodec.h"
#include "link/FrameText.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace kelvix;

namespace {

// Runs the simulator and control programs as child processes and checks what they print and
// answer. SimProcess starts kelvix-sim from kBinDir, hands out its standard output a line at a
// time, and stops it when it goes out of scope. exchange sends one request over a TCP socket and
// decodes replies until enough arrive or a wait times out. The first test reads the port the
// simulator prints, then sends two version requests. The last pipes the output of kelvixctl's
// encoder, with noise in front, into its decoder.
constexpr int kSimGiveUpMs = 5000;  // safety net only

class SimProcess {
public:
    // The start does not wait; if the program never runs, line() returns an empty string after its
    // wait.
    explicit SimProcess(const QStringList& args) { process_.start(kBinDir + "/kelvix-sim", args); }
    ~SimProcess()
    {
        // Asks the process to end, then kills it if it is still running after the give-up time, so
        // a hung simulator does not outlive the test.
        process_.terminate();
        if (!process_.waitForFinished(kSimGiveUpMs))
            process_.kill();
    }
    // The next line the simulator prints on standard output.
    QString line()
    {
        // A single ready-read may bring only part of a line, so this keeps waiting until a whole
        // line is buffered.
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(kSimGiveUpMs))
                return {};
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

std::vector<link::DecodedReply> exchange(QTcpSocket& socket, const QByteArray& request, std::size_t want)
{
    socket.write(request);
    socket.waitForBytesWritten(kSimGiveUpMs);
    // A new parser for each call keeps a frame split across reads together within this exchange.
    link::FrameParser parser;
    std::vector<link::DecodedReply> replies;
    // Ends once `want` replies are decoded or a wait passes with nothing read, so a silent peer
    // yields fewer replies; callers check the count.
    while (replies.size() < want && socket.waitForReadyRead(kSimGiveUpMs)) {
        const QByteArray bytes = socket.readAll();
        for (auto& r : link::decodeReplies(parser, std::string_view(bytes.constData(), bytes.size())))
            replies.push_back(std::move(r));
    }
    return replies;
}

}  // namespace

TEST(SimProcess, PrintsItsPortAndServesTcp)
{
    SimProcess sim({"--tcp", "0", "--version", "450", "--fault", "stale 1"});
    const QString first = sim.line();
    ASSERT_TRUE(first.startsWith("tcp ")) << first.toStdString();
    // The port follows the four characters "tcp "; it must not be zero.
    const quint16 port = first.mid(4).toUShort();
    ASSERT_NE(port, 0);

    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    ASSERT_TRUE(socket.waitForConnected(kSimGiveUpMs));
    // Only the first 15 bytes of the built frame are sent; the request carries sequence 7, and the
    // stale reply carries 6.
    const auto stale = exchange(socket, QByteArray(link::BuildRequestFrame('%', 0, "?VI", 7).bytes().data(), 15), 1);
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_EQ(stale[0].sequenceNr, 6);  // the fault given on the command line
    const auto ok = exchange(socket, QByteArray(link::BuildRequestFrame('%', 0, "?VI", 8).bytes().data(), 15), 1);
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].sequenceNr, 8);
    EXPECT_EQ(ok[0].payload.substr(0, 4), "01C2");  // version 450
}

TEST(SimProcess, RejectsUnknownOptionsWithUsage)
{
    SimProcess sim({"--no-such-option"});
    ASSERT_TRUE(sim.process().waitForFinished(kSimGiveUpMs));
    EXPECT_EQ(sim.process().exitCode(), 2);
    EXPECT_TRUE(sim.process().readAllStandardError().contains("usage: kelvix-sim"));
}

TEST(CtlProcess, EncodedFramesDecodeBack)
{
    const QString ctl = kBinDir + "/kelvixctl";
    if (!QFileInfo::exists(ctl))
        GTEST_SKIP() << "kelvixctl is not built";

    QProcess encode;
    encode.start(ctl, {"frame", "encode", "%", "0", "1", "?IF"});
    ASSERT_TRUE(encode.waitForFinished(kSimGiveUpMs));
    EXPECT_EQ(encode.exitCode(), 0);
    EXPECT_EQ(encode.readAllStandardOutput(), "%000001?IF1FD3\\r\ncrc 0x1FD3\n");

    QProcess answer;
    answer.start(ctl, {"frame", "encode", "--raw", "answer", "0x1F", "513", "+05"});
    ASSERT_TRUE(answer.waitForFinished(kSimGiveUpMs));
    const QByteArray frame = answer.readAllStandardOutput();

    QProcess decode;
    decode.start(ctl, {"frame", "decode"});
    // The leading "noise" bytes check that the decoder skips bytes that come before a frame.
    decode.write("noise" + frame);
    decode.closeWriteChannel();
    ASSERT_TRUE(decode.waitForFinished(kSimGiveUpMs));
    EXPECT_EQ(decode.exitCode(), 0);
    EXPECT_EQ(decode.readAllStandardOutput(), "error answer addr 31 seq 0x0201 code 0x05 (5)\n");

    QProcess usage;
    // Only the second argument differs from the first encode, and 300 makes it a usage error with
    // exit code 2.
    usage.start(ctl, {"frame", "encode", "%", "300", "1", "?IF"});
    ASSERT_TRUE(usage.waitForFinished(kSimGiveUpMs));
    EXPECT_EQ(usage.exitCode(), 2);
    EXPECT_TRUE(usage.readAllStandardError().contains("usage:"));
}
