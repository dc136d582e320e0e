// Configuration files, settings dumps and the generic parameter tool against the simulated
// controller: export, change the device, import and write back (decimal point and decimal
// comma), the calibration and factory blocks, foreign content kept byte for byte, display
// texts that come back as they were, UTF-8 files, unusable files refused while the link stays
// up, a full disk that leaves the old files, dump files and single lines sent to the device,
// and the generic tool's requests and list lines.

#include "KelvixRig.h"

#include "params/CatalogueRow.h"
#include "params/FileSave.h"
#include "params/IniText.h"
#include "params/SettingsDump.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <bit>
#include <cerrno>
#include <deque>

namespace kelvix::test {
namespace {

// The English locale writes numbers with a decimal point, the German one below with a decimal
// comma; the round trip and the generic tool's float input run under both.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Answers file dialogs from a queue (empty: cancelled) and records every dialog.
class ScriptedDialogs final : public ui::DialogHost {
public:
    // Each file dialog takes the front entry; an empty queue, or a queued std::nullopt, answers
    // like a cancelled dialog.
    std::deque<std::optional<QString>> paths;
    std::vector<ui::FileDialogRequest> fileRequests;
    std::vector<ui::MessageBoxRequest> boxes;

    // Records the box and declines every yes/no question with No; any other set of buttons is
    // answered OK, so tests count and inspect boxes without stopping on them.
    ui::DialogResult messageBox(const ui::MessageBoxRequest& r) override
    {
        boxes.push_back(r);
        return r.buttons == ui::Buttons::YesNo ? ui::DialogResult::No : ui::DialogResult::OK;
    }
    std::optional<QString> fileDialog(const ui::FileDialogRequest& r) override
    {
        fileRequests.push_back(r);
        if (paths.empty())
            return std::nullopt;
        auto p = paths.front();
        paths.pop_front();
        return p;
    }
};

// Returns an empty array when the file cannot be opened, so a missing file and an empty file read
// the same; the empty-dump check tests existence separately for that reason.
QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper only leaves this function, so a failed open writes nothing and the
// calling test goes on.
void put(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ConfigFiles : public ::testing::Test {
protected:
    // The dialog host is installed before start so that dialogs raised during loading are
    // answered; start then reaches the simulator over TCP, and the wait is bounded by the rig's
    // give-up time, with the last status text in the failure message.
    void connect(QLocale locale = kEnglish, sim::DeviceIdentity identity = {})
    {
        rig = std::make_unique<KelvixRig>(identity, locale);
        rig->window.setDialogHost(&dialogs);
        rig->start({"/IP", "@tcp"});
        ASSERT_TRUE(rig->cycleUntil([&] { return rig->connected(); })) << rig->status().toStdString();
    }
    // A click, then one main cycle for what the click left to it.
    void clickAndCycle(const char* button)
    {
        rig->kelvix->mainCycle().click(button);
        rig->cycle();
    }
    // The text box or drop-down bound to a catalogue row by its sequence number.
    ui::Element& input(int seq) { return *rig->kelvix->binding().boundField(seq).input; }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Reads the raw 32-bit value the simulated device holds; a parameter it lacks gives
    // 0xDEADBEEF, which matches none of the bit patterns these tests expect, so such a lookup
    // fails the comparison instead of passing by accident.
    std::uint32_t deviceValue(int seq) const
    {
        const auto p = rig->device.parameter(row(seq).identifier, row(seq).instance);
        return p ? p->value : 0xDEADBEEF;
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<KelvixRig> rig;
    QTemporaryDir dir;
};

// Seq 85 (CH1 current limit, float), seq 78 (CH2 control input, drop-down), seq 100 (CH1
constexpr int kControlInput2 = 78;

struct LocaleCase {
    const char* name;
    QLocale locale;
    const char* shownTarget;  // what the text box shows after the import
};

// Runs the round trip once per LocaleCase; the instantiation below names each run after the case's
// name.
class ConfigRoundTrip : public ConfigFiles, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(ConfigRoundTrip, ExportChangeImportAndWriteBringsTheExportedValuesBack)
{
    connect(GetParam().locale);
    ASSERT_TRUE(rig->device.forceValue(row(kTarget1).identifier, 1, std::bit_cast<std::uint32_t>(21.5f)));
    ASSERT_TRUE(rig->device.forceValue(row(kCurrentLimit).identifier, 1, std::bit_cast<std::uint32_t>(1.25f)));
    ASSERT_TRUE(rig->device.forceValue(row(kControlInput2).identifier, 2, 2));
    // The read flag is set directly, and one cycle reads the forced values into the program, so
    // the export below carries 21.5, 1.25 and the drop-down value 2.
    rig->kelvix->flags().button_ReadConfig_Clicked = true;
    rig->cycle();
    ASSERT_TRUE(rig->connected());

    dialogs.paths.push_back(path("device.ini"));
    clickAndCycle("button_ExportConfig");
    // The streamed box text is only evaluated when the assertion fails, that is when at least one
    // box exists.
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text.toStdString();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].dialogName, "saveFileDialog_Ini");
    EXPECT_TRUE(dialogs.fileRequests[0].save);
    EXPECT_EQ(dialogs.fileRequests[0].filter, "config file (*.ini)|*.ini");
    EXPECT_EQ(dialogs.fileRequests[0].defaultName, "Configuration file");
    EXPECT_EQ(dialogs.fileRequests[0].defaultExtension, "ini");

    const params::IniText file(contents(path("device.ini")));
    EXPECT_EQ(file.value("SRV_PAR", "label_PAR_TEMP1_REGUL_NOM"), "21.5");  // "." whatever the user's format
    EXPECT_EQ(file.value("SRV_PAR", "label_PAR_TEC1_LIMIT_I"), "1.25");
    EXPECT_EQ(file.value("SRV_PAR", "labelM_PAR_VER_HW_SERNR"), "12345");
    // The file opens with the device section and uses CRLF line ends.
    EXPECT_TRUE(contents(path("device.ini")).startsWith("[SRV_PAR]\r\n"));
    // value returns an optional, so this checks that the first display text key is present in the
    // BIG_PAR section, whatever its value.
    EXPECT_TRUE(file.value("BIG_PAR", QString::fromLatin1(row(params::kDisplayTextFirstSeq).valueLabel)));

    // The device changes; the import fills the inputs, "Write Config" writes them.
    ASSERT_TRUE(rig->device.forceValue(row(kTarget1).identifier, 1, std::bit_cast<std::uint32_t>(30.0f)));
    ASSERT_TRUE(rig->device.forceValue(row(kCurrentLimit).identifier, 1, std::bit_cast<std::uint32_t>(2.0f)));
    ASSERT_TRUE(rig->device.forceValue(row(kControlInput2).identifier, 2, 0));
    dialogs.paths.push_back(path("device.ini"));
    clickAndCycle("button_ImportConfig");
    EXPECT_EQ(dialogs.fileRequests.back().dialogName, "openFileDialog_Ini");
    EXPECT_FALSE(dialogs.fileRequests.back().save);
    EXPECT_EQ(input(kTarget1).text(), GetParam().shownTarget);
    // The drop-down shows the device value 2 at index 3, as in the dump test below.
    EXPECT_EQ(input(kControlInput2).selectedIndex(), 3);

    rig->kelvix->mainCycle().click("button_WriteConfig");
    rig->cycle();
    ASSERT_TRUE(rig->connected()) << rig->status().toStdString();
    EXPECT_TRUE(dialogs.boxes.empty());
    // The device was changed to 30, 2.0 and 0 after the export; these checks show that the import
    // plus "Write Config" put the exported values back.
    EXPECT_EQ(deviceValue(kTarget1), std::bit_cast<std::uint32_t>(21.5f));
    EXPECT_EQ(deviceValue(kCurrentLimit), std::bit_cast<std::uint32_t>(1.25f));
    EXPECT_EQ(deviceValue(kControlInput2), 2u);
}

INSTANTIATE_TEST_SUITE_P(Locales, ConfigRoundTrip,
                         ::testing::Values(LocaleCase{"decimal_point", kEnglish, "21.5"},
                                           LocaleCase{"decimal_comma", kGerman, "21,5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigFiles, CalibrationBlockNeedsTheSameSerialNumberWhileTheBoxIsTickedAndFactoryBlockNeverComes)
{
    connect();
    // Exports the connected device's own file; the expert box starts ticked.
    ASSERT_TRUE(rig->kelvix->configFiles().exportIni(path("own.ini")).ok);
    ui::Element& box = rig->window["checkBox_ImportExpertSettings"];
    ASSERT_TRUE(box.checked());

    // From another device: the calibration inputs stay empty while the box is ticked.
    params::IniText other(contents(path("own.ini")));
    // setValue gives an empty string on success; changing the stored serial number makes the same
    // file look like one from another device.
    ASSERT_EQ(other.setValue("SRV_PAR", "labelM_PAR_VER_HW_SERNR", "999"), QString());
    put(path("other.ini"), other.bytes());

    struct Case {
        const char* file;
        bool ticked;
        bool calibrationFilled;
    } cases[] = {
        {"other.ini", true, false},
        {"other.ini", false, true},
        {"own.ini", true, true},
    };
    // Per case: other device ticked leaves calibration empty, other device unticked fills it, own
    // device ticked fills it.
    for (const Case& c : cases) {
        // Clears every numeric, editable input from the first calibration row through the last
        // factory row, so anything filled afterwards came from this import.
        for (int seq = params::kCalibrationFirstSeq; seq <= params::kFactoryLastSeq; ++seq)
            if (row(seq).isNumeric() && !row(seq).displayOnly())
                input(seq).setText(QString());
        box.setChecked(c.ticked);
        ASSERT_TRUE(rig->kelvix->configFiles().importIni(path(c.file)).ok) << c.file;
        int calibrationFilled = 0;
        int calibrationInputs = 0;
        for (int seq = params::kCalibrationFirstSeq; seq <= params::kCalibrationLastSeq; ++seq) {
            if (!row(seq).isNumeric() || row(seq).displayOnly())
                continue;
            ++calibrationInputs;
            calibrationFilled += !input(seq).text().isEmpty();
        }
        ASSERT_GT(calibrationInputs, 0);
        // The calibration block is all or nothing: every numeric, editable input filled or none.
        EXPECT_EQ(calibrationFilled, c.calibrationFilled ? calibrationInputs : 0) << c.file << " " << c.ticked;
        int factoryInputs = 0;
        for (int seq = params::kFactoryFirstSeq; seq <= params::kFactoryLastSeq; ++seq) {
            if (row(seq).displayOnly())
                continue;
            ++factoryInputs;
            // Factory inputs are never filled: numeric ones stay empty and drop-downs keep index 0
            // or no selection.
            if (row(seq).isNumeric()) {
                EXPECT_EQ(input(seq).text(), QString()) << seq;
            } else {
                EXPECT_LE(input(seq).selectedIndex(), 0) << seq;
            }
        }
        EXPECT_GT(factoryInputs, 0);
        // A configurable field outside both blocks is always filled.
        EXPECT_FALSE(input(kTarget1).text().isEmpty());
    }
}

TEST_F(ConfigFiles, AFileFromADeviceWithANineDigitSerialNumberComparesEqualWithThatDevice)
{
    sim::DeviceIdentity identity;
    identity.serialNumber = 123456789;
    connect(kEnglish, identity);
    ASSERT_TRUE(rig->kelvix->configFiles().exportIni(path("own.ini")).ok);
    // All nine digits are written, and the import below only fills calibration inputs when the
    // file's serial number compares equal with the device's.
    EXPECT_EQ(params::IniText(contents(path("own.ini"))).value("SRV_PAR", "labelM_PAR_VER_HW_SERNR"), "123456789");
    ASSERT_TRUE(rig->window["checkBox_ImportExpertSettings"].checked());
    for (int seq = params::kCalibrationFirstSeq; seq <= params::kCalibrationLastSeq; ++seq)
        if (row(seq).isNumeric() && !row(seq).displayOnly())
            input(seq).setText(QString());
    ASSERT_TRUE(rig->kelvix->configFiles().importIni(path("own.ini")).ok);
    int filled = 0;
    for (int seq = params::kCalibrationFirstSeq; seq <= params::kCalibrationLastSeq; ++seq)
        if (row(seq).isNumeric() && !row(seq).displayOnly())
            filled += !input(seq).text().isEmpty();
    EXPECT_GT(filled, 0) << "the calibration block comes from a file of the same device";
}

TEST_F(ConfigFiles, DisplayTextsComeBackAsTheyWereAndAUtf8FileCarriesAnyCharacter)
{
    connect();
    const int seq = params::kDisplayTextFirstSeq;
    // The key is copied with its explicit length, since the catalogue label is a string view.
    const QByteArray key(row(seq).valueLabel.data(), static_cast<qsizetype>(row(seq).valueLabel.size()));
    params::ParameterModel& parameters = rig->kelvix->parameters();
    // Leading and trailing spaces, double and single quotes and a lone tab each survive an export
    // followed by an import into a cleared input.
    for (const QString& text : {QString(" padded "), QString("\"quoted\""), QString("'single'"), QString("\t")}) {
        parameters.setText(seq, text);  // what the device holds
        ASSERT_TRUE(rig->kelvix->configFiles().exportIni(path("texts.ini")).ok);
        input(seq).setText(QString());
        ASSERT_TRUE(rig->kelvix->configFiles().importIni(path("texts.ini")).ok);
        EXPECT_EQ(input(seq).text(), text);
    }

    // A file saved as UTF-8 with its byte-order mark: the text is read as UTF-8, and an export
    // writes UTF-8 into it.
    put(path("utf8.ini"), "\xEF\xBB\xBF[BIG_PAR]\r\n" + key + "=25 \xC2\xB0" + "C\r\n");
    ASSERT_TRUE(rig->kelvix->configFiles().importIni(path("utf8.ini")).ok);
    EXPECT_EQ(input(seq).text(), QString::fromUtf8("25 \u00B0C"));
    parameters.setText(seq, QString::fromUtf8("\u0394T \u20AC"));
    ASSERT_TRUE(rig->kelvix->configFiles().exportIni(path("utf8.ini")).ok);
    const QByteArray after = contents(path("utf8.ini"));
    // The export rewrote the existing key in place, right after the mark and section header, with
    // the new text as UTF-8 bytes rather than in another encoding.
    EXPECT_TRUE(after.startsWith("\xEF\xBB\xBF[BIG_PAR]\r\n" + key + "=\xCE\x94T \xE2\x82\xAC\r\n"))
        << after.left(80).toStdString();
}

TEST_F(ConfigFiles, AFullDiskFailsExportAndDumpAndLeavesTheirOldFilesByteForByte)
{
    connect();
    input(kTarget1).setText("25");
    ASSERT_TRUE(rig->kelvix->configFiles().exportIni(path("device.ini")).ok);
    ASSERT_TRUE(rig->kelvix->configFiles().createDumpFile(path("device.zopar")).ok);
    const QByteArray ini = contents(path("device.ini"));
    const QByteArray dump = contents(path("device.zopar"));
    // The drop-down and the 100-character text make both new files longer than the old ones, so no
    // room below is large enough for either new file.
    input(kControlInput2).setSelectedIndex(3);  // the dump grows by a line
    rig->kelvix->parameters().setText(params::ParameterModel::seqOf("label_PAR_DISP_DEF_TEXT1"),
                                      QString(100, 'x'));  // and the export by a long text
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // No room at all, room for the old dump, room for the old export (but not the longer new one).
    for (const qint64 room : {qint64(0), qint64(dump.size()), qint64(ini.size())}) {
        // The dump is skipped once the room exceeds the old dump size, since the grown dump might
        // then fit; with room equal to the old dump size, 'greater than' is false and the dump
        // must fail.
        const bool dumpFits = room > dump.size();
        maintenance::FileResult exported;
        maintenance::FileResult dumped;
        {
            // Caps the size of files written while this scope lasts; the checks after the closing
            // brace run without the cap.
            kelvix::test::FileSizeLimit full(static_cast<rlim_t>(room));
            ASSERT_TRUE(full.active());
            exported = rig->kelvix->configFiles().exportIni(path("device.ini"));
            if (!dumpFits)
                dumped = rig->kelvix->configFiles().createDumpFile(path("device.zopar"));
        }
        EXPECT_FALSE(exported.ok) << room;
        EXPECT_TRUE(exported.error.contains("cannot be written")) << exported.error.toStdString();
        EXPECT_EQ(contents(path("device.ini")), ini) << room;
        if (!dumpFits) {
            EXPECT_FALSE(dumped.ok) << room;
            EXPECT_EQ(contents(path("device.zopar")), dump) << room;
        }
        // An unchanged listing shows that no partial or temporary file was left beside the old
        // ones.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
    EXPECT_TRUE(rig->connected());
}

TEST_F(ConfigFiles, AnExistingFileInAFolderThatTakesNoNewFileIsExportedInPlace)
{
    connect();
    put(path("shared.ini"), "; kept\r\n");
    // The file system hooks are copied and restored before any check, so the failing create hook
    // cannot leak into later tests.
    const params::FileSaver::System saved = params::FileSaver::system();
    // Any attempt to create a new file fails with EACCES, as in a folder that takes no new file.
    params::FileSaver::system().createNew = [](const QByteArray&) {
        errno = EACCES;
        return -1;
    };
    const maintenance::FileResult exported = rig->kelvix->configFiles().exportIni(path("shared.ini"));
    const maintenance::FileResult created = rig->kelvix->configFiles().exportIni(path("new.ini"));
    params::FileSaver::system() = saved;
    EXPECT_TRUE(exported.ok) << exported.error.toStdString();
    const QByteArray after = contents(path("shared.ini"));
    // The existing file was written in place: its own line is kept and the device section follows
    // it.
    EXPECT_TRUE(after.startsWith("; kept\r\n[SRV_PAR]\r\n"));
    EXPECT_TRUE(params::IniText(after).value("SRV_PAR", "labelM_PAR_VER_HW_SERNR"));
    EXPECT_FALSE(created.ok) << "a new file needs the folder";
    EXPECT_FALSE(QFile::exists(path("new.ini")));
}

TEST_F(ConfigFiles, ExportIntoAForeignFileKeepsItsOtherContentByteForByte)
{
    connect();
    // A BOM, LF line ends, a lowercase section name, an uppercase key with spaces around '=', an
    // inline ';' and a '#' line.
    const QByteArray foreign =
        "\xEF\xBB\xBF; written by hand\n[Mine]\nkey = \"quoted\" ; stays\n\n[srv_par]\n"
        "LABEL_PAR_TEMP1_REGUL_NOM = 99\nmy_own_key=1\n# not a comment\n";
    put(path("foreign.ini"), foreign);
    ASSERT_TRUE(rig->kelvix->configFiles().exportIni(path("foreign.ini")).ok);
    const QByteArray after = contents(path("foreign.ini"));
    const params::IniText text(after);
    // value_or makes a missing key show as "missing" rather than an empty optional, so the checks
    // below fail clearly.
    const QString target = text.value("SRV_PAR", "label_PAR_TEMP1_REGUL_NOM").value_or("missing");
    // The foreign lines before the updated key, the updated key in its own spelling, the
    // foreign lines after it, then the appended keys.
    const QByteArray expectedStart =
        "\xEF\xBB\xBF; written by hand\n[Mine]\nkey = \"quoted\" ; stays\n\n[srv_par]\n"
        "LABEL_PAR_TEMP1_REGUL_NOM=" +
        target.toLatin1() + "\nmy_own_key=1\n# not a comment\n";
    // The matching key keeps its own upper-case spelling and LF end, loses the spaces around '=',
    // and takes the device's value; everything around it is untouched.
    EXPECT_TRUE(after.startsWith(expectedStart)) << after.left(300).toStdString();
    EXPECT_NE(target, "99");
    // The quotes and "; stays" belong to the value.
    EXPECT_EQ(text.value("Mine", "key"), "\"quoted\" ; stays");
    // Keys absent from the file are appended with CRLF line ends.
    EXPECT_TRUE(after.contains("\r\n[BIG_PAR]\r\n"));
}

TEST_F(ConfigFiles, UnusableFilesAndTargetsAreReportedAndTheLinkStaysUp)
{
    connect();
    QByteArray big = "[SRV_PAR]\r\n";
    // Grows the file until it is just over 10 MiB.
    while (big.size() <= 10 * 1024 * 1024)
        big += "label_PAR_TEMP1_REGUL_NOM=" + QByteArray(60, '1') + "\r\n";
    QByteArray nul("[SRV_PAR]\r\nlabel_PAR_TEMP1_REGUL_NOM=5\r\n");
    // Index 12 falls inside the key name: "[SRV_PAR]" is 9 bytes and CRLF makes 11, so byte 11 is
    // 'l' and the NUL goes before the 'a'.
    nul.insert(12, '\0');
    put(path("big.ini"), big);
    put(path("nul.ini"), nul);
    put(path("long.ini"), "[SRV_PAR]\r\nlabel_PAR_TEMP1_REGUL_NOM=" + QByteArray(5000, '7') + "\r\n");
    // The bytes of nul.ini as written, to show that the refused export leaves them unchanged.
    const QByteArray good = contents(path("nul.ini"));
    put(path("readonly.ini"), "[SRV_PAR]\r\nlabel_PAR_TEMP1_REGUL_NOM=5\r\n");
    ASSERT_TRUE(QFile::setPermissions(path("readonly.ini"), QFileDevice::ReadOwner));
    // A directory whose name ends in .ini, as a target that is not a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));

    struct Case {
        const char* button;
        const char* file;
        const char* caption;
        const char* phrase;
    } cases[] = {
        {"button_ImportConfig", "big.ini", "Import Config", "too large"},
        {"button_ImportConfig", "nul.ini", "Import Config", "NUL"},
        {"button_ImportConfig", "long.ini", "Import Config", "longer than"},
        {"button_ImportConfig", "missing.ini", "Import Config", "does not exist"},
        {"button_ExportConfig", "big.ini", "Export Config", "too large"},
        {"button_ExportConfig", "nul.ini", "Export Config", "NUL"},
        {"button_ExportConfig", "readonly.ini", "Export Config", "read-only"},
        {"button_ExportConfig", "folder.ini", "Export Config", "not a file"},
        {"button_ExportConfig", "nofolder/x.ini", "Export Config", "cannot be written"},
    };
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const Case& c : cases) {
        dialogs.boxes.clear();
        dialogs.paths.push_back(path(c.file));
        clickAndCycle(c.button);
        // Each failure gives exactly one error box with the button's caption and a phrase naming
        // the cause.
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.button << " " << c.file;
        EXPECT_EQ(dialogs.boxes[0].caption, c.caption);
        EXPECT_EQ(dialogs.boxes[0].icon, ui::Icon::Error);
        EXPECT_TRUE(dialogs.boxes[0].text.contains(QLatin1String(c.phrase)))
            << c.file << ": " << dialogs.boxes[0].text.toStdString();
        EXPECT_TRUE(rig->connected()) << c.file;
        // The target input starts empty after connecting, so it stays empty only if no case
        // imported anything.
        EXPECT_TRUE(input(kTarget1).text().isEmpty()) << c.file;  // nothing was imported
    }
    // The refused exports left the NUL file, the read-only file and the large file as they were,
    // and created nothing in the folder.
    EXPECT_EQ(contents(path("nul.ini")), good);
    EXPECT_EQ(contents(path("readonly.ini")), QByteArray("[SRV_PAR]\r\nlabel_PAR_TEMP1_REGUL_NOM=5\r\n"));
    EXPECT_EQ(contents(path("big.ini")).size(), big.size());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);

    // The remote entry points report the same without a dialog.
    const maintenance::FileResult result = rig->kelvix->configFiles().importIni(path("nul.ini"));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("NUL"));
    // After all the failures an export to a usable path still succeeds.
    EXPECT_TRUE(rig->kelvix->configFiles().exportIni(path("fine.ini")).ok);
}

TEST_F(ConfigFiles, ACancelledDialogOrAOneCharacterPathDoesNothing)
{
    connect();
    // An empty queue makes the dialog return nothing.
    clickAndCycle("button_ImportConfig");  // no path queued: cancelled
    dialogs.paths.push_back(QString("x"));
    clickAndCycle("button_ExportConfig");
    EXPECT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_TRUE(dialogs.boxes.empty());
    // The one-character path is ignored without a box; "x" is looked up relative to the working
    // directory, where it would have landed.
    EXPECT_FALSE(QFile::exists("x"));
}

// ---- settings dumps ----------------------------------------------------------------------------

TEST_F(ConfigFiles, DumpFileHoldsTheWorkedLinesInCatalogueOrderAndAnEmptyDumpIsAnEmptyFile)
{
    sim::DeviceIdentity identity;
    identity.build = 123;
    connect(kEnglish, identity);
    ASSERT_EQ(rig->window["label_uc_Version"].text(), "5.01");
    ASSERT_EQ(rig->window["label_uc_BuildNumber"].text(), "123");

    dialogs.paths.push_back(path("empty.zopar"));
    clickAndCycle("button_create_zoparFile");
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].dialogName, "saveFileDialog_zopar");
    EXPECT_EQ(dialogs.fileRequests[0].filter, "config file (*.zopar)|*.zopar");
    EXPECT_EQ(dialogs.fileRequests[0].defaultName, "Settings Dump File");
    EXPECT_EQ(dialogs.fileRequests[0].defaultExtension, "zopar");
    EXPECT_TRUE(QFile::exists(path("empty.zopar")));
    // No input has been filled yet, so the dump has no lines, but the file is still created.
    EXPECT_EQ(contents(path("empty.zopar")), QByteArray());

