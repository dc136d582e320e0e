#include "ui/view/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace kelvix::ui {

namespace {

// A control that a wheel event could focus (Qt::WheelFocus) is made to take the focus only
// from the keyboard and a click, so a wheel turned over it finds it unfocused.
void denyWheelFocus(QWidget* w)
{
    if (isWheelValueControl(w) && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        w->setFocusPolicy(Qt::StrongFocus);
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:  // every widget, once, before it is first shown
            if (auto* w = qobject_cast<QWidget*>(watched))
                denyWheelFocus(w);
            return false;
        case QEvent::Wheel: {
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w || !isWheelValueControl(w) || w->hasFocus())
                return false;
            // The control never sees it. Left unaccepted, the application hands the event on
            // to the control's parents, up to the scroll area that scrolls the page.
            event->ignore();
            return true;
        }
        default: return false;
        }
    }
};

}  // namespace

bool isWheelValueControl(const QWidget* w)
{
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w));
}

void guardValueControlsFromWheel()
{
    static QPointer<WheelGuard> guard;  // gone with the application
    if (guard || !qApp)
        return;
    guard = new WheelGuard(qApp);
    qApp->installEventFilter(guard);
    for (QWidget* w : QApplication::allWidgets())  // those polished before the guard came
        denyWheelFocus(w);
}

}  // namespace kelvix::ui
