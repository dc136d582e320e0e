#pragma once
// What the user does in the window, as the view reports it. Implementations hand the input
// to the engine thread; the view never changes the model itself.

#include <QString>

namespace kelvix::ui {

class UserInput {
public:
    virtual ~UserInput() = default;
    virtual void click(const QString& element) = 0;
    virtual void keyDown(const QString& element, int keyCode) = 0;
    virtual void textEdited(const QString& element, const QString& text) = 0;
    virtual void checkedChanged(const QString& element, bool checked) = 0;
    virtual void selectionChanged(const QString& element, int index) = 0;
};

}  // namespace kelvix::ui