    input(kTarget1).setText("25");
    input(kControlInput2).setSelectedIndex(3);  // device value 2
    dialogs.paths.push_back(path("two.zopar"));
    clickAndCycle("button_create_zoparFile");
    // One line per filled input, each ending in CRLF.
    EXPECT_EQ(contents(path("two.zopar")), QByteArray("00020000020000000298FAC64B\r\n000200140141C8000046D6BA1C\r\n"));
    EXPECT_TRUE(dialogs.boxes.empty());

    // An integer field is dumped cut towards zero (writing it would round).
    constexpr int kReplyDelay2 = 96;  // integer, factor 1
    // Row 96 holds an integer with factor 1, so "2.7" is dumped as 2.
    input(kReplyDelay2).setText("2.7");
    ASSERT_TRUE(rig->kelvix->configFiles().createDumpFile(path("three.zopar")).ok);
    // The expected line is built with the same helper from the cut value 2; the three lines follow
    // catalogue order 78, 96, 100.
    const std::string cut = params::dumpLine(row(kReplyDelay2).identifier, row(kReplyDelay2).instance, 2, {501, 123});
    EXPECT_EQ(contents(path("three.zopar")),
              "00020000020000000298FAC64B\r\n" + QByteArray::fromStdString(cut) + "\r\n000200140141C8000046D6BA1C\r\n");

