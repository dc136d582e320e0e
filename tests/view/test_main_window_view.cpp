// The Qt window against the real engine thread: it mirrors the model, posts input to the
// engine, and a login typed into the window brings the three protected tabs back. Also the
// window's controls by name, the "Display" page's copy buttons and help window, where the
// keyboard focus goes after the login, and that every caption fits the font in use.

#include "app/DisplayPage.h"
#include "app/Engine.h"
#include "app/EngineInput.h"
#include "app/FakeTimerPlatform.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "binding/CataloguePages.h"
#include "params/CatalogueRow.h"
#include "ui/view/MainWindowView.h"
#include "ui/view/WindowLooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "support/EventPump.h"
#include "view/RunningWindow.h"

#include <gtest/gtest.h>

namespace kelvix::ui {
namespace {

using test::pumpUntil;

class WindowView : public test::RunningWindowTest {
protected:
    WindowView() : RunningWindowTest({"kelvix", "/DevAddr", "3"}) {}

    void login()
    {
        auto* field = static_cast<QLineEdit*>(view.widget("textBox_login"));
        field->setFocus();
        QTest::keyClicks(field, "tupsa");
        QTest::keyClick(field, Qt::Key_Return);
    }

    QStringList tabTexts() const
    {
        auto* tabs = static_cast<QTabWidget*>(view.widget("tabControl1"));
        QStringList out;
        for (int k = 0; k < tabs->count(); ++k)
            out << tabs->tabText(k);
        return out;
    }
};

TEST_F(WindowView, ShowsTitleTabsAndBottomControlsAfterStartUp)
{
    const QStringList tenTabs = {
        "Monitor",          "Chart",       "Fast Chart",  "Operation", "Temperature Control", "Object Temperature",
        "Sink Temperature", "Auto Tuning", "Maintenance", "Advanced"};
    ASSERT_TRUE(pumpUntil([&] { return tabTexts() == tenTabs; })) << tabTexts().join(",").toStdString();
    ASSERT_TRUE(pumpUntil([&] { return view.windowTitle() == "Kelvix           V 5.01          USB:   #3"; }))
        << view.windowTitle().toStdString();
    EXPECT_FALSE(view.widget("button_ReadConfig")->isEnabled());
    EXPECT_FALSE(view.widget("button_WriteConfig")->isEnabled());
    EXPECT_TRUE(view.widget("button_ImportConfig")->isEnabled());
    EXPECT_EQ(view.widget("panel_connect")->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(static_cast<QLineEdit*>(view.widget("textBox_login"))->echoMode(), QLineEdit::Password);
}

TEST_F(WindowView, TypingTheAccessCodeAppendsTheProtectedTabs)
{
    auto* login = static_cast<QLineEdit*>(view.widget("textBox_login"));
    QTest::keyClicks(login, "tupsa");
    QTest::keyClick(login, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return tabTexts().size() == 13; })) << tabTexts().join(",").toStdString();
    EXPECT_EQ(tabTexts().mid(10), QStringList({"ZO", "Control", "Debug"}));
    ASSERT_TRUE(pumpUntil([&] { return !login->isEnabled(); }));
    EXPECT_TRUE(login->text().isEmpty());
    EXPECT_FALSE(view.widget("button_login")->isEnabled());
}

TEST_F(WindowView, WrongCodeClickedIsClearedWithAHintAndChangesNothing)
{
    auto* login = static_cast<QLineEdit*>(view.widget("textBox_login"));
    auto* status = static_cast<QLabel*>(view.widget("label_status"));
    QTest::keyClicks(login, "nope");
    QTest::mouseClick(static_cast<QPushButton*>(view.widget("button_login")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return login->text().isEmpty(); }));
    EXPECT_TRUE(pumpUntil([&] { return status->text() == "Wrong access code"; })) << status->text().toStdString();
    QTest::qWait(50);
    EXPECT_EQ(tabTexts().size(), 10);
    EXPECT_TRUE(login->isEnabled());
}

