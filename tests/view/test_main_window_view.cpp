// The Qt window against the real engine thread: it mirrors the model, posts input to the
// engine, and a login typed into the window brings the three protected tabs back.

#include "app/Engine.h"
#include "app/EngineInput.h"
#include "app/FakeTimerPlatform.h"
#include "app/Kelvix.h"
#include "app/MainWindowLayout.h"
#include "ui/view/MainWindowView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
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

TEST_F(WindowView, WrongCodeClickedIsClearedAndChangesNothing)
{
    auto* login = static_cast<QLineEdit*>(view.widget("textBox_login"));
    QTest::keyClicks(login, "nope");
    QTest::mouseClick(static_cast<QPushButton*>(view.widget("button_login")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return login->text().isEmpty(); }));
    QTest::qWait(50);
    EXPECT_EQ(tabTexts().size(), 10);
    EXPECT_TRUE(login->isEnabled());
}

}  // namespace
}  // namespace kelvix::ui
