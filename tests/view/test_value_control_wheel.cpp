// The mouse wheel over the window's value controls (drop-downs, spin boxes, sliders). Over a
// control without the keyboard focus it changes nothing (neither the control, nor the model,
// nor is anything posted to the engine) and scrolls the page beneath instead, without giving the
// control the focus; over the focused control it still changes the value. The wheel is delivered
// as the window system delivers it: to the window, at the pointer, as a spontaneous event.

#include "ui/view/MainWindowView.h"

#include <QtTest/qtestspontaneevent.h>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "support/EventPump.h"
#include "view/RunningWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvix::ui {
namespace {

using test::pumpUntil;

constexpr int kNotch = 120;  // one wheel notch, in eighths of a degree

double valueOf(const QWidget* w)
{
    return w->property(qobject_cast<const QComboBox*>(w) ? "currentIndex" : "value").toDouble();
}

QPoint centreInWindow(const QWidget* w)
{
    return w->mapTo(w->window(), w->rect().center());
}

// Wheel notches (positive: away from the user, the page moves up) turned with the pointer over
// the centre of `over`. The window picks the widget under the pointer; an event it leaves
// unaccepted travels on to the parents, as with a real mouse.
void turnWheel(QWidget* over, int notches)
{
    QWidget* top = over->window();
    const QPoint at = centreInWindow(over);
    QWheelEvent wheel(QPointF(at), QPointF(top->mapToGlobal(at)), QPoint(), QPoint(0, notches * kNotch), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(top->windowHandle(), &wheel);  // as the test library sends its key events: sendEvent would
                                                // clear the spontaneous mark
    QCoreApplication::processEvents();
}

// The scroll areas around a widget, innermost first.
std::vector<QAbstractScrollArea*> scrollAreasAround(const QWidget* w)
{
    std::vector<QAbstractScrollArea*> out;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
            out.push_back(area);
    return out;
}

// Shows the tab pages that hold `w` and scrolls it into sight; true once it is the widget
// under its own centre.
bool bringIntoView(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(p->parentWidget());
        if (auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
            tabs->setCurrentWidget(p);
    }
    QCoreApplication::processEvents();
    for (QAbstractScrollArea* area : scrollAreasAround(w))
        if (auto* scroll = qobject_cast<QScrollArea*>(area))
            scroll->ensureWidgetVisible(w, 4, 4);
    return pumpUntil([&] {
        QWidget* under = w->window()->childAt(centreInWindow(w));
        return under && (under == w || w->isAncestorOf(under));
    });
}

// A spin box or slider at the middle of its range, as a page built later might hold one.
template <typename Control>
QWidget* plant(QWidget* page)
{
    auto* c = new Control(page);
    c->setRange(0, 100);
    c->setValue(50);
    return c;
}

class ValueControlWheel : public test::RunningWindowTest {
protected:
    ValueControlWheel() : RunningWindowTest({"kelvix", "/DevAddr", "3"})
    {
        // Smaller than its content, so the window scrolls it besides the pages that scroll.
        view.resize(640, 420);
        view.activateWindow();
    }

    int modelIndex(const QString& name)
    {
        int k = -2;
        engine.runBlocking([&] { k = window[name].selectedIndex(); });
        return k;
    }
};

// Every kind of value control in the places the window has them: drop-downs of generated
// parameter pages (an inner page of an inner tab too), of a chart tab and of a page laid out by
// hand, and spin boxes and sliders as a page built later might hold them.
TEST_F(ValueControlWheel, UnfocusedControlsLetTheWheelScrollThePageFocusedOnesTakeIt)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const struct Row {
        const char* what;
        const char* element;               // a drop-down of the window, or the page that gets ...
        QWidget* (*plant)(QWidget* page);  // ... this control planted on it
        bool tallPage;                     // the page's content outgrows the tab: the page scrolls
    } rows[] = {
        {"CH2 Modelization drop-down", "comboBox_PAR_MODELIZATION_MODE2", nullptr, true},
        {"CH1 Output Enable drop-down", "comboBox_PAR_TEC_EN1", nullptr, false},
        {"GPIO1 Function drop-down (Advanced, GPIO, GPIO General)", "comboBox_PAR_PBC_GPIO_FUNC1", nullptr, false},
        {"Fast Chart Nr of Points drop-down", "comboBox_FastChartNrOfPoints", nullptr, false},
        {"Auto Tuning model speed drop-down", "comboBox_AutoTune_ThermalModelSpeed", nullptr, false},
        {"spin box on Operation", "tabPage_Settings", plant<QSpinBox>, true},
        {"decimal spin box on Temperature Control", "tabPage_Temp_PID", plant<QDoubleSpinBox>, false},
        {"slider on Fan", "tabPage_FAN", plant<QSlider>, false},
        {"dial on Operation", "tabPage_Settings", plant<QDial>, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QWidget* control = view.widget(row.element);
        ASSERT_NE(control, nullptr);
        const bool isElement = row.plant == nullptr;
        if (isElement) {
            // A value in the middle of the list, so a wheel either way would change it.
            auto* combo = qobject_cast<QComboBox*>(control);
            ASSERT_NE(combo, nullptr);
            ASSERT_GE(combo->count(), 2);
            const int middle = combo->count() / 2;
            engine.runBlocking([&] { window[row.element].setSelectedIndex(middle); });
            ASSERT_TRUE(pumpUntil([&] { return combo->currentIndex() == middle; }));
        } else {
            control = row.plant(control);
            control->setGeometry(12, 60, 120, 48);
            control->raise();
            control->show();
        }
        if (row.tallPage) {
            // As with a larger font: the page is taller than the tab control leaves room for.
            auto* frame = qobject_cast<QScrollArea*>(scrollAreasAround(control).front());
            ASSERT_NE(frame, nullptr);
            frame->widget()->setMinimumHeight(frame->viewport()->height() + 300);
        }
        ASSERT_TRUE(bringIntoView(control));

        // Not focused: the innermost scroll area that has room scrolls, the control stays.
        ASSERT_FALSE(control->hasFocus());
        const auto areas = scrollAreasAround(control);
        std::vector<int> before;
        QScrollBar* room = nullptr;
        for (QAbstractScrollArea* a : areas) {
            before.push_back(a->verticalScrollBar()->value());
            if (!room && a->verticalScrollBar()->maximum() > a->verticalScrollBar()->minimum())
                room = a->verticalScrollBar();
        }
        ASSERT_NE(room, nullptr) << "nothing to scroll";
        const int notches = room->value() < room->maximum() ? -3 : 3;  // towards the room left
        const double value = valueOf(control);
        const int model = isElement ? modelIndex(row.element) : 0;
        noted.posted.clear();
        turnWheel(control, notches);
        EXPECT_EQ(valueOf(control), value);
        EXPECT_FALSE(control->hasFocus());  // the wheel gives no focus either
        EXPECT_TRUE(noted.posted.isEmpty()) << noted.posted.join(QStringLiteral("; ")).toStdString();
        if (isElement) {
            EXPECT_EQ(modelIndex(row.element), model);
        }
        for (std::size_t k = 0; k < areas.size(); ++k) {
            QScrollBar* bar = areas[k]->verticalScrollBar();
            if (bar == room) {
                EXPECT_NE(bar->value(), before[k]) << "the page did not scroll";
                EXPECT_EQ(bar->value() > before[k], notches < 0) << "scrolled the wrong way";
            } else {
                EXPECT_EQ(bar->value(), before[k]) << "only the innermost area with room scrolls";
            }
        }
        if (row.tallPage) {
            EXPECT_EQ(room, areas.front()->verticalScrollBar()) << "the page itself scrolls";
        }

        // Focused: the wheel changes the value, and a drop-down reports the choice.
        ASSERT_TRUE(bringIntoView(control));
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        noted.posted.clear();
        auto* combo = qobject_cast<QComboBox*>(control);
        turnWheel(control, combo && combo->currentIndex() == combo->count() - 1 ? 1 : -1);
        EXPECT_NE(valueOf(control), value);
        if (isElement) {
            const QString choice =
                QStringLiteral("%1: selection %2").arg(row.element).arg(static_cast<int>(valueOf(control)));
            EXPECT_EQ(noted.posted, QStringList{choice});
            EXPECT_TRUE(pumpUntil([&] { return modelIndex(row.element) == static_cast<int>(valueOf(control)); }));
        }
        control->clearFocus();
    }
}

// The drop-downs of the file dialogs (here the file type of a dialog with two) ignore a wheel
// turned over them while the name field holds the focus, and follow it once focused themselves.
TEST_F(ValueControlWheel, FileDialogDropDownsTakeTheWheelOnlyWhenFocused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FileDialogRequest request;
    request.filter = QStringLiteral("config file (*.ini)|*.ini|all files (*)|*");  // two file types
    request.defaultName = QStringLiteral("Configuration file");
    request.initialDirectory = dir.path();

    struct Seen {
        QString name;
        int before = -2, unfocused = -2, focused = -2;
        bool gotFocus = false;
    };
    std::vector<Seen> seen;
    bool answered = false;
    std::function<void()> look = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !QTest::qWaitForWindowActive(dialog)) {
            QTimer::singleShot(10, look);
            return;
        }
        for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || combo->count() < 2)
                continue;
            Seen s{combo->objectName()};
            combo->setCurrentIndex(combo->count() - 1);
            s.before = combo->currentIndex();
            turnWheel(combo, 1);
            s.unfocused = combo->currentIndex();
            s.gotFocus = combo->hasFocus();
            combo->setFocus(Qt::TabFocusReason);
            turnWheel(combo, 1);
            s.focused = combo->currentIndex();
            seen.push_back(s);
        }
        dialog->reject();
    };
    QTimer::singleShot(0, look);
    view.askFile(request, [&](const std::optional<QString>&) { answered = true; });
    ASSERT_TRUE(pumpUntil([&] { return answered; }, 15000));

    ASSERT_FALSE(seen.empty()) << "no drop-down with entries to choose from";
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.name.toStdString());
        EXPECT_EQ(s.unfocused, s.before);
        EXPECT_FALSE(s.gotFocus);
        EXPECT_NE(s.focused, s.before);
    }
}

}  // namespace
}  // namespace kelvix::ui