// The window shows the changes of a burst together, in the order they were made: a label ends
// with the last of its texts, and a drop-down whose list was replaced shows the entry chosen
// from the new list.
TEST_F(WindowView, ABurstOfChangesEndsAsTheLogicLeftIt)
{
    auto* value = static_cast<QLabel*>(view.widget("label_PAR_TOBJ_NTC_R11"));
    auto* list = static_cast<QComboBox*>(view.widget("comboBox_ExpertTempLoadDefault"));
    ASSERT_NE(value, nullptr);
    ASSERT_NE(list, nullptr);
    engine.runBlocking([&] {
        Element& label = window["label_PAR_TOBJ_NTC_R11"];
        for (int k = 0; k <= 300; ++k)
            label.setText(QString::number(k));
        label.setForeColor(colors::Red);
        label.setForeColor(colors::Gray);
        Element& entries = window["comboBox_ExpertTempLoadDefault"];
        entries.setItems({"a", "b", "c"});
        entries.setSelectedIndex(2);
        entries.setItems({"x", "y"});
        entries.setSelectedIndex(1);
    });
    ASSERT_TRUE(pumpUntil([&] { return value->text() == "300"; })) << value->text().toStdString();
    EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentText(), "y");
}

// Every line of the debug trace starts with the time of day it was shown, to the millisecond.
TEST_F(WindowView, DebugTraceLinesAreTimeStamped)
{
    auto* trace = static_cast<QPlainTextEdit*>(view.widget("textBox_debug"));
    const QTime before = QTime::currentTime();
    engine.runBlocking([&] {
        window["checkBox_EnableDebugOutput"].setChecked(true);
        kelvix->trace().DebugMsg(QStringLiteral("Timeout"));
    });
    ASSERT_TRUE(pumpUntil([&] { return trace->toPlainText().endsWith(QLatin1String("Timeout")); }));
    const QString line = trace->toPlainText().split(QLatin1Char('\n')).last();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) Timeout$")).match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const QTime stamp = QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss.zzz"));
    EXPECT_LE(std::abs(before.msecsTo(stamp)), 5000) << line.toStdString();
}

// Where the keyboard focus goes once the login field is disabled by a successful login: to the
// page tabs, never to a button that acts on the device (the next Space bar would press it).
TEST_F(WindowView, AfterTheLoginTheFocusRestsOnThePageTabs)
{
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    login();
    auto* field = view.widget("textBox_login");
    ASSERT_TRUE(pumpUntil([&] { return !field->isEnabled(); }));
    auto* tabs = static_cast<QTabWidget*>(view.widget("tabControl1"));
    EXPECT_EQ(QApplication::focusWidget(), tabs->tabBar());
    EXPECT_EQ(qobject_cast<QAbstractButton*>(QApplication::focusWidget()), nullptr);
}

// The page tabs fit the row before and after the login (no scroll arrows, no clipped texts).
TEST_F(WindowView, TheTabRowFitsBeforeAndAfterTheLogin)
{
    auto* tabs = static_cast<QTabWidget*>(view.widget("tabControl1"));
    const auto fits = [&] {
        QTabBar* bar = tabs->tabBar();
        int width = 0;
        for (int k = 0; k < bar->count(); ++k)
            width += bar->tabRect(k).width();
        return width <= tabs->width();
    };
    ASSERT_TRUE(pumpUntil([&] { return tabTexts().size() == 10; }));
    EXPECT_TRUE(fits());
    login();
    ASSERT_TRUE(pumpUntil([&] { return tabTexts().size() == 13; }));
    EXPECT_TRUE(fits()) << tabTexts().join(",").toStdString();
}

