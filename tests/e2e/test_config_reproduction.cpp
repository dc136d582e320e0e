// A customer's device reproduced from its exported configuration: Kelvix exports a simulator
// with changed values, a second simulator is loaded from that file (as kelvix-sim --config
// does), Kelvix exports it again and kelvixctl ini diff finds the two equal; one value changed
// and written in the window, and the diff names exactly that parameter. The same again with the
// programs as processes (headless Kelvix exporting through the remote protocol, kelvix-sim
// --config); then what kelvix-sim --config and kelvixctl ini diff print and their exit status.

#include "KelvixRig.h"
#include "ProgramDir.h"

#include "ConfigLoad.h"
#include "ParameterIds.h"

#include "params/CatalogueRow.h"
#include "support/FifoWithRescue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <bit>

#include <unistd.h>

namespace kelvix::test {
namespace {

// Upper bound for every wait on a child process, a socket or a line of output in this file; a run
// that reaches it counts as failed instead of holding up the suite.
constexpr int kConfigReproductionGiveUpMs = 20000;  // safety net only

// Outcome of one program run; code stays -1 when the program did not finish within the limit.
struct ProcessRun {
    int code = -1;
    QString out;
    QString err;
};

// Starts the program from kBinDir and waits for it to end, then reads both streams as UTF-8. If it
// runs past the limit, the result is code -1 with "did not finish" as the error text, so the
// assertions that print err show why.
ProcessRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(kBinDir + "/" + program, args);
    if (!p.waitForFinished(kConfigReproductionGiveUpMs))
        return {-1, {}, "did not finish"};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// For example, diff({a, b, "--all"}) runs "kelvixctl ini diff a b --all".
ProcessRun diff(const QStringList& args)
{
    return run("kelvixctl", QStringList{"ini", "diff"} + args);
}

// The lookup result is dereferenced as it is, so only labels that are in the catalogue may be
// passed.
const params::CatalogueRow& rowOfLabel(const char* valueLabel)
{
    return *params::findRowByElement(valueLabel);
}

// Every file a test writes or exports goes into dir, a temporary directory that exists only as
// long as the fixture.
class ConfigReproduction : public ::testing::Test {
protected:
    // A rig whose simulator first loads `config` (when given), connected and read.
    std::unique_ptr<KelvixRig> connected(const QString& config = {})
    {
        auto rig = std::make_unique<KelvixRig>();
        // The file is loaded into the simulated device before the rig starts, so the device
        // already holds the file's values when it gives its first answers.
        if (!config.isEmpty()) {
            QString error;
            EXPECT_TRUE(sim::loadConfigFile(rig->device, config, &error)) << error.toStdString();
        }
        // Connects over TCP. The flag plus one cycle then performs a Read Config, so the window
        // shows the device's values before anything is exported or edited.
        rig->start({"/IP", "@tcp"});
        EXPECT_TRUE(rig->cycleUntil([&] { return rig->connected(); })) << rig->status().toStdString();
        rig->kelvix->flags().button_ReadConfig_Clicked = true;
        rig->cycle();
        EXPECT_TRUE(rig->connected());
        return rig;
    }
    // Exports the window's configuration into dir under name. The path is returned even when the
    // export fails; the EXPECT records that failure.
    QString exported(KelvixRig& rig, const char* name)
    {
        const QString file = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(rig.kelvix->configFiles().exportIni(file).ok) << name;
        return file;
    }
    // Writes the bytes exactly as given; the callers pass CRLF line ends.
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString file = dir.filePath(QString::fromLatin1(name));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    }

