#pragma once
// The mouse wheel over value controls. A control whose value the wheel changes (drop-down,
// spin box, slider) takes the wheel only while it holds the keyboard focus; over any other such
// control the wheel scrolls the page beneath it, so scrolling a page past a drop-down never
// picks a new entry that the next "Write Config" would send to the device. A wheel never gives
// such a control the focus either. The guard watches the whole application, so every control
// of every page, help window and dialog falls under it, those built later included.

class QWidget;

namespace kelvix::ui {

// Puts the guard on the running application; later calls do nothing.
void guardValueControlsFromWheel();

// Whether the wheel changes the value of this widget (scroll bars excepted: they only scroll).
bool isWheelValueControl(const QWidget* w);

}  // namespace kelvix::ui