// The window's controls by element name, with their kind of widget and initial text, in the
// model and in the window.
TEST_F(WindowView, ControlsExistWithTheirNamesAndInitialTexts)
{
    struct Control {
        const char* name;
        Kind kind;
        const char* text;
    } controls[] = {
        {"label_status", Kind::Label, ""},
        {"button_ImportConfig", Kind::Button, "Import Config"},
        {"button_ReadConfig", Kind::Button, "Read Config"},
        {"panel_connect", Kind::Panel, ""},
        {"label_DriverStatus", Kind::Label, ""},
        {"textBox_login", Kind::TextBox, ""},
        {"button_login", Kind::Button, "Login"},
        {"label_Bar_ObjectTemp1", Kind::Label, "Object T"},
        {"label_Bar_ActCurrent1", Kind::Label, "Act Current"},
        {"label_Bar_ActVoltage1", Kind::Label, "Act Voltage"},
        {"label_Bar_ObjectTemp2", Kind::Label, "Object T"},
        {"label_Bar_ActCurrent2", Kind::Label, "Act Current"},
        {"label_Bar_ActVoltage2", Kind::Label, "Act Voltage"},
        {"button_Reset", Kind::Button, "Reset TEC"},
        {"button_ExportConfig", Kind::Button, "Export Config"},
        {"button_WriteConfig", Kind::Button, "Write Config"},
        {"tabControl1", Kind::TabControl, ""},
        {"tabControl_Expert", Kind::TabControl, ""},
        {"tabControl_GPIO", Kind::TabControl, ""},
        {"button_ResetDevice", Kind::Button, "RS Reset Device"},
        {"textBox_InitialComSpeed", Kind::TextBox, "57600"},
        {"textBox_HiComSpeed", Kind::TextBox, "1000000"},
        {"checkBox_DisableSericeCom", Kind::CheckBox, "Disable Service Communication"},
        {"checkBox_EnableDebugOutput", Kind::CheckBox, "checkBox_EnableDebugOutput"},
        {"checkBox_ImportExpertSettings", Kind::CheckBox, nullptr},
        {"textBox_debug", Kind::TextBox, ""},
        {"linkLabel_DisplayShowInstructions", Kind::LinkLabel, "Show Display Format String Instructions"},
        {"label_FastChart_PointsInCache", Kind::Label, "Points in cache: 0"},
        {"button_FastChartLoadData", Kind::Button, "Load Data"},
        {"pictureBox_Logo", Kind::Picture, nullptr},
        // Chart tab
        {"chart1", Kind::Chart, nullptr},
        {"checkBox_Chart_ObjTemp1", Kind::CheckBox, "Object Temp 1"},
        {"checkBox_Chart_ObjTemp2", Kind::CheckBox, "Object Temp 2"},
        {"checkBox_Chart_Temp_Left_AutoScale", Kind::CheckBox, "Auto Scale"},
        {"textBox_Chart_Temp_Left_Max", Kind::TextBox, "200"},
        {"textBox_Chart_Temp_Left_Min", Kind::TextBox, "0"},
        {"textBox_Chart_Temp_NrOfPoints", Kind::TextBox, "10"},
        {"button_Chart_Temp_Set", Kind::Button, "Set"},
        {"checkBox_Chart_Temp_AutoScroll", Kind::CheckBox, "Auto Scroll"},
        {"checkBox_Chart_Current1", Kind::CheckBox, "Output Current 1"},
        {"checkBox_Chart_Current2", Kind::CheckBox, "Output Current 2"},
        {"checkBox_Chart_CtrVar1", Kind::CheckBox, "Control Variable 1"},
        {"checkBox_Chart_CtrVar2", Kind::CheckBox, "Control Variable 2"},
        {"checkBox_Chart_Aux_Left_AutoScale", Kind::CheckBox, "Auto Scale"},
        {"textBox_Chart_Aux_Left_Max", Kind::TextBox, "10"},
        {"textBox_Chart_Aux_Left_Min", Kind::TextBox, "0"},
        {"checkBox_Chart_Aux_Right_AutoScale", Kind::CheckBox, "Auto Scale"},
        {"textBox_Chart_Aux_Right_Max", Kind::TextBox, "100"},
        {"textBox_Chart_Aux_Right_Min", Kind::TextBox, "-100"},
        // Fast Chart tab
        {"chart2", Kind::Chart, nullptr},
        {"checkBox_FastChart_ObjTemp1", Kind::CheckBox, "Object Temp 1"},
        {"checkBox_FastChart_ObjTemp2", Kind::CheckBox, "Object Temp 2"},
        {"checkBox_FastChart_ObjT_AutoScale", Kind::CheckBox, "Auto Scale"},
        {"textBox_FastChart_ObjT_Max", Kind::TextBox, "200"},
        {"textBox_FastChart_ObjT_Min", Kind::TextBox, "0"},
        {"comboBox_FastChartNrOfPoints", Kind::ComboBox, nullptr},
        {"checkBox_FastChart_Current1", Kind::CheckBox, "Output Current 1"},
        {"checkBox_FastChart_Current2", Kind::CheckBox, "Output Current 2"},
        {"checkBox_FastChart_CtrlV1", Kind::CheckBox, "Control Variable 1"},
        {"checkBox_FastChart_CtrlV2", Kind::CheckBox, "Control Variable 2"},
        {"checkBox_FastChart_Current_AutoScale", Kind::CheckBox, "Auto Scale"},
        {"checkBox_FastChart_CtrlV_AutoScale", Kind::CheckBox, "Auto Scale"},
        // Maintenance: loggers, boot loader, settings dumps
        {"button_DSO_StartLogging", Kind::Button, "Start Logging"},
        {"button_DSO_StopLogging", Kind::Button, "Stop Logging"},
        {"label_DSO_NrOfLogEntrys", Kind::Label, "0"},
        {"label_MonitorLoggingInterval", Kind::Label, "1"},
        {"textBox_MonitorLoggingInterval", Kind::TextBox, ""},
        {"button_SetMonitorlogIntervall", Kind::Button, nullptr},
        {"label_Logger_AnzEntries", Kind::Label, "0"},
        {"checkBox_ExportAllValuesToCSV", Kind::CheckBox, "Export all Monitor Values to CSV File (Debug)"},
        {"button_ExportLoggedDataToCSV", Kind::Button, "Export Logged Monitor Data to CSV File"},
        {"button_ClearMonitorData", Kind::Button, "Clear Data"},
        {"textBox_BootloaderPath", Kind::TextBox, nullptr},
        {"button_LoadHex", Kind::Button, "Browse"},
        {"button_UpdateDevice", Kind::Button, "Update"},
        {"progressBar_Bootloader", Kind::ProgressBar, nullptr},
        {"label_BootloaderStatus", Kind::Label, nullptr},
        {"button_create_zoparFile", Kind::Button, "Create File"},
        {"textBox_Send_zopar_FileString", Kind::TextBox, nullptr},
        {"button_Send_zopar_String", Kind::Button, "Send String"},
        // Debug: raw log file, time base, unique identifier
        {"button_StartLogFile", Kind::Button, "Start Logging"},
        {"button_StopLogFile", Kind::Button, "Stop Logging"},
        {"label_log_file", Kind::Label, "N/A"},
        {"label_TimeBase_DSO", Kind::Label, nullptr},
        {"label_UniqueId", Kind::Label, "NA"},
        // Control: the generic parameter tool
        {"textBox_PramID", Kind::TextBox, "1000"},
        {"textBox_ParInst", Kind::TextBox, "1"},
        {"textBox_ParValue", Kind::TextBox, "0"},
        {"button_ParRead", Kind::Button, "Read Parameter"},
        {"button_SetAsFloat32Param", Kind::Button, "Set as FLOAT32 Parameter"},
        {"button_SetAsint32Param", Kind::Button, "Set as  INT32 Parameter"},
        {"button_ZoParCom_ReadLimit", Kind::Button, "Read Limit"},
        {"listBox_QueryResult", Kind::ListBox, nullptr},
        // Advanced: lookup tables
        {"button_LUT_LoadCSVFile", Kind::Button, "Load CSV File"},
        {"button_LUT_Download", Kind::Button, "Download"},
        {"textBox_LUT1_TableToExe", Kind::TextBox, "0"},
        {"textBox_LUT1_NrOfRep", Kind::TextBox, "1"},
        {"button_LUT1_Start", Kind::Button, "Start"},
        {"button_LUT1_Cancel", Kind::Button, "Cancel"},
        {"label_LUT1_Status", Kind::Label, "N/A"},
        {"textBox_LUT2_TableToExe", Kind::TextBox, "0"},
        {"textBox_LUT2_NrOfRep", Kind::TextBox, "1"},
        {"label_LUT2_Status", Kind::Label, "N/A"},
        // Auto Tuning and the hardware-dependent defaults
        {"comboBox_AutoTune_TEC_Instance", Kind::ComboBox, nullptr},
        {"comboBox_AutoTune_ThermalModelSpeed", Kind::ComboBox, nullptr},
        {"label_ATune_Hint", Kind::Label, nullptr},
        {"progressBar_AutoTune", Kind::ProgressBar, nullptr},
        {"label_AutoTune_Kp", Kind::Label, nullptr},
        {"label_AutoTune_SlowTi", Kind::Label, nullptr},
        {"comboBox_ExpertTempLoadDefault", Kind::ComboBox, nullptr},
        {"button_ExpertTempLoadDefault", Kind::Button, "Load Settings"},
    };
    // Initial texts from a window as built, before the logic wrote anything.
    WindowModel built;
    app::buildMainWindow(built);
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        const Element* e = built.find(c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind(), c.kind);
        if (c.text) {
            EXPECT_EQ(e->text(), QString::fromUtf8(c.text));
        }
        QWidget* w = view.widget(c.name);
        ASSERT_NE(w, nullptr);
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && c.text && c.kind != Kind::CheckBox) {
            EXPECT_EQ(b->text(), QString::fromUtf8(c.text));
        }
        EXPECT_EQ(w->objectName(), QString::fromUtf8(c.name));
    }
    const auto* logo = static_cast<QLabel*>(view.widget("pictureBox_Logo"));
    EXPECT_EQ(logo->size(), QSize(208, 61));
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_FALSE(view.windowIcon().isNull());
}

