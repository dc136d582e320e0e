// An exported configuration file loaded into the simulated controller (kelvix-sim --config,
// "load-config"), and two files compared as kelvixctl ini diff does: what is taken and how
// (factors, drop-down texts per measurement chip, display texts), what is clamped, skipped and
// counted, files that are refused with the device left exactly as it was, and the diff's rules.

#include "CatalogueParameters.h"
#include "ConfigFile.h"
#include "ConfigLoad.h"
#include "ParameterIds.h"
#include "SimControl.h"
#include "SimDevice.h"

#include "params/CatalogueRow.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <set>

using namespace kelvix;
using namespace kelvix::sim;
using params::CatalogueRow;

namespace {

// Looks up a row by its value label; a label that is not found is reported as a test failure with
// the label.
const CatalogueRow& row(const char* valueLabel)
{
    const CatalogueRow* r = params::findRowByElement(valueLabel);
    EXPECT_NE(r, nullptr) << valueLabel;
    return *r;
}

// Parses INI text; when parsing fails, the test fails with the parser's message, and the result is
// an empty ConfigFile.
ConfigFile parse(const QByteArray& text)
{
    QString error;
    auto file = parseConfigText(params::IniText(text), &error);
    EXPECT_TRUE(file.has_value()) << error.toStdString();
    return file.value_or(ConfigFile{});
}

// Every value of the device: numbers (32- and 16-bit identifiers) and display texts.
std::map<std::pair<std::uint32_t, int>, std::string> snapshot(const SimDevice& device)
{
    std::map<std::pair<std::uint32_t, int>, std::string> values;
    for (const CatalogueRow& r : params::catalogue()) {
        if (r.isText())
            values[{r.identifier, r.instance}] = device.bytes16(r.identifier, r.instance).value_or("<none>");
        else if (const auto p = device.parameter(r.identifier, r.instance))
            values[{r.identifier, r.instance}] = std::to_string(p->value);
    }
    // A key that no row uses holds the address and device type, so a load that changes either also
    // changes the snapshot.
    values[{0, 0}] = std::to_string(device.address()) + "/" + std::to_string(device.identity().deviceType);
    return values;
}

class ConfigLoadTest : public ::testing::Test {
protected:
    // The raw 32 bits of the labelled value, or 0 when the device has no such parameter.
    std::uint32_t value(const char* label) const
    {
        const CatalogueRow& r = row(label);
        return device.parameter(r.identifier, r.instance).value_or(Parameter{}).value;
    }
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Each call overwrites the same "load.ini" in the temporary directory.
    std::optional<ConfigLoad> load(const QByteArray& text, QString* error)
    {
        return loadConfigFile(device, write("load.ini", text), error);
    }