    // A target that cannot be written is reported.
    dialogs.paths.push_back(path("nofolder/x.zopar"));
    // The parent folder does not exist, so writing fails with one box.
    clickAndCycle("button_create_zoparFile");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Create zopar File");
    EXPECT_TRUE(rig->connected());
}

TEST_F(ConfigFiles, AnUnreadableFirmwareVersionIsReportedForEveryLine)
{
    connect();
    // The firmware version label now shows a text that cannot be read as a version.
    rig->kelvix->parameters().setShown(params::ParameterModel::seqOf("label_uc_Version"), "n/a", std::nullopt);
    input(kTarget1).setText("25");
    input(kControlInput2).setSelectedIndex(3);
    ASSERT_TRUE(rig->kelvix->configFiles().createDumpFile(path("bad.zopar")).ok);
    // One box per dump line; the two lines are still written.
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].text, "Firmware or Build Version conversion error.");
    EXPECT_EQ(dialogs.boxes[0].caption, "Create zopar File");
    EXPECT_EQ(contents(path("bad.zopar")).count("\r\n"), 2);
}

TEST_F(ConfigFiles, SentLinesAreJudgedByTheDeviceAndAnAcceptedOneChangesItsValue)
{
    sim::DeviceIdentity identity;
    identity.build = 123;
    connect(kEnglish, identity);
    ui::Element& box = rig->window["textBox_Send_zopar_FileString"];
    const char* caption = "Send zopar String";
    struct Case {
        QString line;
        QString message;
        ui::Icon icon;
    } cases[] = {
        {"000200140141C8000046D6BA1C", "String accepted", ui::Icon::Information},
        {"000200140141C8000046D6BA1D",
         "CRC wrong: Possible causes:\n- The *.zopar File has been modified\n- The firmware version is not exactly the "
         "same as it was while the *.zopar file has been created\n- The *.zopar File was created for an other device.",
         ui::Icon::Error},
        {"not a line", "Unknown feedback from microcontroller", ui::Icon::Error},
    };
    for (const Case& c : cases) {
        dialogs.boxes.clear();
        rig->clearSeen();
        // The line is sent as "?SD" followed by its text; the rejected line differs from the
        // accepted one in its last character only.
        box.setText(c.line);
        clickAndCycle("button_Send_zopar_String");
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.line.toStdString();
        EXPECT_EQ(dialogs.boxes[0].text, c.message);
        EXPECT_EQ(dialogs.boxes[0].caption, caption);
        EXPECT_EQ(dialogs.boxes[0].icon, c.icon);
        EXPECT_EQ(rig->countSeen("?SD" + c.line.toStdString()), 1);
        EXPECT_EQ(box.text(), c.line);  // not emptied
        // Both lines start with "0002"; after the accepted one the target holds the bits of 25.0f,
        // and they are unchanged after the rejected one.
        if (c.line.startsWith("0002")) {
            EXPECT_EQ(deviceValue(kTarget1), 0x41C80000u);
        }
    }
    EXPECT_TRUE(rig->connected());

    // 81 characters are refused before anything is sent; 80 go out.
    dialogs.boxes.clear();
    rig->clearSeen();
    // 81 characters are refused with a box before anything is sent; 80 go out unchanged.
    box.setText(QString(81, 'A'));
    clickAndCycle("button_Send_zopar_String");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "String is too long!");
    EXPECT_EQ(dialogs.boxes[0].icon, ui::Icon::Information);
    EXPECT_EQ(rig->countSeen("?SD"), 0);
    box.setText(QString(80, 'A'));
    clickAndCycle("button_Send_zopar_String");
    EXPECT_EQ(rig->countSeen("?SD" + std::string(80, 'A')), 1);
}