// Each "→" button copies its line's current text into the edit field beside it; nothing else
// changes.
TEST_F(WindowView, CopyButtonsFetchTheirLinesTextIntoTheEditField)
{
    const auto name = [](std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); };
    engine.runBlocking([&] {
        for (int seq = params::kDisplayTextFirstSeq; seq <= params::kDisplayTextLastSeq; ++seq)  // as read
            kelvix->parameters().setText(seq, QStringLiteral("Line %1: {1000;1;3;6}").arg(seq));
    });
    for (int seq = params::kDisplayTextFirstSeq; seq <= params::kDisplayTextLastSeq; ++seq) {
        const params::CatalogueRow& r = *params::rowBySeq(seq);
        auto* button = static_cast<QPushButton*>(view.widget(params::copyButtonName(r.valueLabel)));
        auto* box = static_cast<QLineEdit*>(view.widget(name(r.input)));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8("→"));
        const QString expected = QStringLiteral("Line %1: {1000;1;3;6}").arg(seq);
        ASSERT_TRUE(
            pumpUntil([&] { return static_cast<QLabel*>(view.widget(name(r.valueLabel)))->text() == expected; }));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(pumpUntil([&] { return box->text() == expected; })) << r.input;
    }
    // The model holds the copies too (they are written with "Write Config").
    QString first;
    engine.runBlocking([&] { first = window[name(params::rowBySeq(params::kDisplayTextFirstSeq)->input)].text(); });
    EXPECT_EQ(first, QStringLiteral("Line %1: {1000;1;3;6}").arg(params::kDisplayTextFirstSeq));
}

