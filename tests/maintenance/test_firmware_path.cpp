// Where the firmware file comes from: the default search at start-up (an "Additionals"
// directory beside the program's directory, the program's directory, the developer
// directory) and "Browse" with its file dialog.

#include "app/FakeTimerPlatform.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "support/IntelHex.h"

#include <QDir>

#include <gtest/gtest.h>

namespace kelvix::maintenance {
namespace {

class ScriptedDialogs final : public ui::DialogHost {
public:
    ui::DialogResult messageBox(const ui::MessageBoxRequest&) override { return ui::DialogResult::OK; }
    std::optional<QString> fileDialog(const ui::FileDialogRequest& request) override
    {
        // Kept so the tests can check the filter, dialog name, default name and initial directory
        // that Browse asked for.
        requests.push_back(request);
        return answer;
    }
    std::vector<ui::FileDialogRequest> requests;
    std::optional<QString> answer;
};

class FirmwarePath : public ::testing::Test {
protected:
    // Builds the window, sends its dialogs to the stub and creates install/bin as the program
    // directory, so an Additionals directory beside it sits at install/Additionals.
    FirmwarePath()
    {
        app::buildMainWindow(window);
        window.setDialogHost(&dialogs);
        QDir(files.root()).mkpath("install/bin");
    }

    QString dir(const QString& relative) const { return QDir(files.root()).filePath(relative); }
    void touch(const QString& relative)
    {
        // Parent directories are made first so nested relative paths such as
        // install/Additionals/fw.hex can be written; the content is a minimal Intel HEX
        // end-of-file record.
        QDir(files.root()).mkpath(QFileInfo(dir(relative)).path());
        files.write(relative.toStdString(), ":00000001FF\n");
    }

    // Builds a fresh instance with a fake timer, program directory install/bin and the given
    // developer directory, then loads it; the search happens at start-up, so files must be in
    // place before this is called.
    app::Kelvix& start(const QString& developerDirectory = {})
    {
        app::KelvixPlatform p;
        p.timer = std::make_unique<test::FakeTimerPlatform>();
        app::KelvixSettings settings;
        settings.programDirectory = dir("install/bin");
        settings.firmwareDeveloperDirectory = developerDirectory;
        kelvix = std::make_unique<app::Kelvix>(window, settings, std::move(p));
        kelvix->load({"kelvix"});
        return *kelvix;
    }

    // Results are read back from the widgets only: the path text box and whether the Update button
    // is enabled.
    QString path() const { return window["textBox_BootloaderPath"].text(); }
    bool updateEnabled() const { return window["button_UpdateDevice"].enabled(); }

    ui::WindowModel window;
    ScriptedDialogs dialogs;
    test::TempFiles files;
    std::unique_ptr<app::Kelvix> kelvix;
};

TEST_F(FirmwarePath, TheSearchTakesTheFirstPlaceThatHasAFile)
{
    struct Case {
        const char* name;
        QStringList present;  // files relative to the temporary root
        bool developer;       // the developer directory is configured
        QString expected;     // relative path; empty: nothing found
    };
    // The cases fix the order: Additionals wins even when the developer directory is set; an
    // Additionals holding no .hex falls through to the program directory; in the developer
    // directory only a name ending in Y.hex counts; an unconfigured developer directory is not
    // searched.
    const Case cases[] = {
        {"Additionals beside the program directory",
         {"install/Additionals/fw.hex", "install/bin/local.hex"},
         true,
         "install/Additionals/fw.hex"},
        {"empty Additionals: the program directory",
         {"install/Additionals/readme.txt", "install/bin/local.hex"},
         false,
         "install/bin/local.hex"},
        {"developer directory, only *Y.hex", {"dev/other.hex", "dev/buildY.hex"}, true, "dev/buildY.hex"},
        {"developer directory not configured", {"dev/buildY.hex"}, false, ""},
        {"nothing anywhere", {"install/bin/notes.txt"}, true, ""},
    };
    // Each case wipes both trees, restores install/bin and clears the path and Update state, so
    // nothing left by an earlier case can satisfy a later one.
    for (const Case& c : cases) {
        QDir(dir("install")).removeRecursively();
        QDir(dir("dev")).removeRecursively();
        QDir(files.root()).mkpath("install/bin");
        for (const QString& f : c.present)
            touch(f);
        window["textBox_BootloaderPath"].setText({});
        window["button_UpdateDevice"].setEnabled(false);
        // An empty string stands for a developer directory that is not configured.
        start(c.developer ? dir("dev") : QString());
        // An empty expectation means the path box stays empty; otherwise the absolute path under
        // the temporary root is expected, and Update is enabled exactly when something was found.
        EXPECT_EQ(path(), c.expected.isEmpty() ? QString() : dir(c.expected)) << c.name;
        EXPECT_EQ(updateEnabled(), !c.expected.isEmpty()) << c.name;
        // The instance is destroyed before the next case builds a new one.
        kelvix.reset();
    }
}

TEST_F(FirmwarePath, BrowseAsksForAHexFileAndAConfirmedChoiceEnablesUpdate)
{
    touch("install/bin/first.hex");
    start();
    // No answer: the first Browse is treated as cancelled.
    dialogs.answer.reset();
    kelvix->mainCycle().click("button_LoadHex");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const ui::FileDialogRequest& r = dialogs.requests[0];
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.dialogName, "openFileDialog_hex");
    EXPECT_EQ(r.filter, "hex file (*.hex)|*.hex");
    EXPECT_EQ(r.defaultName, "Firmware");
    EXPECT_EQ(r.initialDirectory, dir("install/bin"));  // where the search looked last
    EXPECT_EQ(path(), dir("install/bin/first.hex"));    // cancelled: nothing changes

    // A confirmed choice replaces the path even outside the searched places and enables Update.
    dialogs.answer = QStringLiteral("/somewhere/else.hex");
    kelvix->mainCycle().click("button_LoadHex");
    EXPECT_EQ(path(), "/somewhere/else.hex");
    EXPECT_TRUE(updateEnabled());
    // A third Browse shows which initial directory is used once the user has picked a file.
    kelvix->mainCycle().click("button_LoadHex");
    EXPECT_EQ(dialogs.requests.back().initialDirectory, QString());  // reopens where the user left it
}

TEST_F(FirmwarePath, TheGroupStartsIdleWithUpdateDisabled)
{
    // Nothing is found here, since install/bin is empty and no developer directory is given, so
    // Update must start disabled.
    start();
    EXPECT_EQ(window["groupBox_BootLoader"].text(), "Device Boot Loader");
    for (const char* name : {"textBox_BootloaderPath", "button_LoadHex", "button_UpdateDevice",
                             "progressBar_Bootloader", "label_BootloaderStatus"})
        EXPECT_EQ(window[name].parent(), "groupBox_BootLoader") << name;
    EXPECT_EQ(window["button_LoadHex"].text(), "Browse");
    EXPECT_EQ(window["button_UpdateDevice"].text(), "Update");
    EXPECT_FALSE(updateEnabled());
    EXPECT_FALSE(window["progressBar_Bootloader"].marquee());
    EXPECT_EQ(kelvix->firmwareUpdate().remoteStatus(), FirmwareUpdateStatus::Idle);
    EXPECT_EQ(statusName(FirmwareUpdateStatus::Successful), "Successful");
    // Clicking the disabled button requests nothing.
    kelvix->mainCycle().click("button_UpdateDevice");
    // The flag stays false because the disabled button ignores the click.
    EXPECT_FALSE(kelvix->flags().button_Bootloader);
}

}  // namespace
}  // namespace kelvix::maintenance