// ---- the generic tool --------------------------------------------------------------------------

class GenericTool : public ConfigFiles {
protected:
    // Adds two 16-bit parameters, an integer with range -10 to 100 and value 42, and a float with
    // range -5 to 5 and value 1.
    void SetUp() override
    {
        connect();
        // 70000 is sent as 4464, instance 257 as 1.
        rig->device.addParameter16(sim::intParameter(4464, 1, -10, 100, 42));
        rig->device.addParameter16(sim::floatParameter(4465, 1, -5.0f, 5.0f, 1.0f));
    }
    void type(const char* box, const char* text) { rig->window[box].setText(text); }
    QStringList lines() const { return rig->window["listBox_QueryResult"].lines(); }
};

TEST_F(GenericTool, ReadAndLimitInOneCycleAppendTheirLinesInThatOrder)
{
    type("textBox_PramID", "70000");
    type("textBox_ParInst", "257");
    // Limit is clicked before read, yet the read line comes first: both run in one cycle in a
    // fixed order.
    rig->kelvix->mainCycle().click("button_ZoParCom_ReadLimit");
    rig->kelvix->mainCycle().click("button_ParRead");
    rig->cycle();
    // The read line shows the same 32 bits as a float and as an integer: 42 as a float is a
    // denormal.
    EXPECT_EQ(lines(), (QStringList{"Float: 5.885454E-44, Int: 42", "Int: -10, 100"}));
    // 70000 becomes identifier 0x1170 and 257 becomes instance 01 in the request.
    EXPECT_EQ(rig->countSeen("?VR117001"), 1);
    EXPECT_EQ(rig->countSeen("?VL117001"), 1);

    type("textBox_PramID", "4465");
    clickAndCycle("button_ParRead");
    clickAndCycle("button_ZoParCom_ReadLimit");
    // 1.0f as an integer is 1065353216, its bit pattern 0x3F800000.
    EXPECT_EQ(lines().mid(2),
              (QStringList{"Float: 1.000000E+00, Int: 1065353216", "Float: -5.000000E+00, 5.000000E+00"}));
}