// The help window: shown by the link without blocking the main window; closing it only hides
// it, and the link shows the same window again at the same place and size.
TEST_F(WindowView, HelpWindowClosesAndReopens)
{
    QPointer<QWidget> help = view.topLevel(app::kDisplayHelpWindow);
    ASSERT_TRUE(help);
    EXPECT_FALSE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), "Display Format String Instructions");
    // At least its designed size, wider where its longest line needs it and the screen allows.
    EXPECT_GE(help->width(), 771);
    EXPECT_EQ(help->height(), 275);
    auto* list = help->findChild<QListWidget*>(app::kDisplayHelpList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::NoSelection);  // shows text only, readable
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
    ASSERT_EQ(list->count(), 17);
    for (int k = 0; k < 17; ++k)
        EXPECT_EQ(list->item(k)->text(), app::displayFormatInstructions().at(k)) << k;
    EXPECT_EQ(list->item(11)->text(), "Parameter ID:\tParameter ID\t\t\t\t\tValue Range: 0 - 65535");
    EXPECT_EQ(list->item(7)->text(), "Description: ");

    auto* link = static_cast<QLabel*>(view.widget(app::kDisplayHelpLink));
    const auto clickLink = [&] { emit link->linkActivated(QStringLiteral("#")); };
    clickLink();
    ASSERT_TRUE(pumpUntil([&] { return help->isVisible(); }));
    EXPECT_TRUE(view.isEnabled());  // not modal
    help->move(help->pos() + QPoint(40, 30));
    const QRect placed = help->geometry();

    EXPECT_TRUE(help->close() == false);  // the closing is cancelled ...
    EXPECT_FALSE(help->isVisible());      // ... and the window hidden
    ASSERT_TRUE(pumpUntil([&] {
        bool shown = true;
        engine.runBlocking([&] { shown = window[app::kDisplayHelpWindow].visible(); });
        return !shown;
    }));

    clickLink();
    ASSERT_TRUE(pumpUntil([&] { return help && help->isVisible(); }));
    EXPECT_EQ(help->geometry(), placed);
}

// The help window grows and shrinks with the user's resizing, its list with it (keeping the
// designed margins), and Escape closes it like its close button.
TEST_F(WindowView, HelpWindowFollowsItsSizeAndEscapeClosesIt)
{
    QPointer<QWidget> help = view.topLevel(app::kDisplayHelpWindow);
    ASSERT_TRUE(help);
    auto* list = help->findChild<QListWidget*>(app::kDisplayHelpList);
    emit static_cast<QLabel*>(view.widget(app::kDisplayHelpLink))->linkActivated(QStringLiteral("#"));
    ASSERT_TRUE(pumpUntil([&] { return help->isVisible(); }));
    const QMargins margins(list->x(), list->y(), help->width() - list->geometry().right() - 1,
                           help->height() - list->geometry().bottom() - 1);
    for (const QSize size : {QSize(1100, 500), QSize(500, 200)}) {
        help->resize(size);
        ASSERT_TRUE(pumpUntil([&] { return help->size() == size; })) << size.width();
        EXPECT_EQ(list->geometry(), QRect(QPoint(0, 0), size).marginsRemoved(margins)) << size.width();
    }

    help->activateWindow();
    // Waited for as the application's active window: a dialog shares its parent's activation,
    // so it counts as active before its own activation has arrived, and a key sent then goes
    // to the main window.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == help; }));
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
    EXPECT_TRUE(pumpUntil([&] {
        bool shown = true;
        engine.runBlocking([&] { shown = window[app::kDisplayHelpWindow].visible(); });
        return !shown;
    }));
    EXPECT_TRUE(view.isVisible());
}