    QTemporaryDir dir;
    SimDevice device;
};

TEST_F(ConfigLoadTest, NumbersAreTakenWithTheRowsFactorAndOutOfLimitValuesAreClampedAndListed)
{
    QString error;
    const auto loaded = load(
        "[SRV_PAR]\r\n"
        "label_PAR_TEMP1_REGUL_NOM=35.5\r\n"   // float, factor 1
        "label_PAR_TEC1_LIMIT_I=300\r\n"       // float, limit 20
        "label_PAR_TEMP2_REGUL_NOM=-1e40\r\n"  // beyond a float: the minimum
        "label_PAR_UART_BAUDRATE1=5\r\n"       // integer, limits 1200..2000000
        "label_PAR_CONECT_WATCH_DOG=0.35\r\n"  // integer tenths: exactly 3.5, rounded to 4
        "label_PAR_VER_HW_VERSION=1.005\r\n"   // hundredths: 100.5 rounds half to even
        "label_PAR_MIN_FW_VERSION=1e12\r\n",   // beyond 32 bits: the maximum
        &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_EQ(std::bit_cast<float>(value("label_PAR_TEMP1_REGUL_NOM")), 35.5f);
    EXPECT_EQ(std::bit_cast<float>(value("label_PAR_TEC1_LIMIT_I")), 20.0f);
    EXPECT_EQ(std::bit_cast<float>(value("label_PAR_TEMP2_REGUL_NOM")), -100.0f);
    EXPECT_EQ(value("label_PAR_UART_BAUDRATE1"), 1200u);
    // The file gives 0.35 in tenths, which is exactly 3.5, and half rounds up to 4 here.
    EXPECT_EQ(value("label_PAR_CONECT_WATCH_DOG"), 4u);
    EXPECT_EQ(value("label_PAR_VER_HW_VERSION"), 100u);
    // Stored as 65535 raw; the clamp list below shows it in the row's hundredths as "655.35".
    EXPECT_EQ(value("label_PAR_MIN_FW_VERSION"), 65535u);
    EXPECT_EQ(device.identity().hardwareVersion, 100);  // taken as the device takes a write

    std::vector<std::tuple<QString, QString, QString>> clamped;
    for (const ClampedValue& c : loaded->clamped)
        clamped.emplace_back(c.key, c.inFile, c.taken);
    // The expected order is not the order of the lines in the file, so the clamp list does not
    // follow the file.
    const std::vector<std::tuple<QString, QString, QString>> expected{
        {"label_PAR_TEC1_LIMIT_I", "300", "20"},
        {"label_PAR_UART_BAUDRATE1", "5", "1200"},
        {"label_PAR_TEMP2_REGUL_NOM", "-1e40", "-100"},
        {"label_PAR_MIN_FW_VERSION", "1e12", "655.35"},
    };
    EXPECT_EQ(clamped, expected);
    EXPECT_EQ(loaded->reportLines().front(), "clamped label_PAR_TEC1_LIMIT_I: 300 in the file, 20 taken");
}

TEST_F(ConfigLoadTest, DisplayOnlyRowsPlaceholdersUnknownKeysAndOtherSectionsAreCountedNotLoaded)
{
    const auto before = snapshot(device);
    QString error;
    const auto loaded = load(
        "; exported\r\n[SRV_PAR]\r\n"
        "label_PAR_OBJ1_TEMPERATURE=99\r\n"  // measured: no configuration
        "labelM_PAR_VER_HW_SERNR=777\r\n"    // the Monitor tab's copy of the serial number
        "label_PAR_TEC1_LIMIT_I=?\r\n"
        "label_PAR_TEC_EN1=ERROR!\r\n"
        "label_PAR_TEMP1_REGUL_NOM=NA\r\n"
        "label_PAR_TEMP2_REGUL_NOM=\r\n"
        "label_NOT_IN_THE_CATALOGUE=1\r\n"
        "[BIG_PAR]\r\nlabel_PAR_DISP_DEF_TEXT1=?\r\nlabel_PAR_TEC1_LIMIT_I=3\r\n"
        "[Window]\r\nleft=10\r\ntop=20\r\n[Other]\r\nx=1\r\n[window]\r\nhidden=1\r\n",
        &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    // Nothing in the file may change any value of the device.
    EXPECT_EQ(snapshot(device), before);
    EXPECT_EQ(loaded->loaded(), 0);
    // The measured temperature and the Monitor tab's copy of the serial number.
    EXPECT_EQ(loaded->displayOnly, 2);
    // "?", "ERROR!", "NA" and an empty value all count as without a value, in both sections.
    EXPECT_EQ(loaded->withoutValue,
              (QStringList{"label_PAR_TEC_EN1", "label_PAR_TEC1_LIMIT_I", "label_PAR_TEMP1_REGUL_NOM",
                           "label_PAR_TEMP2_REGUL_NOM", "label_PAR_DISP_DEF_TEXT1"}));
    // Keys are given with their section; a catalogue key in the wrong section counts as unknown.
    EXPECT_EQ(loaded->unknownKeys,
              (QStringList{"SRV_PAR/label_NOT_IN_THE_CATALOGUE", "BIG_PAR/label_PAR_TEC1_LIMIT_I"}));
    // The lower-case "[window]" adds neither a section nor a key to these counts: left, top and x
    // make the 3.
    EXPECT_EQ(loaded->foreignSections, (QStringList{"Window", "Other"}));
    EXPECT_EQ(loaded->foreignKeys, 3);
    EXPECT_EQ(loaded->reportLines().back(),
              "loaded 0 values; skipped 2 display-only values, 5 without a value; ignored 2 unknown keys, 3 keys in 2 "
              "other sections");
}

TEST_F(ConfigLoadTest, DropDownTextsMapThroughTheEntriesOfTheChipTheDeviceHasAfterTheLoad)
{
    // The default device (7320) measures with an ADS1220: "50uA" is its entry 2; on a 7310
    // (ADS1247) it is entry 1, and a file of a 7310 must be read with that list.
    struct Case {
        const char* name;
        QByteArray file;
        std::uint32_t currentSource;
        std::int32_t deviceType;
    } cases[] = {
        {"own chip", "[SRV_PAR]\r\nlabel_TempMeasCh1_ISource=50uA\r\nlabel_PAR_TEC_EN1=Static ON\r\n", 2, 7320},
        {"file's chip",
         "[SRV_PAR]\r\nlabel_TempMeasCh1_ISource=50uA\r\nlabel_PAR_TEC_EN1=Static ON\r\nlabel_PAR_DEVICE_TYPE=7310\r\n",
         1, 7310},
    };
    for (const Case& c : cases) {
        // A fresh device per case, so the device type loaded in the second case cannot affect the
        // first.
        SimDevice fresh;
        QString error;
        const auto loaded = loadConfigFile(fresh, write("chip.ini", c.file), &error);
        ASSERT_TRUE(loaded) << c.name << ": " << error.toStdString();
        const CatalogueRow& source = row("label_TempMeasCh1_ISource");
        // The same text "50uA" gives 2 with the default chip and 1 once the file's device type
        // 7310 is taken.
        EXPECT_EQ(fresh.parameter(source.identifier, 1)->value, c.currentSource) << c.name;
        // "Static ON" maps to 1 in both cases, so only the chip-dependent list changes.
        EXPECT_EQ(fresh.parameter(row("label_PAR_TEC_EN1").identifier, 1)->value, 1u) << c.name;
        EXPECT_EQ(fresh.identity().deviceType, c.deviceType) << c.name;
    }
}

TEST_F(ConfigLoadTest, DisplayTextsAreStoredAsTheDevicesSingleByteTextWithItsTerminatingZero)
{
    QString error;
    ASSERT_TRUE(
        load("\xEF\xBB\xBF[BIG_PAR]\r\nlabel_PAR_DISP_DEF_TEXT1=CH1 {1000;1;2;6}\xC2\xB0"
             "C\r\nlabel_PAR_DISP_ALT_TEXT1=\r\n",
             &error))
        << error.toStdString();
    const CatalogueRow& text = row("label_PAR_DISP_DEF_TEXT1");
    EXPECT_EQ(device.bytes16(text.identifier, 1), std::string("CH1 {1000;1;2;6}\xB0"
                                                              "C") +
                                                      '\0');
    const CatalogueRow& alt = row("label_PAR_DISP_ALT_TEXT1");
    EXPECT_EQ(device.bytes16(alt.identifier, 1), std::string(1, '\0'));  // an empty text is a text
}

TEST_F(ConfigLoadTest, AFileWithAValueThatCannotBeTakenIsRefusedAndTheDeviceKeepsEveryValue)
{
    // Good values around the bad one: nothing of the file may stay behind.
    const auto file = [](const QByteArray& bad) {
        // Good values before and after the bad line, including a device type, an address and a
        // text, so a partial load would show in the snapshot.
        return "[SRV_PAR]\r\nlabel_PAR_TEMP1_REGUL_NOM=35.5\r\nlabel_PAR_DEVICE_TYPE=7310\r\n" + bad +
               "label_PAR_RS485_1_ADDRESS=7\r\n[BIG_PAR]\r\nlabel_PAR_DISP_DEF_TEXT1=loaded\r\n";
    };
    const struct {
        const char* name;
        QByteArray bad;
        const char* message;
    } cases[] = {
        {"no number", "label_PAR_TEC1_LIMIT_I=2,5\r\n", "label_PAR_TEC1_LIMIT_I: \"2,5\" is no number"},
        {"no entry", "label_PAR_TEC_EN1=Static on\r\n", "label_PAR_TEC_EN1: \"Static on\" is no entry"},
        // An ADS1220 entry in the file of a 7310, whose ADS1247 has no such current source.
        {"entry of another chip", "label_PAR_TOBJ_IOUT21=REFN0\r\n", "\"REFN0\" is no entry"},
        {"number beyond a double", "label_PAR_TEMP2_REGUL_NOM=1e999\r\n", "is no number"},
    };
    for (const auto& c : cases) {
        SimDevice fresh;
        const auto before = snapshot(fresh);
        QString error;
        EXPECT_FALSE(loadConfigFile(fresh, write("bad.ini", file(c.bad)), &error)) << c.name;
        EXPECT_TRUE(error.contains(c.message)) << c.name << ": " << error.toStdString();
        // Every refusal message ends the same way, however the file failed.
        EXPECT_TRUE(error.endsWith("nothing was loaded")) << error.toStdString();
        EXPECT_EQ(snapshot(fresh), before) << c.name;
    }
    // A character beyond Latin-1 can stand in a UTF-8 file but not in the device's text.
    SimDevice fresh;
    const auto before = snapshot(fresh);
    QString error;
    EXPECT_FALSE(loadConfigFile(
        fresh, write("utf8.ini", "\xEF\xBB\xBF[BIG_PAR]\r\nlabel_PAR_DISP_DEF_TEXT1=\xE2\x82\xAC\r\n"), &error));
    EXPECT_TRUE(error.contains("cannot store")) << error.toStdString();
    EXPECT_EQ(snapshot(fresh), before);
}

TEST_F(ConfigLoadTest, UnreadableFilesAndFilesWithoutAnyCatalogueKeyAreRefused)
{
    const auto before = snapshot(device);
    const struct {
        const char* name;
        QString path;
        const char* message;
    } cases[] = {
        {"missing", dir.filePath("missing.ini"), "does not exist"},
        {"a folder", dir.path(), "not a file"},
        {"NUL bytes",
         write("nul.ini", QByteArray("[SRV_PAR]\r\nlabel_PAR_TEC1_LIMIT_I=2") + QByteArray(1, '\0') + "\r\n"), "NUL"},
        {"empty", write("empty.ini", ""), "no key of a Kelvix configuration"},
        {"other program's file", write("other.ini", "[Window]\r\nlabel_PAR_TEC1_LIMIT_I=2\r\n"), "no key"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(loadConfigFile(device, c.path, &error)) << c.name;
        EXPECT_TRUE(error.contains(c.message)) << c.name << ": " << error.toStdString();
    }
    // None of the refused files may change the device.
    EXPECT_EQ(snapshot(device), before);
}

TEST_F(ConfigLoadTest, TheControlCommandLoadsAWholeFileOrAnswersAnErrorAndChangesNothing)
{
    SimControl control(device);
    // Both the directory and the file name contain blanks, and the command line ends in "\r\n", so
    // the path has to be taken whole with the line ending stripped.
    QTemporaryDir spaced(dir.filePath("with blanks XXXXXX"));
    const QString path = spaced.filePath("customer file.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[SRV_PAR]\r\nlabel_PAR_TEC1_LIMIT_I=25\r\nlabel_PAR_TEMP1_REGUL_NOM=30\r\n");
    }
    const std::string reply = control.execute("load-config " + path.toStdString() + "\r\n");
    // The clamped value still counts among the 2 loaded values, and the reply puts the report
    // lines on one line separated by "; ".
    EXPECT_EQ(reply,
              "ok clamped label_PAR_TEC1_LIMIT_I: 25 in the file, 20 taken; loaded 2 values; skipped 0 "
              "display-only values, 0 without a value; ignored 0 unknown keys, 0 keys in 0 other sections");
    EXPECT_EQ(std::bit_cast<float>(value("label_PAR_TEMP1_REGUL_NOM")), 30.0f);

    const auto before = snapshot(device);
    const QString bad = write("bad.ini", "[SRV_PAR]\r\nlabel_PAR_TEMP1_REGUL_NOM=40\r\nlabel_PAR_TEC_EN1=maybe\r\n");
    const std::string refused = control.execute("load-config " + bad.toStdString());
    // rfind with position 0 only matches at the start, so this checks that the reply begins with
    // "error ".
    EXPECT_EQ(refused.rfind("error ", 0), 0u) << refused;
    EXPECT_NE(refused.find("nothing was loaded"), std::string::npos) << refused;
    EXPECT_EQ(refused.find('\n'), std::string::npos);  // one line, as every reply
    EXPECT_EQ(snapshot(device), before);
    // Without a path, the reply is a usage error.
    EXPECT_EQ(control.execute("load-config"), "error bad arguments (try: help)");
}

// ---- the diff ----------------------------------------------------------------------------------

TEST(ConfigDiff, RowLabelsNameWhatTheUserSeesAndAreUnique)
{
    // A label joins tab, group and caption with " / ", and a nested tab with " > ".
    EXPECT_EQ(rowLabel(row("label_PAR_TEMP1_REGUL_NOM")),
              "Temperature Control / CH1 Nominal Temperature / Target Object Temp [°C]");
    EXPECT_EQ(rowLabel(row("label_PAR_TEC1_MODE")), "Operation / CH1 Output Stage Control Input Selection");
    EXPECT_EQ(rowLabel(row("label_TempMeasCh1_ISource")),
              "Advanced > Temperature Measurement / CH1 Object Measurement Settings / Current Source*");
    EXPECT_EQ(rowLabel(row("label_PAR_DISP_DEF_TEXT1")),
              "Advanced > Display / Display Configuration / Default Text (Line 1: Display Format Argument String)");
    std::set<QString> labels;
    // Every catalogue row, text rows included, must have a label of its own.
    for (const CatalogueRow& r : params::catalogue())
        EXPECT_TRUE(labels.insert(rowLabel(r)).second) << "twice: " << rowLabel(r).toStdString();
}

TEST(ConfigDiff, NumbersCompareAsNumbersTextsAsTextsAndOneSidedKeysAreListed)
{
    const ConfigFile a = parse(
        "[SRV_PAR]\r\n"
        "label_PAR_TEMP1_REGUL_NOM=25\r\n"
        "label_PAR_TEMP2_REGUL_NOM=25\r\n"
        "label_PAR_TEC1_LIMIT_I=2\r\n"
        "label_PAR_TEC_EN1=Static ON\r\n"
        "label_PAR_OBJ1_TEMPERATURE=20.5\r\n"
        "label_PAR_UART_BAUDRATE1=57600\r\n"
        "[BIG_PAR]\r\nlabel_PAR_DISP_DEF_TEXT1=007\r\n");
    // The section name and key differ in case and have blanks around '=', yet they still match
    // file a.
    const ConfigFile b = parse(
        "[srv_par]\r\n"
        "LABEL_PAR_TEMP1_REGUL_NOM = 25.000\r\n"  // equal
        "label_PAR_TEMP2_REGUL_NOM=2.5E1\r\n"     // equal
        "label_PAR_TEC1_LIMIT_I=2.0001\r\n"
        "label_PAR_TEC_EN1=Static OFF\r\n"
        "label_PAR_OBJ1_TEMPERATURE=21\r\n"  // measured
        "label_PAR_TEMP1_NOM_RAMP_NOM=3\r\n"
        "label_PAR_TEC1_LIMIT_U=\r\n"
        "[BIG_PAR]\r\nlabel_PAR_DISP_DEF_TEXT1=7\r\n");  // a text, not a number
    auto listed = [](const ConfigDiff& d) {
        std::vector<std::string> out;
        for (const ConfigDifference& x : d.differences)
            out.push_back(std::string(x.row->valueLabel) + ":" + x.a.value_or("<none>").toStdString() + ">" +
                          x.b.value_or("<none>").toStdString());
        return out;
    };
    // With false, the measured temperature and the ramp key are left out; compared counts the keys
    // found in either file, 9 in all and 7 without those two.
    const ConfigDiff configuration = diffConfigFiles(a, b, false);
    // The expected order is not the order of the keys in either file; "007" and "7" differ because
    // display texts compare as texts.
    EXPECT_EQ(listed(configuration), (std::vector<std::string>{
                                         "label_PAR_TEC_EN1:Static ON>Static OFF",
                                         "label_PAR_TEC1_LIMIT_I:2>2.0001",
                                         "label_PAR_TEC1_LIMIT_U:<none>>",
                                         "label_PAR_UART_BAUDRATE1:57600><none>",
                                         "label_PAR_DISP_DEF_TEXT1:007>7",
                                     }));
    EXPECT_EQ(configuration.compared, 7);
    const ConfigDiff all = diffConfigFiles(a, b, true);
    // With true, the two keys left out before come first in the list.
    EXPECT_EQ(listed(all).front(), "label_PAR_OBJ1_TEMPERATURE:20.5>21");
    EXPECT_EQ(listed(all)[1], "label_PAR_TEMP1_NOM_RAMP_NOM:<none>>3");
    EXPECT_EQ(all.compared, 9);
    // A file compared with itself has no differences, even with every row included.
    EXPECT_TRUE(diffConfigFiles(a, a, true).differences.empty());
}

}  // namespace