TEST_F(GenericTool, SetsSendTheValueBitsAndTheDeviceTakesThem)
{
    type("textBox_PramID", "70000");
    type("textBox_ParInst", "1");
    type("textBox_ParValue", "-1");
    clickAndCycle("button_SetAsint32Param");
    // -1 is sent as its two's-complement bits FFFFFFFF, and the device stores exactly those.
    EXPECT_EQ(rig->countSeen("VS117001FFFFFFFF"), 1);
    EXPECT_EQ(rig->device.parameter16(4464, 1)->value, 0xFFFFFFFFu);

    type("textBox_PramID", "4465");
    type("textBox_ParValue", "1");
    clickAndCycle("button_SetAsFloat32Param");
    // 4465 is 0x1171, and 1.0f is sent as 3F800000.
    EXPECT_EQ(rig->countSeen("VS1171013F800000"), 1);
    EXPECT_TRUE(lines().isEmpty());  // sets append no line
    EXPECT_TRUE(rig->connected());
}

TEST_F(GenericTool, FloatValueInTheUsersFormat)
{
    // Drops the rig from SetUp so a German one can be built; its new device needs the float
    // parameter added again.
    rig.reset();
    connect(kGerman);
    rig->device.addParameter16(sim::floatParameter(4465, 1, -5.0f, 5.0f, 1.0f));
    type("textBox_PramID", "4465");
    type("textBox_ParInst", "1");
    type("textBox_ParValue", "2,5");
    clickAndCycle("button_SetAsFloat32Param");
    // "2,5" is read as 2.5 in the German format and sent as 40200000.
    EXPECT_EQ(rig->countSeen("VS11710140200000"), 1);
}

