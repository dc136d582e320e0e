// kelvixctl zopar line / verify as a process: the worked lines, the value kinds, a file with
// bad lines, inputs that cannot be read, and usage errors.

#include "ProgramDir.h"
#include "support/FifoWithRescue.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kZoparCtlGiveUpMs = 5000;  // safety net only

struct CtlRun {
    int code;
    QByteArray out;
    QByteArray err;
};

CtlRun ctl(const QStringList& args)
{
    QProcess p;
    p.start(kBinDir + "/kelvixctl", QStringList{"zopar"} + args);
    if (!p.waitForFinished(kZoparCtlGiveUpMs))
        return {-1, {}, "did not finish"};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

const QStringList kFirmware{"--version", "5.01", "--build", "123"};

TEST(ZoparCtl, LinePrintsTheSettingsDumpLine)
{
    if (!QFileInfo::exists(kBinDir + "/kelvixctl"))
        GTEST_SKIP() << "kelvixctl is not built";
    struct Case {
        QStringList args;
        QByteArray line;
    } cases[] = {
        {kFirmware + QStringList{"0x00020014", "1", "25.0"}, "000200140141C8000046D6BA1C\r\n"},
        {QStringList{"0x00020014", "0x1", "2.5e1"} + kFirmware, "000200140141C8000046D6BA1C\r\n"},  // options anywhere
        {kFirmware + QStringList{"131072", "2", "2"}, "00020000020000000298FAC64B\r\n"},
    };
    for (const auto& c : cases) {
        const CtlRun r = ctl(QStringList{"line"} + c.args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.line) << c.args.join(' ').toStdString();
    }
    // An integer value is its two's complement.
    const CtlRun minusOne = ctl(QStringList{"line"} + kFirmware + QStringList{"0x10", "1", "-1"});
    EXPECT_EQ(minusOne.out.mid(10, 8), "FFFFFFFF");
}

TEST(ZoparCtl, VerifyNamesEveryBadLineAndFailsIfThereIsOne)
{
    if (!QFileInfo::exists(kBinDir + "/kelvixctl"))
        GTEST_SKIP() << "kelvixctl is not built";
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString good = write("good.zopar", "00020000020000000298FAC64B\r\n000200140141C8000046D6BA1C\r\n");
    const QString empty = write("empty.zopar", "");
    const QString bad = write("bad.zopar",
                              "00020000020000000298FAC64B\r\n000200140141C8000046D6BA1D\r\nnonsense\r\n"
                              "000200140141C8000046D6BA1C\r\n000200140141C8000046D6BA1C");

    CtlRun r = ctl(QStringList{"verify"} + kFirmware + QStringList{good});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    r = ctl(QStringList{"verify"} + kFirmware + QStringList{empty});
    EXPECT_EQ(r.code, 0);
    r = ctl(QStringList{"verify"} + kFirmware + QStringList{bad});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "2: CRC wrong\n3: not 26 hex characters\n5: no line end\n");
    // Lines ended with LF alone are named as that, not as bad hex.
    const QString lfOnly = write("lf.zopar", "00020000020000000298FAC64B\n000200140141C8000046D6BA1D\n");
    r = ctl(QStringList{"verify"} + kFirmware + QStringList{lfOnly});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "1: line ends in LF, not CR LF\n2: CRC wrong\n");
    // Made for another build, every line is bad.
    r = ctl(QStringList{"verify", "--version", "5.01", "--build", "124", good});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "1: CRC wrong\n2: CRC wrong\n");
}

// A file that is not a dump is read a line at a time: a line of any length is one bad line,
// and the lines after it keep their numbers.
TEST(ZoparCtl, VerifyTakesALineOfAnyLengthAsOneBadLine)
{
    if (!QFileInfo::exists(kBinDir + "/kelvixctl"))
        GTEST_SKIP() << "kelvixctl is not built";
    QTemporaryDir dir;
    QFile f(dir.filePath("long.zopar"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray good = "00020000020000000298FAC64B\r\n";
    f.write(good);
    f.write(QByteArray(3 * 1024 * 1024, 'A') + "\r\n");  // 3 MiB on one line
    f.write(good);
    f.write(QByteArray(64, '0') + "\r\n");  // just longer than any dump line
    f.write(good);
    f.write(QByteArray(100000, '0'));  // the last line, long and not ended
    f.close();

    const CtlRun r = ctl(QStringList{"verify"} + kFirmware + QStringList{f.fileName()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "2: not 26 hex characters\n4: not 26 hex characters\n6: not 26 hex characters\n");
}

TEST(ZoparCtl, LinesCollectedFromLineOutputMakeAFileThatVerifies)
{
    if (!QFileInfo::exists(kBinDir + "/kelvixctl"))
        GTEST_SKIP() << "kelvixctl is not built";
    QTemporaryDir dir;
    QFile file(dir.filePath("collected.zopar"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const QStringList& setting : {QStringList{"0x00020014", "1", "25.0"}, QStringList{"131072", "2", "-7"}}) {
        const CtlRun r = ctl(QStringList{"line"} + kFirmware + setting);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        file.write(r.out);  // as `kelvixctl zopar line ... >> FILE` collects them
    }
    file.close();
    const CtlRun r = ctl(QStringList{"verify"} + kFirmware + QStringList{file.fileName()});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_EQ(r.out, "");
}

TEST(ZoparCtl, InputThatCannotBeReadIsNamedAndExitsWithOne)
{
    if (!QFileInfo::exists(kBinDir + "/kelvixctl"))
        GTEST_SKIP() << "kelvixctl is not built";
    QTemporaryDir dir;
    const QString inputs[] = {dir.filePath("missing.zopar"), dir.path()};  // a folder is no input either
    for (const QString& input : inputs) {
        const CtlRun r = ctl(QStringList{"verify"} + kFirmware + QStringList{input});
        EXPECT_EQ(r.code, 1) << input.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("cannot read " + input.toUtf8())) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
    }
    // A pipe nobody writes to is refused at once rather than waited on.
    const kelvix::test::FifoWithRescue fifo(QStringLiteral("dump.zopar"));
    ASSERT_TRUE(fifo.created());
    const CtlRun r = ctl(QStringList{"verify"} + kFirmware + QStringList{fifo.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("This is not a regular file")) << r.err.toStdString();
}

TEST(ZoparCtl, UsageErrorsExitWithTwo)
{
    if (!QFileInfo::exists(kBinDir + "/kelvixctl"))
        GTEST_SKIP() << "kelvixctl is not built";
    const QStringList bad[] = {
        {"line", "0x10", "1", "5"},                                         // no firmware
        QStringList{"line"} + kFirmware + QStringList{"0x10", "256", "5"},  // instance
        QStringList{"line"} + kFirmware + QStringList{"0x10", "1", "five"},
        QStringList{"line"} + kFirmware + QStringList{"0x10", "1", "99999999999"},
        QStringList{"line", "--version", "x", "--build", "1", "1", "1", "1"},
        QStringList{"verify"} + kFirmware,
        {"frobnicate"},
    };
    for (const QStringList& args : bad) {
        const CtlRun r = ctl(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage:")) << args.join(' ').toStdString();
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