// A help text (the lists that only show text: the Auto Tuning help, the display format
// instructions) is read without scrolling sideways: every line is as wide as the list at most
// and as tall as its wrapped text.
TEST_F(WindowView, HelpTextsWrapInsteadOfScrollingSideways)
{
    std::vector<QListWidget*> lists;
    for (QWidget* root : {static_cast<QWidget*>(&view), view.topLevel(app::kDisplayHelpWindow)})
        for (QListWidget* l : root->findChildren<QListWidget*>())
            if (l->selectionMode() == QAbstractItemView::NoSelection)
                lists.push_back(l);
    ASSERT_GE(lists.size(), 2u);
    view.topLevel(app::kDisplayHelpWindow)->show();
    for (QListWidget* list : lists) {
        SCOPED_TRACE(list->objectName().toStdString());
        // Shown at its place in the window, so that its lines are laid out.
        for (QWidget* p = list; p; p = p->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
                tabs->setCurrentWidget(p);
        ASSERT_TRUE(pumpUntil([&] { return list->isVisible(); }));
        QTest::qWait(20);
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        const int width = list->viewport()->width();
        for (int k = 0; k < list->count(); ++k) {
            const QRect r = list->visualItemRect(list->item(k));
            EXPECT_LE(r.right(), width) << k;
            const QString text = list->item(k)->text();
            const QRect wrapped =
                list->fontMetrics().boundingRect(QRect(0, 0, r.width() - 8, 10000), Qt::TextWordWrap, text);
            EXPECT_GE(r.height() + 2, wrapped.height()) << k << " " << text.toStdString();
        }
    }
}

// Made smaller than designed, the window keeps the status line, the connection and login
// controls and the configuration buttons in sight at its foot; only the page scrolls. At the
// designed size everything stands where it was laid out.
TEST_F(WindowView, SmallWindowKeepsTheStatusLineAndButtonsInSight)
{
    const char* foot[] = {"label_status",          "button_ImportConfig",    "button_ReadConfig",
                          "panel_connect",         "textBox_login",          "button_login",
                          "label_Bar_ActVoltage2", "button_Reset",           "button_ExportConfig",
                          "button_WriteConfig",    "label_NewValuesPending", "button_DiscardNewValues"};
    const QRect designed = view.widget("button_WriteConfig")->geometry();
    auto* tabs = static_cast<QTabWidget*>(view.widget("tabControl1"));
    for (const QSize size : {QSize(924, 718), QSize(880, 450), QSize(780, 560), QSize(1200, 900)}) {
        SCOPED_TRACE(size.width());
        view.resize(size);
        ASSERT_TRUE(pumpUntil([&] { return view.size() == size; }));
        QTest::qWait(20);
        const QRect seen = view.viewport()->rect();
        for (const char* name : foot) {
            QWidget* w = view.widget(name);
            const QRect at(w->mapTo(view.viewport(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(seen.contains(at))
                << name << " at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
            // Nothing of the foot overlaps the page or another control of the foot.
            EXPECT_FALSE(at.intersects(QRect(tabs->mapTo(view.viewport(), QPoint(0, 0)), tabs->size()))) << name;
            for (const char* other : foot)
                if (other != name) {
                    QWidget* o = view.widget(other);
                    EXPECT_FALSE(at.intersects(QRect(o->mapTo(view.viewport(), QPoint(0, 0)), o->size())))
                        << name << " / " << other;
                }
        }
        EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);  // the window as a whole does not scroll
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
        if (size == QSize(924, 718)) {
            EXPECT_EQ(view.widget("button_WriteConfig")->geometry(), designed);
        }
    }
    // The page that lost room scrolls.
    view.resize(880, 450);
    ASSERT_TRUE(pumpUntil([&] { return view.size() == QSize(880, 450); }));
    tabs->setCurrentIndex(0);
    auto* page = qobject_cast<QScrollArea*>(tabs->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return page->verticalScrollBar()->maximum() > 0; }));
}

// A request that waits for the main cycle shows on its button; every such text fits its button
// at the font in use. With no device every request waits.
TEST_F(WindowView, EveryPendingRequestTextFitsItsButton)
{
    auto* write = static_cast<QPushButton*>(view.widget("button_WriteConfig"));
    const QFont own = write->font();
    engine.runBlocking([this] {
        maintenance::ActionFlags& f = kelvix->flags();
        for (bool* flag :
             {&f.button_ReadConfig_Clicked, &f.button_WriteConfig_Clicked, &f.button_Reset, &f.button_ReadParameter,
              &f.button_SetAsFloatParameter, &f.button_SetAsintParameter, &f.button_SendReset, &f.button_ReadLimit,
              &f.button_zopar_File_String, &f.button_ATune_Start, &f.button_ATune_Stop, &f.button_ATune_CopyValues,
              &f.button_LUT1_Start, &f.button_LUT1_Cancel, &f.button_LUT2_Start, &f.button_LUT2_Cancel,
              &f.button_LUT_Download, &f.button_FastChart_GetData})
            *flag = true;
        kelvix->mainCycle().CommunicationManagement();
    });
    ASSERT_TRUE(pumpUntil([&] { return write->text() == QString::fromUtf8("Write pending…"); }));
    QTest::qWait(50);
    // Without a link the button is disabled; its text still shows in the pending values' blue.
    ASSERT_FALSE(write->isEnabled());
    EXPECT_EQ(write->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(0, 0, 192));
    QStringList pending;
    for (QPushButton* b : view.findChildren<QPushButton*>()) {
        if (!b->text().endsWith(QString::fromUtf8(" pending…")))
            continue;
        pending << b->objectName();
        EXPECT_LE(b->sizeHint().width(), b->width())
            << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\"";
    }
    for (const char* name : {"button_ReadConfig", "button_WriteConfig", "button_Reset", "button_ParRead",
                             "button_AutoTune_Copy", "button_LUT_Download", "button_FastChartLoadData"})
        EXPECT_TRUE(pending.contains(name)) << name;

    // The caption back, in the button's own font.
    engine.runBlocking([this] {
        kelvix->flags() = {};
        kelvix->mainCycle().CommunicationManagement();
    });
    ASSERT_TRUE(pumpUntil([&] { return write->text() == "Write Config"; }));
    QTest::qWait(50);
    EXPECT_EQ(write->font(), own);
    EXPECT_EQ(write->palette().color(QPalette::Disabled, QPalette::ButtonText),
              QApplication::palette(write).color(QPalette::Disabled, QPalette::ButtonText))
        << "greyed like any disabled button";
}

// A status text longer than the status line (a write that names what it clamped, in a narrow
// window) is cut visibly, and the whole text is its tool tip; with room enough it shows whole.
TEST_F(WindowView, ALongStatusTextIsCutVisiblyAndShownWholeAsItsToolTip)
{
    const QString text =
        QString::fromUtf8("CH2 Nominal Temperature / Target Object Temp [°C]: written as 200 (typed 1000); 2 more");
    engine.runBlocking([&] { window["label_status"].setText(text); });
    auto* status = static_cast<QLabel*>(view.widget("label_status"));
    view.resize(780, 560);
    ASSERT_TRUE(pumpUntil([&] { return view.size() == QSize(780, 560) && status->toolTip() == text; }));
    EXPECT_TRUE(status->text().endsWith(QString::fromUtf8("…"))) << status->text().toStdString();
    EXPECT_TRUE(text.startsWith(status->text().chopped(1)));
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width());

    view.resize(1400, 718);
    ASSERT_TRUE(pumpUntil([&] { return status->text() == text; }));
    EXPECT_TRUE(status->toolTip().isEmpty());
}