TEST_F(GenericTool, ATextThatIsNoNumberSendsNothingSaysSoAndTheCycleGoesOn)
{
    struct Case {
        const char* box;
        const char* text;
        const char* button;
        // The last two cases: a fraction and a number beyond 32 bits are no integer value.
        const char* prefix;  // the request that must not go out (identifier 70000 is sent as 0x1170)
    } cases[] = {
        {"textBox_PramID", "abc", "button_ParRead", "?VR"},  // no identifier: no read beyond the cycle's own
        {"textBox_ParInst", "1.5", "button_ZoParCom_ReadLimit", "?VL1170"},
        {"textBox_ParValue", "x", "button_SetAsFloat32Param", "VS1170"},
        {"textBox_ParValue", "2.5", "button_SetAsint32Param", "VS1170"},
        {"textBox_ParValue", "99999999999", "button_SetAsint32Param", "VS1170"},
    };
    for (const Case& c : cases) {
        type("textBox_PramID", "70000");
        type("textBox_ParInst", "1");
        type("textBox_ParValue", "0");
        type(c.box, c.text);
        // The cycle's own requests (other components read values every cycle) are the baseline.
        rig->clearSeen();
        rig->cycle();
        const int baseline = rig->countSeen(c.prefix);
        rig->clearSeen();
        rig->kelvix->mainCycle().click(c.button);
        rig->kelvix->mainCycle().click("button_Send_zopar_String");  // after the tool's flags: still handled
        // The zopar text is set after the clicks but before the cycle, which reads it then.
        rig->window["textBox_Send_zopar_FileString"].setText("x");
        dialogs.boxes.clear();
        rig->cycle();
        // No extra request went out, the status names the bad text and "nothing sent", and the
        // zopar line still went out once.
        EXPECT_EQ(rig->countSeen(c.prefix), baseline) << c.box << "=" << c.text;
        EXPECT_TRUE(rig->status().contains(QLatin1String(c.text))) << rig->status().toStdString();
        EXPECT_TRUE(rig->status().contains("nothing sent"));
        EXPECT_EQ(rig->countSeen("?SDx"), 1) << c.box << "=" << c.text;
        EXPECT_TRUE(rig->connected());
    }
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(GenericTool, MetaDataIsCopiedUpToTheGivenLength)
{
    // The zero-filled buffer ends the copied string after the 10 characters asked for.
    std::array<char, 64> buffer{};
    // The test expects false from the call, together with the 10 characters copied below.
    ASSERT_FALSE(rig->kelvix->genericTool().Control_ReadMetaData(70000, 1, buffer, 10));
    EXPECT_EQ(std::string(buffer.data()), "01FFFFFFF6");  // type 1, minimum -10
    EXPECT_EQ(rig->countSeen("?VM117001"), 1);
}

}  // namespace
}  // namespace kelvix::test