    QTemporaryDir dir;
};

TEST_F(ConfigReproduction, ASimulatorLoadedFromAnExportExportsTheSameAndOneChangeIsNamed)
{
    // Skipped rather than failed when the command-line tool was not built.
    if (!QFileInfo::exists(kBinDir + "/kelvixctl"))
        GTEST_SKIP() << "kelvixctl is not built";
    QString customer;
    {
        // The customer's rig lives only inside this block, so it is gone before the reproducing
        // rig is built.
        auto rig = std::make_unique<KelvixRig>();
        sim::SimDevice& d = rig->device;
        // Puts a raw 32-bit value into the device, found by the row's identifier and instance;
        // float values go in as their bit pattern through bit_cast. The ASSERT inside the lambda
        // only returns from the lambda.
        const auto set = [&](const char* label, std::uint32_t raw) {
            ASSERT_TRUE(d.forceValue(rowOfLabel(label).identifier, rowOfLabel(label).instance, raw)) << label;
        };
        set("label_PAR_TEMP1_REGUL_NOM", std::bit_cast<std::uint32_t>(21.5f));
        set("label_PAR_TEC1_LIMIT_I", std::bit_cast<std::uint32_t>(1.25f));
        set("label_PAR_TEC2_MODE", 0);           // drop-down
        set("label_TempMeasCh1_ISource", 5);     // entries of the device's measurement chip
        set("label_PAR_CONECT_WATCH_DOG", 300);  // integer shown in tenths
        set("label_PAR_UART_BAUDRATE1", 115200);
        set("label_PAR_VER_HW_VERSION", 160);  // factory block: hundredths
        // A text parameter is set through its own call. The length 20 keeps the 0xB0 byte as the
        // last of the first string, and "C" is appended separately because "\xB0C" would be read
        // as a single hex escape. The export is checked below against "°C".
        d.addBytes16(rowOfLabel("label_PAR_DISP_DEF_TEXT1").identifier, 1,
                     std::string("Fridge {1000;1;2;6}\xB0", 20) + "C");
        // The same steps as connected(): connect over TCP, run one Read Config cycle, then export
        // what the window read.
        rig->start({"/IP", "@tcp"});
        ASSERT_TRUE(rig->cycleUntil([&] { return rig->connected(); })) << rig->status().toStdString();
        rig->kelvix->flags().button_ReadConfig_Clicked = true;
        rig->cycle();
        customer = exported(*rig, "customer.ini");
    }
    // Reads the export back. A file that cannot be opened gives empty text, so the value checks
    // below fail instead of crashing.
    const params::IniText file([&] {
        QFile f(customer);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    // Values come out formatted: the float 21.5 as "21.5", and the drop-down's raw 0 as the text
    // of its entry.
    ASSERT_EQ(file.value("SRV_PAR", "label_PAR_TEMP1_REGUL_NOM"), "21.5");  // the changed values were read
    ASSERT_EQ(file.value("SRV_PAR", "label_PAR_TEC2_MODE"), "Static Current/Voltage");
    ASSERT_EQ(file.value("BIG_PAR", "label_PAR_DISP_DEF_TEXT1"), QString::fromUtf8("Fridge {1000;1;2;6}°C"));

    // The second device is loaded from the customer's export, then connected and read.
    auto rig = connected(customer);
    const QString again = exported(*rig, "again.ini");
    // A reproduced device must export exactly what it was loaded from: exit status 0, and a
    // summary that starts with a count of zero.
    const ProcessRun same = diff({customer, again});
    EXPECT_EQ(same.code, 0) << same.out.toStdString() << same.err.toStdString();
    EXPECT_TRUE(same.out.startsWith("0 parameters differ (")) << same.out.toStdString();

    // One value changed in the window and written: the diff names that one.
    ui::Element& target = *rig->kelvix->binding().boundField(rowOfLabel("label_PAR_TEMP1_REGUL_NOM").seq).input;
    // The edit is only staged in the bound input field; clicking Write Config and running one
    // cycle sends it to the device.
    target.setText("30");
    rig->kelvix->mainCycle().click("button_WriteConfig");
    rig->cycle();
    ASSERT_TRUE(rig->connected());
    const QString changed = exported(*rig, "changed.ini");
    // Compared against again, not against customer, so the window edit is the only difference.
    const ProcessRun one = diff({again, changed});
    EXPECT_EQ(one.code, 1) << one.err.toStdString();
    // Exactly two lines are expected: the named difference, then the count line.
    const QStringList lines = one.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << one.out.toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8("Temperature Control / CH1 Nominal Temperature / Target Object Temp [°C]: "
                                          "21.5 -> 30"));
    EXPECT_TRUE(lines[1].startsWith("1 parameter differs (")) << lines[1].toStdString();
    // --all adds what the device measures, which may or may not have moved between the two
    // exports (which measured rows it compares is tested on fixed files); the written change is
    // named either way.
    const ProcessRun all = diff({customer, changed, "--all"});
    // contains() and not a full comparison, because --all may add measured rows beside this line.
    EXPECT_TRUE(all.out.contains(lines[0])) << all.out.toStdString();
}

// ---- the programs ------------------------------------------------------------------------------

// kelvix-sim on a loopback address of its own (the program always dials port 50000) and kelvix
// --headless connected to it, serving the remote protocol; stopped when it goes.
class HeadlessSession {
public:
    // Starts the simulator bound to host. Kelvix is started only if the simulator's first output
    // line announces tcp 50000; otherwise ready() stays false. Kelvix's remote interface is given
    // port 0 on loopback, so the port in use is read from its log.
    HeadlessSession(const QString& host, const QStringList& simArgs)
    {
        sim_.start(kBinDir + "/kelvix-sim", QStringList{"--bind", host} + simArgs);
        if (!sim_.waitForReadyRead(kConfigReproductionGiveUpMs) || !sim_.readLine().startsWith("tcp 50000"))
            return;
        kelvix_.start(kBinDir + "/kelvix",
                      {"--headless", "/IP", host, "/RimoTCP_Interface", "0", "/RimoTCP_Bind", "127.0.0.1"});
        const QRegularExpression listening(R"(Remote interface listening on 127\.0\.0\.1:(\d+))");
        bool connected = false;
        QElapsedTimer clock;
        clock.start();
        // Reads Kelvix's output until both the listening port and a " status: Connected" line have
        // appeared, or until the limit passes. A one-second wait with no line just loops again, so
        // the clock is checked again.
        while ((port_.isEmpty() || !connected) && clock.elapsed() < kConfigReproductionGiveUpMs) {
            if (!kelvix_.canReadLine() && !kelvix_.waitForReadyRead(1000))
                continue;
            const QString line = QString::fromUtf8(kelvix_.readLine());
            if (const auto m = listening.match(line); m.hasMatch())
                port_ = m.captured(1);
            // Once set, connected stays true; later lines cannot clear it.
            connected = connected || line.contains(" status: Connected");
        }
        ready_ = connected && !port_.isEmpty();
    }
    // Kelvix is stopped first, then the simulator it talks to; each gets up to the limit to exit.
    ~HeadlessSession()
    {
        for (QProcess* p : {&kelvix_, &sim_}) {
            p->terminate();
            p->waitForFinished(kConfigReproductionGiveUpMs);
        }
    }
    bool ready() const { return ready_; }
    // One remote message; its reply.
    QString remote(const QString& message)
    {
        // Sends one message with kelvixctl to the captured port. A failed run returns a marker
        // that carries the tool's standard error, so a failing comparison shows it.
        const ProcessRun r = run("kelvixctl", {"remote", "127.0.0.1", port_, message});
        return r.code == 0 ? r.out.trimmed() : "<kelvixctl failed: " + r.err + ">";
    }

private:
    QProcess sim_;
    QProcess kelvix_;
    QString port_;
    bool ready_ = false;
};

// The acceptance with the programs as a support engineer runs them: the exports come from
// headless Kelvix through the remote protocol, the second simulator is started with --config.
TEST_F(ConfigReproduction, AsProcessesTheReproducedDeviceExportsTheSameAndOneWrittenChangeIsNamed)
{
    // The test needs all three programs; it is skipped if any one of them is missing.
    for (const char* program : {"kelvix", "kelvix-sim", "kelvixctl"})
        if (!QFileInfo::exists(kBinDir + "/" + program))
            GTEST_SKIP() << program << " is not built";
    // Each run gets loopback addresses of its own, built from its pid. The last byte is always 1
    // to 254. For example, pid 4660 gives 4660>>8 = 18 and 4660 % 254 = 88, so host(92) is
    // 127.92.18.89. The two sessions differ only in the second byte (92 and 93), because both
    // simulators use port 50000.
    const auto pid = static_cast<unsigned>(::getpid());
    const auto host = [pid](int net) {
        return QStringLiteral("127.%1.%2.%3").arg(net).arg((pid >> 8) & 0xFF).arg(1 + pid % 254);
    };
    const QString customer = dir.filePath("customer.ini");
    const QString reproduced = dir.filePath("reproduced.ini");
    const QString changed = dir.filePath("changed.ini");
    {
        // The customer's device: a target temperature, a drop-down and a current limit changed.
        HeadlessSession original(host(92), {"--fault", "set 0x00020014 1 21.5", "--fault", "set 0x00020000 2 0",
                                            "--fault", "set 0x00020008 1 1.25"});
        ASSERT_TRUE(original.ready());
        // The export is requested through the remote protocol and written to the path in the
        // message; "OK" is the reply on success.
        ASSERT_EQ(original.remote("Export Config|" + customer), "OK");
    }
    // The original session's block has ended, so its two processes were already terminated before
    // the support session starts.
    HeadlessSession support(host(93), {"--config", customer});
    ASSERT_TRUE(support.ready());
    ASSERT_EQ(support.remote("Export Config|" + reproduced), "OK");
    // The support device was loaded from customer with --config, so its export must equal that
    // file.
    const ProcessRun same = diff({customer, reproduced});
    EXPECT_EQ(same.code, 0) << same.out.toStdString() << same.err.toStdString();
    QFile file(reproduced);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const params::IniText text(file.readAll());
    EXPECT_EQ(text.value("SRV_PAR", "label_PAR_TEC2_MODE"), "Static Current/Voltage");  // the changes came along
    EXPECT_EQ(text.value("SRV_PAR", "label_PAR_TEC1_LIMIT_I"), "1.25");

    // In the remote message the parameter is addressed by its window path joined with dots; the
    // diff prints the same path joined with " / ". Two messages joined by "<" go in one call, and
    // their replies come back joined the same way.
    const QString target = "Temperature Control.CH1 Nominal Temperature.Target Object Temp";
    // The reply to "Write Config" is sent a cycle later, once that cycle has written the value.
    ASSERT_EQ(support.remote("Set Parameter|" + target + "|30<Write Config"), "OK<OK");
    // Exported after the write, so reproduced and changed differ only by the written value.
    ASSERT_EQ(support.remote("Export Config|" + changed), "OK");
    const ProcessRun one = diff({reproduced, changed});
    EXPECT_EQ(one.code, 1) << one.err.toStdString();
    EXPECT_EQ(one.out.section('\n', 0, 0),
              QString::fromUtf8("Temperature Control / CH1 Nominal Temperature / Target Object Temp [°C]: 21.5 -> 30"));
    EXPECT_TRUE(one.out.section('\n', 1, 1).startsWith("1 parameter differs (")) << one.out.toStdString();
}

TEST_F(ConfigReproduction, SimulatorConfigOptionLoadsListsClampsAndRefusesBadFilesWithExitTwo)
{
    if (!QFileInfo::exists(kBinDir + "/kelvix-sim"))
        GTEST_SKIP() << "kelvix-sim is not built";
    // Four keys in SRV_PAR plus a Window section. The expected standard error below reads: one
    // value clamped (the current limit, 300 in the file, 20 taken), three values loaded, one
    // display-only value skipped, and the one key of the other section ignored.
    const QString good = write("good.ini",
                               "[SRV_PAR]\r\nlabel_PAR_TEMP1_REGUL_NOM=35.5\r\n"
                               "label_PAR_TEC1_LIMIT_I=300\r\nlabel_PAR_OBJ1_TEMPERATURE=20\r\n"
                               "label_PAR_RS485_1_ADDRESS=9\r\n[Window]\r\nleft=1\r\n");
    QProcess sim;
    // Both ports are given as 0, and the simulator prints the ports it opened as lines; the second
    // line reads "control <port>".
    sim.start(kBinDir + "/kelvix-sim", {"--tcp", "0", "--control", "0", "--config", good});
    ASSERT_TRUE(sim.waitForStarted(kConfigReproductionGiveUpMs));
    QStringList out;
    // Collects the first two output lines. The inner loop takes every complete line that has
    // arrived after each wait.
    while (out.size() < 2 && sim.waitForReadyRead(kConfigReproductionGiveUpMs))
        while (sim.canReadLine())
            out << QString::fromUtf8(sim.readLine()).trimmed();
    ASSERT_EQ(out.size(), 2) << out.join('|').toStdString();
    ASSERT_TRUE(out[1].startsWith("control ")) << out[1].toStdString();
    QTcpSocket control;
    // mid(8) drops "control " and leaves the port number.
    control.connectToHost("127.0.0.1", out[1].mid(8).toUShort());
    ASSERT_TRUE(control.waitForConnected(kConfigReproductionGiveUpMs));
    // Sends one newline-terminated command, waits until a whole reply line has arrived, and
    // returns it trimmed; if the wait times out, the reply read is empty.
    const auto ask = [&](const QByteArray& command) {
        control.write(command + "\n");
        while (!control.canReadLine() && control.waitForReadyRead(kConfigReproductionGiveUpMs)) {
        }
        return QString::fromUtf8(control.readLine()).trimmed();
    };
    // The reply gives the raw value in hex, followed by the value.
    EXPECT_EQ(ask("get 131092 1"), "ok 0x420E0000 35.5");  // the loaded target temperature
    EXPECT_EQ(ask("get 131080 1"), "ok 0x41A00000 20");    // clamped to the device's limit
    // The device address comes from the file's address key.
    EXPECT_TRUE(ask("status").contains("address 9"));
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(kConfigReproductionGiveUpMs));
    // The standard error is compared in full: the clamp line, the tally of what was loaded and
    // skipped, and the address line.
    EXPECT_EQ(QString::fromUtf8(sim.readAllStandardError()),
              "kelvix-sim: clamped label_PAR_TEC1_LIMIT_I: 300 in the file, 20 taken\n"
              "kelvix-sim: loaded 3 values; skipped 1 display-only values, 0 without a value; ignored 0 unknown "
              "keys, 1 keys in 1 other sections\n"
              "kelvix-sim: device address 9\n");

    // An address given on the command line goes over the file's.
    QProcess addressed;
    // The same file with --address 3: the address on the command line replaces the file's 9.
    // Waiting for the first output gives the program time to load the file before it is stopped.
    addressed.start(kBinDir + "/kelvix-sim", {"--tcp", "0", "--address", "3", "--config", good});
    ASSERT_TRUE(addressed.waitForReadyRead(kConfigReproductionGiveUpMs));
    addressed.terminate();
    ASSERT_TRUE(addressed.waitForFinished(kConfigReproductionGiveUpMs));
    EXPECT_TRUE(addressed.readAllStandardError().endsWith("kelvix-sim: device address 3\n"));

    // Unreadable or malformed: a message, exit status 2, nothing else (no port opened).
    kelvix::test::FifoWithRescue fifo(QStringLiteral("pipe.ini"));
    ASSERT_TRUE(fifo.created());
    // Each entry pairs an input with the text its error message must contain: a missing file, a
    // pipe, a file with no configuration key, and a list value that is not one of the list's
    // entries.
    const struct {
        QString file;
        const char* message;
    } bad[] = {
        {dir.filePath("missing.ini"), "does not exist"},
        {fifo.path(), "This is not a file"},
        {write("other.ini", "[Window]\r\nleft=1\r\n"), "no key of a Kelvix configuration"},
        {write("bad.ini", "[SRV_PAR]\r\nlabel_PAR_TEMP1_REGUL_NOM=35.5\r\nlabel_PAR_TEC_EN1=On\r\n"),
         "label_PAR_TEC_EN1: \"On\" is no entry of the list"},
    };
    // For every bad input: exit status 2, nothing on standard output (so no port line), and
    // exactly one line on standard error that starts with "kelvix-sim: ".
    for (const auto& b : bad) {
        const ProcessRun r = run("kelvix-sim", {"--tcp", "0", "--config", b.file});
        EXPECT_EQ(r.code, 2) << b.file.toStdString();
        EXPECT_EQ(r.out, "") << b.file.toStdString();
        EXPECT_TRUE(r.err.startsWith("kelvix-sim: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(b.message)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
}

TEST_F(ConfigReproduction, IniDiffPrintsEachDifferenceAndACountWithTheExitStatusOfTheOutcome)
{
    if (!QFileInfo::exists(kBinDir + "/kelvixctl"))
        GTEST_SKIP() << "kelvixctl is not built";
    // a and a2 hold the same target temperature (25 and 25.000 are equal as numbers). Their
    // measured object temperature differs (20 and 21), but it is compared only with --all. The
    // Window section in a2 is not compared, so plain mode compares 2 rows and --all compares 3.
    const QString a = write("a.ini",
                            "[SRV_PAR]\r\nlabel_PAR_TEMP1_REGUL_NOM=25\r\nlabel_PAR_OBJ1_TEMPERATURE=20\r\n"
                            "label_PAR_TEC_EN1=Static OFF\r\n");
    const QString a2 = write("a2.ini",
                             "[SRV_PAR]\r\nlabel_PAR_TEMP1_REGUL_NOM=25.000\r\nlabel_PAR_OBJ1_TEMPERATURE=21\r\n"
                             "label_PAR_TEC_EN1=Static OFF\r\n[Window]\r\nleft=1\r\n");
    // b has no output-enable key and a different target temperature, so a against b reports two
    // differences.
    const QString b =
        write("b.ini", "[SRV_PAR]\r\nlabel_PAR_TEMP1_REGUL_NOM=35.5\r\nlabel_PAR_OBJ1_TEMPERATURE=20\r\n");
    kelvix::test::FifoWithRescue fifo(QStringLiteral("pipe.ini"));
    ASSERT_TRUE(fifo.created());
    // err is only a part of standard error that must appear; the empty string matches any output.
    const struct {
        const char* name;
        QStringList args;
        int code;
        const char* out;
        const char* err;  // part of standard error
    } cases[] = {
        {"equal as numbers, measured value left out", {a, a2}, 0, "0 parameters differ (2 compared)\n", ""},
        {"measured value with --all",
         {a, a2, "--all"},
         1,
         "Monitor / CH1 Temperature Measurement / Object Temperature [°C]: 20 -> 21\n"
         "1 parameter differs (3 compared)\n",
         ""},
        {"a value and a key in one file only",
         {a, b},
         1,
         "Operation / CH1 Output Stage Enable / Output Enable: Static OFF -> (not in B)\n"
         "Temperature Control / CH1 Nominal Temperature / Target Object Temp [°C]: 25 -> 35.5\n"
         "2 parameters differ (2 compared)\n",
         ""},
        {"missing file", {a, dir.filePath("missing.ini")}, 2, "", "does not exist"},
        {"a pipe", {fifo.path(), a}, 2, "", "This is not a file"},
        {"no configuration", {a, write("c.ini", "just text\r\n")}, 2, "", "no key of a Kelvix configuration"},
        {"one file", {a}, 2, "", "usage:"},
        {"unknown option", {a, b, "--none"}, 2, "", "usage:"},
    };
    // b's full path is known only at run time, so the "(not in B)" placeholder in the table is
    // replaced with it before the comparison.
    for (const auto& c : cases) {
        const ProcessRun r = diff(c.args);
        QString out = QString::fromUtf8(c.out);
        out.replace("(not in B)", "(not in " + b + ")");
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.out, out) << c.name;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << c.name << ": " << r.err.toStdString();
    }
}

}  // namespace
}  // namespace kelvix::test