// A group caption too long for its frame is set in a narrower face; the controls inside keep
// the window's font (a caption row of the group would else be narrowed with it).
TEST(CaptionFit, ANarrowedGroupCaptionLeavesTheControlsInsideInTheWindowFont)
{
    QWidget page;
    page.resize(400, 200);
    auto* group = new QGroupBox(QStringLiteral("Set Device Address based on Serial Number and Type"), &page);
    group->setGeometry(0, 0, 220, 120);
    auto* caption = new QLabel(QStringLiteral("Device Type to be Addressed [..]"), group);
    caption->setGeometry(10, 20, 150, 20);
    fitCaptions(&page);

    const QFont window = page.font();
    ASSERT_TRUE(group->font().stretch() != window.stretch() || group->font().pointSizeF() != window.pointSizeF())
        << "the caption was not narrowed: the case is not made";
    EXPECT_EQ(caption->font().stretch(), window.stretch());
    EXPECT_EQ(caption->font().pointSizeF(), window.pointSizeF());
}

// No caption is wider than the room the window gives it at the font in use: every label in
// every group box holds its text (with a small gap to the control on its right), every group
// caption fits its frame, and every control of a group lies inside it.
TEST_F(WindowView, EveryCaptionFitsItsRoom)
{
    int labels = 0;
    for (QGroupBox* group : view.findChildren<QGroupBox*>()) {
        for (QLabel* l : group->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            ++labels;
            EXPECT_TRUE(textFits(l)) << group->title().toStdString() << " / " << l->objectName().toStdString() << " \""
                                     << l->text().toStdString() << "\": needs " << textRoom(l) << ", has "
                                     << l->width();
        }
        EXPECT_TRUE(titleFits(group)) << group->title().toStdString();
        // Every control of a group, inner groups included, lies inside it (pages scroll when
        // their content grows, groups grow with their rows).
        for (QWidget* c : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (c->isWindow())
                continue;
            EXPECT_LE(c->geometry().bottom(), group->height())
                << group->title().toStdString() << " / " << c->objectName().toStdString();
            EXPECT_LE(c->geometry().right(), group->width())
                << group->title().toStdString() << " / " << c->objectName().toStdString();
        }
    }
    EXPECT_GT(labels, 500);  // the catalogue's captions were looked at
}

