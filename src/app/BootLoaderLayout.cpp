/*
 * Places the controls of the firmware update group inside the given group box, at positions
 * relative to it: a path box with a Browse button, an Update button that starts disabled, a
 * progress bar over 0..100 and a status label that starts as "Idle".
 */
#include "app/BootLoaderLayout.h"

namespace kelvix::app {

using ui::Kind;

void buildBootLoaderGroup(ui::WindowModel& m, const QString& g)
{
    m.add(Kind::Label, "label_BootloaderPathCaption", g, "Path:").at(6, 22, 60, 18);
    m.add(Kind::TextBox, "textBox_BootloaderPath", g).at(6, 42, 284, 20);
    m.add(Kind::Button, "button_LoadHex", g, "Browse").at(6, 68, 120, 26);
    m.add(Kind::Button, "button_UpdateDevice", g, "Update").at(170, 68, 120, 26).setEnabled(false);
    m.add(Kind::Label, "label_BootloaderProgressCaption", g, "Progress:").at(6, 104, 60, 18);
    // add returns the element it created, so the bar's range, value and marquee mode are set on it
    // after placing it.
    ui::Element& bar = m.add(Kind::ProgressBar, "progressBar_Bootloader", g).at(6, 124, 284, 22);
    bar.setRange(0, 100);
    bar.setValue(0);
    bar.setMarquee(false);  // continuous until an update waits for the device
    m.add(Kind::Label, "label_BootloaderStatus", g, "Idle").at(6, 152, 284, 18);
}

}  // namespace kelvix::app
