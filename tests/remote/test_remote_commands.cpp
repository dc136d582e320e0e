// The remote command set against a fake engine: every reply text, the three kinds of
// "Set Parameter", failures as one-line "ERROR Exception: " / "Rimo Exception: " parts.

#include "remote/FakeRemoteEngine.h"
#include "remote/RemoteCommands.h"
#include "remote/RemoteFraming.h"
#include "remote/RemoteNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>
#include <set>

namespace kelvix::test {
namespace {

using remote::RemoteFlag;

// Each send builds a fresh RemoteCommands over the same fake engine, so only the engine's recorded
// state carries over between sends within one test.
class RemoteCommandsTest : public ::testing::Test {
protected:
    // The reply as it goes on the wire, the link as the fake reports it.
    QString send(const QString& body, QLocale locale = QLocale::c())
    {
        remote::RemoteCommands commands(engine, locale);
        // finishReply frames the parts using the same link values the fake returns from
        // serviceComOk and wrongVersionConnected.
        return remote::finishReply(commands.ProcessMessage(body),
                                   {.serviceComOk = engine.linkUp, .wrongVersionConnected = engine.wrongVersion});
    }
    FakeRemoteEngine engine;
};

struct ReplyCase {
    const char* label;
    const char* body;
    const char* reply;  // without the CR LF
    // Optional adjustment of the fake before the message is sent. When it is empty, the fake's
    // defaults apply: link up, no reset pending, flash ready.
    std::function<void(FakeRemoteEngine&)> setup = {};
};

class RemoteReplies : public RemoteCommandsTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(RemoteReplies, AnswerAsSpecified)
{
    if (GetParam().setup)
        GetParam().setup(engine);
    // The expected text carries its leading ">" but not the CR LF. A reply with no parts at all,
    // as for an empty sample cache, is just CR LF.
    EXPECT_EQ(send(QString::fromUtf8(GetParam().body)), QString::fromUtf8(GetParam().reply) + "\r\n");
}

const std::string kSetCurrent = "Set Parameter|Operation.CH1 Output Stage.Set Current|";
const std::string kSetEnable = "Set Parameter|Operation.CH1 Output Stage Enable.Output Enable|";

// Within a message, "<" separates sub-commands and "|" separates fields. Command words match
// exactly, including case and trailing blanks, and an empty sub-command still gets its own
// "Command not supported" part. The fake's drop-downs include an empty entry, which is why a blank
// selection answers OK.
const ReplyCase kReplyCases[] = {
    {"empty_body", "", ">Command not supported"},
    {"is_connected_link_up", "Is Connected", ">OK"},
    {"trailing_separator_adds_empty_command", "Is Connected<", ">OK<Command not supported"},
    {"two_commands", "Is Connected<IsFlashReady", ">OK<Yes"},
    {"command_words_are_case_sensitive", "is connected<ISFLASHREADY<Read config",
     ">Command not supported<Command not supported<Command not supported"},
    {"command_word_with_trailing_blank", "Is Connected ", ">Command not supported"},
    {"read_config_link_down", "Read Config", ">ERROR COM", [](auto& e) { e.linkUp = false; }},
    {"write_config_wrong_version", "Write Config", ">WORNG_VERSION_CONNECTED",
     [](auto& e) {
         // With the link down and a wrong version, the reply is the version text, spelt as the
         // protocol has it, instead of ERROR COM.
         e.linkUp = false;
         e.wrongVersion = true;
     }},
    {"reset_answers_ok_whatever_the_link", "Reset TEC", ">OK", [](auto& e) { e.linkUp = false; }},
    {"reset_pending", "Is Connected", ">Reset is pending", [](auto& e) { e.resetPending = true; }},
    {"flash_busy", "IsFlashReady", ">No", [](auto& e) { e.flashReady = false; }},
    {"set_text_in_range", "Set Parameter|Operation.CH1 Output Stage.Set Current|1.5", ">OK"},
    {"set_text_out_of_range", "Set Parameter|Operation.CH1 Output Stage.Set Current|99", ">Error value out of Range"},
    {"set_dropdown_entry", "Set Parameter|Operation.CH1 Output Stage Enable.Output Enable|Static ON", ">OK"},
    {"set_dropdown_wrong_case", "Set Parameter|Operation.CH1 Output Stage Enable.Output Enable|static on",
     ">Error value not available"},
    {"set_dropdown_blank_entry", "Set Parameter|Operation.CH1 Output Stage Enable.Output Enable|", ">OK"},
    {"set_action_flag", "Set Parameter|ZO.Sink Temperature Measurement.ResetFilter Start|x", ">OK"},
    {"set_unknown_name", "Set Parameter|Operation.CH1 Output Stage.Set current|1", ">Error Parameter not supported"},
    {"set_without_value", "Set Parameter|Expert.PBC.RES1", ">ERROR Exception: field 2 is missing"},
    {"set_without_name", "Set Parameter", ">ERROR Exception: field 1 is missing"},
    {"get_device_status", "Get Parameter|Device Status", ">Run", [](auto& e) { e.raw["label_DriverStatus"] = "Run"; }},
    {"get_never_set_value_is_empty", "Get Parameter|Device Status", ">"},
    {"get_raw_value_unconverted", "Get Parameter|Monitor.CH1 Output Stage Monitoring.Acutal Output Current",
     ">1.23456789", [](auto& e) { e.raw["label_PAR_TEC1_Act_I"] = "1.23456789"; }},
    {"get_corrected_spelling_unknown", "Get Parameter|Monitor.CH1 Output Stage Monitoring.Actual Output Current",
     ">Error Parameter not supported"},
    {"get_without_name", "Get Parameter", ">ERROR Exception: field 1 is missing"},
    {"temp_adc_defaults", "Temp ADC Calibration|Load Hardware depending Default Settings|Static ON", ">OK"},
    {"temp_adc_unknown_entry", "Temp ADC Calibration|Load Hardware depending Default Settings|PT1000",
     ">Error value not available"},
    {"temp_adc_unknown_field1", "Temp ADC Calibration|Load Defaults|x", ">Error Field 1 Parameter not supported"},
    {"import_expert_yes", "Import Expert TMeas|Yes", ">OK"},
    {"import_expert_lower_case", "Import Expert TMeas|yes", ">Error Field 1 Parameter not supported"},
    {"dso_record_mode", "DSO|SET RECORD MODE|-3", ">OK"},
    {"dso_record_mode_link_down", "DSO|SET RECORD MODE|1", ">ERROR COM", [](auto& e) { e.linkUp = false; }},
    {"dso_record_mode_not_a_number", "DSO|SET RECORD MODE|1.5",
     ">ERROR Exception: field 2 \"1.5\" is not a 32-bit integer"},
    {"dso_empty_cache_adds_no_part", "DSO|GET ALL DATA", ""},
    {"dso_empty_cache_among_others", "Is Connected<DSO|GET ALL DATA<IsFlashReady", ">OK<Yes"},
    {"dso_unknown_field1", "DSO|GET DATA", ">Error Field 1 Parameter not supported"},
    {"dso_two_points", "DSO|GET ALL DATA", ">OK|25.5;26|1;-1.25|0.001;1E+07|2;3|4;5|6;1234567|",
     [](auto& e) {
         // The six values of a point form columns: one reply field per value position, the points
         // joined by ";" and every field closed by "|". 1e7 prints as 1E+07, and integers print
         // without decimals.
         e.samples = {{25.5f, 1.0f, 0.001f, 2, 4, 6}, {26.0f, -1.25f, 1e7f, 3, 5, 1234567}};
     }},
    {"zocom_float", "Read ZoComParameter|100|1", ">2.500000E+01",
     [](auto& e) {
         // A first member of 0 marks a float: its bits are printed in the C exponent form with six
         // decimals, so 25.0 gives 2.500000E+01.
         e.meta = remote::ParameterMeta{0, std::bit_cast<std::uint32_t>(25.0f)};
     }},
    {"zocom_small_float", "Read ZoComParameter|100|1", ">-1.250000E-05",
     [](auto& e) {
         e.meta = remote::ParameterMeta{0, std::bit_cast<std::uint32_t>(-1.25e-5f)};
     }},
    // The C format keeps the sign of a negative zero and of a NaN with its sign bit set.
    {"zocom_negative_zero", "Read ZoComParameter|100|1", ">-0.000000E+00",
     [](auto& e) {
         e.meta = remote::ParameterMeta{0, 0x80000000u};
     }},
    {"zocom_negative_nan", "Read ZoComParameter|100|1", ">-NAN",
     [](auto& e) {
         e.meta = remote::ParameterMeta{0, 0xFFC00000u};
     }},
    {"zocom_integer", "Read ZoComParameter|100|1", ">-5",
     [](auto& e) {
         // Type 1 prints the bits as a signed 32-bit integer, so the pattern of -5 reads back as
         // -5; type 2 below is refused.
         e.meta = remote::ParameterMeta{1, static_cast<std::uint32_t>(-5)};
     }},
    {"zocom_other_type", "Read ZoComParameter|100|1", ">Error Parameter Type not supported",
     [](auto& e) {
         e.meta = remote::ParameterMeta{2, 7};
     }},
    {"zocom_read_failed", "Read ZoComParameter|100|1",
     ">ERROR Exception: the device did not answer the read of parameter 100 instance 1"},
    {"zocom_id_too_big", "Read ZoComParameter|65536|1",
     ">ERROR Exception: field 1 \"65536\" is not a number from 0 to 65535"},
    {"zocom_instance_too_big", "Read ZoComParameter|1|256",
     ">ERROR Exception: field 2 \"256\" is not a number from 0 to 255"},
    {"zocom_negative_id", "Read ZoComParameter|-1|1",
     ">ERROR Exception: field 1 \"-1\" is not a number from 0 to 65535"},
    {"bootloader_status_before_update", "Bootloader|Get Status", ">Idle|0|"},
    {"bootloader_status_running", "Bootloader|Get Status", ">Running|25|",
     [](auto& e) {
         // The reply's number is the progress as a percentage of the last two numbers: 50 of 200
         // gives 25. Bootloader failures, including a missing sub-command, carry the "Rimo
         // Exception: " prefix, while other commands use "ERROR Exception: ".
         e.update = {remote::FirmwareUpdateState::Running, 50, 200, {}};
     }},
    {"bootloader_status_error_text_on_one_line", "Bootloader|Get Status",
     ">Error|100|Firmware Update Error:. Timeout. Flags: 0x118",
     [](auto& e) {
         // 7 of 7 gives 100, and each line break in the error text becomes ". ", so the part stays
         // on one line.
         e.update = {remote::FirmwareUpdateState::Error, 7, 7, "Firmware Update Error:\nTimeout\nFlags: 0x118"};
     }},
    {"bootloader_start", "Bootloader|Start|fw.hex", ">OK"},
    {"bootloader_start_fails", "Bootloader|Start|fw.hex",
     ">Rimo Exception: the firmware update is not available in this build",
     [](auto& e) { e.failure = "the firmware update is not available in this build"; }},
    {"bootloader_unknown_subcommand", "Bootloader|Stop", ">Unknown sub command: Stop"},
    {"bootloader_missing_subcommand", "Bootloader", ">Rimo Exception: field 1 is missing"},
    {"failure_text_kept_on_one_line", "Bootloader|Start|fw.hex", ">Rimo Exception: first. second",
     [](auto& e) { e.failure = "first\nsecond"; }},
    {"import_missing_file", "Import Config|/nonexistent-folder-kelvix/a.ini", ">ERROR file does not exist"},
    {"import_folder_is_no_file", "Import Config|/", ">ERROR file does not exist"},
    {"import_empty_path", "Import Config|", ">ERROR Exception: the path is empty"},
    {"export_missing_folder", "Export Config|/nonexistent-folder-kelvix/a.ini", ">ERROR Directory does not exist"},
};

// The label names each instantiated test, so every label must be unique and usable as a test name.
INSTANTIATE_TEST_SUITE_P(Remote, RemoteReplies, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RemoteCommandsTest, SetParameterStagesTheValueWithEscapedGreaterThan)
{
    // Only the upper-case sequence "$3E" turns into ">", at each occurrence. The fake records the
    // staged text under the field name the remote name maps to.
    EXPECT_EQ(send("Set Parameter|ZO.System Settings.Device Type|a$3Eb$3E"), ">OK\r\n");
    EXPECT_EQ(engine.staged["textBox_PAR_DEVICE_TYPE"], "a>b>");
    // The escape is not a general one: "$3e" stays as it is.
    EXPECT_EQ(send("Set Parameter|ZO.System Settings.Device Type|$3e"), ">OK\r\n");
    EXPECT_EQ(engine.staged["textBox_PAR_DEVICE_TYPE"], "$3e");
}

TEST_F(RemoteCommandsTest, WrongDropDownTextKeepsTheSelection)
{
    // The fake changes a drop-down's selection only for an existing entry, and the match is
    // case-sensitive, so "STATIC OFF" fails and "Static ON" stays selected.
    ASSERT_EQ(send(QString::fromStdString(kSetEnable) + "Static ON"), ">OK\r\n");
    ASSERT_EQ(send(QString::fromStdString(kSetEnable) + "STATIC OFF"), ">Error value not available\r\n");
    EXPECT_EQ(engine.selected["comboBox_PAR_TEC_EN1"], "Static ON");
}

TEST_F(RemoteCommandsTest, ActionsRaiseTheirFlags)
{
    // The flags are raised in message order, and an action flag's value is ignored, whether it is
    // empty or not.
    ASSERT_EQ(send("Read Config<Write Config<Reset TEC<"
                   "Set Parameter|Expert.ADS Self Check.CH1 Settings.Set Trigger|<"
                   "Set Parameter|Expert.ADS Self Check.CH2 Settings.Set Trigger|1<"
                   "Set Parameter|ZO.Sink Temperature Measurement.ResetFilter Start|1"),
              ">OK<OK<OK<OK<OK<OK\r\n");
    EXPECT_EQ(engine.flags, (std::vector<RemoteFlag>{RemoteFlag::ReadConfig, RemoteFlag::WriteConfig, RemoteFlag::Reset,
                                                     RemoteFlag::AdsSelfTest1, RemoteFlag::AdsSelfTest2,
                                                     RemoteFlag::SinkFilterReset}));
}

TEST_F(RemoteCommandsTest, ActionFlagNeedsItsIgnoredValueField)
{
    // The missing field fails the sub-command before any flag is raised.
    EXPECT_EQ(send("Set Parameter|ZO.Sink Temperature Measurement.ResetFilter Start"),
              ">ERROR Exception: field 2 is missing\r\n");
    EXPECT_TRUE(engine.flags.empty());
}

TEST_F(RemoteCommandsTest, FailureOfOneCommandLeavesTheOthersAnswered)
{
    engine.failure = "the INI import is not available in this build";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file must exist so that the import passes the existence check and reaches the engine,
    // which throws the configured failure.
    QFile file(dir.filePath("a.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The thrown failure becomes that sub-command's part, and the parts before and after it are
    // answered normally.
    EXPECT_EQ(send("Is Connected<Import Config|" + file.fileName() + "<IsFlashReady"),
              ">OK<ERROR Exception: the INI import is not available in this build<Yes\r\n");
}

TEST_F(RemoteCommandsTest, ConfigurationPathsAreMadeAbsolute)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("setup.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString before = QDir::currentPath();
    // Relative paths are resolved against the current directory, which is restored right after the
    // two sends and before the checks.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString importReply = send("Import Config|setup.ini");
    const QString exportReply = send("Export Config|out.ini");
    QDir::setCurrent(before);
    EXPECT_EQ(importReply, ">OK\r\n");
    EXPECT_EQ(exportReply, ">OK\r\n");
    // The engine sees only absolute paths. The export target need not exist yet, only its folder.
    EXPECT_EQ(engine.log, (QStringList{"import " + QDir(dir.path()).absoluteFilePath("setup.ini"),
                                       "export " + QDir(dir.path()).absoluteFilePath("out.ini")}));
}

TEST_F(RemoteCommandsTest, ImportExpertSettingsChecksTheBoxForNo)
{
    ASSERT_EQ(send("Import Expert TMeas|Yes<Import Expert TMeas|No"), ">OK<OK\r\n");
    // "Yes" turns the same-serial restriction off and "No" turns it on, in message order.
    EXPECT_EQ(engine.log, (QStringList{"same serial only off", "same serial only on"}));
}

TEST_F(RemoteCommandsTest, SamplesUseTheRegionalDecimalSeparatorAndAskForAtMostAThousandPoints)
{
    engine.samples = {{1.5f, 1234.5f, 0, 0, 0, 0}};
    // With a German locale the decimal separator is a comma. A single point gives one value per
    // field, with no ";".
    EXPECT_EQ(send("DSO|GET ALL DATA", QLocale(QLocale::German, QLocale::Germany)), ">OK|1,5|1234,5|0|0|0|0|\r\n");
    // newestSamples is asked for at most 1000 points, whatever the cache holds.
    EXPECT_EQ(engine.log, QStringList{"samples 1000"});
}

TEST_F(RemoteCommandsTest, MetadataReadGetsIdAndInstance)
{
    engine.meta = remote::ParameterMeta{1, 42};
    // Blanks around a number field are accepted, and 255 is accepted as the instance.
    EXPECT_EQ(send("Read ZoComParameter| 52309 |255"), ">42\r\n");
    EXPECT_EQ(engine.log, QStringList{"meta 52309 255"});
}

// The parts of a reply as the client splits them (without ">" and CR LF).
QStringList replyParts(const QString& wire)
{
    // Drops the first character and the final CR LF, then splits on "<"; it expects a framed reply
    // that starts with ">".
    return wire.mid(1).chopped(2).split('<');
}

QString repeated(const QString& subCommand, int times)
{
    QStringList pieces;
    for (int k = 0; k < times; ++k)
        pieces << subCommand;
    return pieces.join('<');
}

using Commands = remote::RemoteCommands;

// One message can hold only so much work: the sub-commands past the bound are not run and
// share one error part; within the bound, file commands and sample-data parts have bounds of
// their own, so the reply stays small and the main cycle is not held up.
TEST_F(RemoteCommandsTest, MessageWorkIsBounded)
{
    // Every point carries long numbers, so each GET ALL DATA part is large and only some of them
    // fit under the reply bound.
    engine.samples.assign(Commands::kMaxSamplePoints, remote::SamplePoint{-1.234567e-38f, 2, 3, 4, 5, 6});
    const QString reply = send(repeated("DSO|GET ALL DATA", 300));
    ASSERT_LE(reply.size(), Commands::kMaxReplyChars);
    const QStringList parts = replyParts(reply);
    // Of the 300 sub-commands, kMaxSubCommands (100) each get a part, and the 200 beyond share one
    // extra part, giving 101.
    ASSERT_EQ(parts.size(), Commands::kMaxSubCommands + 1);
    EXPECT_EQ(parts.back(), "ERROR Too many sub-commands: 200 not run (at most 100 per message)");
    // The fake logs one line per newestSamples call, so the log length counts the sample parts
    // actually produced.
    const qsizetype served = engine.log.size();
    EXPECT_GE(served, 10) << "a few sample parts fit";
    for (qsizetype k = 0; k < Commands::kMaxSubCommands; ++k)
        EXPECT_EQ(parts[k].startsWith("OK|-1.234567E-38;"), k < served) << k;
    // The first sub-command refused for size gets this text, which names the bound of 1048576
    // characters.
    EXPECT_EQ(parts[served], "ERROR Reply too large: not run (at most 1048576 characters per reply)");

    engine.log.clear();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Of a thousand exports, only kMaxFileCommands (8) reach the engine; the ninth to the
    // hundredth are refused, and the rest share the overflow part.
    const QStringList exports = replyParts(send(repeated("Export Config|" + dir.filePath("x.ini"), 1000)));
    EXPECT_EQ(engine.log.size(), Commands::kMaxFileCommands);
    ASSERT_EQ(exports.size(), Commands::kMaxSubCommands + 1);
    EXPECT_EQ(exports[Commands::kMaxFileCommands - 1], "OK");
    EXPECT_EQ(exports[Commands::kMaxFileCommands], "ERROR Too many file commands: not run (at most 8 per message)");
    // Every refused file command gets the same text, from the ninth part to the hundredth.
    EXPECT_EQ(exports[Commands::kMaxSubCommands - 1], exports[Commands::kMaxFileCommands]);

    // The bounds are per message, and a message at the bound runs whole.
    engine.log.clear();
    // 99 IsFlashReady commands plus the export add up to exactly 100 sub-commands, and only one of
    // them is a file command.
    const QStringList full = replyParts(
        send(repeated("IsFlashReady", Commands::kMaxSubCommands - 1) + "<Export Config|" + dir.filePath("y.ini")));
    EXPECT_EQ(full, QStringList(Commands::kMaxSubCommands - 1, "Yes") << "OK");
    EXPECT_EQ(engine.log.size(), 1);
}

TEST(RemoteNames, TablesHoldEveryNameOnceWithAField)
{
    // Exact table sizes, so any name added or removed must change these counts.
    EXPECT_EQ(remote::setParameterTargets().size(), 58u);
    EXPECT_EQ(remote::getParameterTargets().size(), 48u);
    std::set<std::string_view> setNames, getNames;
    for (const auto& t : remote::setParameterTargets()) {
        EXPECT_TRUE(setNames.insert(t.name).second) << t.name;
        // A set target has an empty field exactly when it is an action flag, which raises a flag
        // instead of touching a window field.
        EXPECT_EQ(t.field.empty(), t.kind == remote::SetTarget::Kind::ActionFlag) << t.name;
    }
    for (const auto& t : remote::getParameterTargets()) {
        EXPECT_TRUE(getNames.insert(t.name).second) << t.name;
        EXPECT_FALSE(t.field.empty()) << t.name;
    }
    int misspelt = 0;
    for (std::string_view name : getNames)
        misspelt += name.find("Acutal") != std::string_view::npos;
    // Four get names keep the spelling "Acutal", and clients must send them as they stand; the
    // correctly spelt name is answered as not supported.
    EXPECT_EQ(misspelt, 4);
}

}  // namespace
}  // namespace kelvix::test

namespace kelvix::test {
namespace {

// Random bodies from the protocol's own words and some noise: every sub-command contributes
// exactly one reply part (the sample cache is not empty here), nothing escapes as an
// exception, and the reply is framed as the server sends it.
TEST(RemoteCommandsRandom, EverySubCommandGetsExactlyOnePart)
{
    // None of these words holds "<" or "|", so each joined piece is exactly one sub-command with
    // the chosen number of fields.
    const QStringList words = {"Import Config",
                               "Export Config",
                               "Write Config",
                               "Read Config",
                               "Reset TEC",
                               "Is Connected",
                               "Set Parameter",
                               "Get Parameter",
                               "Temp ADC Calibration",
                               "Import Expert TMeas",
                               "IsFlashReady",
                               "DSO",
                               "Read ZoComParameter",
                               "Bootloader",
                               "Device Status",
                               "Operation.CH1 Output Stage.Set Current",
                               "GET ALL DATA",
                               "SET RECORD MODE",
                               "Start",
                               "Get Status",
                               "Yes",
                               "No",
                               "1",
                               "-1",
                               "65536",
                               "",
                               "$3E",
                               "/",
                               "Expert.PBC.RES1",
                               "Static ON",
                               "x\x7f",
                               "\xc3\xa4"};
    FakeRemoteEngine engine;
    // The sample cache is not empty, because an empty one adds no part and would break the count.
    // The metadata makes the ZoCom read succeed with a float.
    engine.samples = {{1, 2, 3, 4, 5, 6}};
    engine.meta = remote::ParameterMeta{0, 0x41C80000};
    // One RemoteCommands serves every round here, so the check also covers reuse across messages.
    remote::RemoteCommands commands(engine, QLocale::c());
    // A fixed seed makes every run send the same 3000 bodies.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        // With at most five sub-commands, and so at most five file commands, no message reaches
        // the per-message bounds tested above.
        const int subCommands = 1 + static_cast<int>(random() % 5);
        QStringList pieces;
        for (int s = 0; s < subCommands; ++s) {
            QStringList fields;
            const int count = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < count; ++f)
                fields << QString::fromUtf8(words[static_cast<qsizetype>(random() % words.size())].toUtf8());
            pieces << fields.join('|');
        }
        const QString body = pieces.join('<');
        // The link and reset state change randomly between rounds, so the replies that depend on
        // the link vary too.
        engine.linkUp = random() % 2;
        engine.resetPending = random() % 4 == 0;
        const QString reply = remote::finishReply(commands.ProcessMessage(body), {.serviceComOk = engine.linkUp});
        ASSERT_TRUE(reply.startsWith('>') && reply.endsWith("\r\n")) << body.toStdString();
        // Parts are counted by their "<" separators: n sub-commands give n - 1 of them.
        EXPECT_EQ(reply.count('<') + 1, subCommands) << body.toStdString() << " -> " << reply.toStdString();
        // No placeholder left in the parts may survive finishReply into the framed reply.
        EXPECT_FALSE(reply.contains(QLatin1String(remote::kComPlaceholder)));
    }
}

}  // namespace
}  // namespace kelvix::test