// A device value far longer than any the device should send (a garbled or hostile answer)
// cannot push its label over the "New" box or out of its group, nor shrink it to nothing.
TEST_F(WindowView, AnOverlongDeviceValueStaysInItsRoom)
{
    auto* value = static_cast<QLabel*>(view.widget("label_PAR_TOBJ_NTC_R11"));
    QWidget* input = view.widget("textBox_PAR_TOBJ_NTC_R11");
    ASSERT_NE(value, nullptr);
    ASSERT_NE(input, nullptr);
    const QString hostile = QString(300, QLatin1Char('8'));
    engine.runBlocking([&] { window["label_PAR_TOBJ_NTC_R11"].setText(hostile); });
    ASSERT_TRUE(pumpUntil([&] { return value->text() == hostile; }));
    EXPECT_LE(value->geometry().right(), input->x());
    EXPECT_LE(value->geometry().right(), value->parentWidget()->width());
    EXPECT_GE(value->font().pointSizeF(), 6.0);
    EXPECT_GT(value->width(), 40);
}

// Every check box of a group (the series legends beside the charts: "Output Current 1" and
// "Output Current 2" must not both read "Output Current") shows its whole text.
TEST_F(WindowView, EveryCheckBoxTextFits)
{
    int boxes = 0;
    for (QGroupBox* group : view.findChildren<QGroupBox*>())
        for (QCheckBox* c : group->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
            ++boxes;
            EXPECT_TRUE(checkBoxFits(c)) << c->objectName().toStdString() << " \"" << c->text().toStdString()
                                         << "\": needs " << c->sizeHint().width() << ", has " << c->width();
            EXPECT_LE(c->geometry().right(), group->width()) << c->objectName().toStdString();
        }
    EXPECT_GT(boxes, 20);
}

// The value of every drop-down row holds each text the device may report for it (the entries of
// its list, for every measurement chip), and stands under its group's "Actual" heading, also
// where the drop-down took a line of its own.
TEST_F(WindowView, DropDownValuesHoldTheirLongestEntryUnderTheActualHeading)
{
    const auto qs = [](std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); };
    int rows = 0;
    for (const params::CatalogueRow& r : params::catalogue()) {
        if (!r.isDropDown())
            continue;
        auto* value = qobject_cast<QLabel*>(view.widget(qs(r.valueLabel)));
        ASSERT_NE(value, nullptr) << r.valueLabel;
        ++rows;
        const QString shown = value->text();
        for (const auto chip :
             {params::MeasurementChip::Unknown, params::MeasurementChip::Ads1247, params::MeasurementChip::Ads1220})
            for (const params::DropDownEntry& e : params::entriesFor(r, chip)) {
                value->setText(qs(e.text));
                EXPECT_TRUE(textFits(value))
                    << r.valueLabel << " \"" << e.text << "\": needs " << textRoom(value) << ", has " << value->width();
            }
        value->setText(shown);
        QWidget* group = value->parentWidget();
        const auto* heading = group->findChild<QLabel*>(group->objectName() + "_Actual", Qt::FindDirectChildrenOnly);
        if (r.layout == params::CaptionLayout::Inline && heading) {
            EXPECT_NEAR(value->x(), heading->x(), 2) << r.valueLabel;
        }
    }
    EXPECT_GT(rows, 50);
}

}  // namespace
}  // namespace kelvix::ui
