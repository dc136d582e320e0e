/*
 * Adds the Lookup Table page's controls to the window model. addChannelGroup builds one control
 * group per channel under "tabPage_LUT", and addLookupTablePage places the two channel groups side
 * by side with the download group to their right. LookupTable looks controls up by the names built
 * here, so a rename must be made in both places.
 */
#include "maintenance/LookupTableLayout.h"

namespace kelvix::maintenance {

using namespace ui;  // this file builds window elements throughout

namespace {

void addChannelGroup(WindowModel& m, int ch, int x)
{
    const QString n = QString::number(ch);
    const QString g = "groupBox_LUT" + n + "_Control";
    // Groups are 296 wide, so channel 1 at 6, channel 2 at 308 and the download group at 610 leave
    // 6-pixel gaps.
    m.add(Kind::GroupBox, g, "tabPage_LUT", QStringLiteral("CH%1 Lookup Table Control").arg(ch)).at(x, 6, 296, 250);
    m.add(Kind::Label, "label_LUT" + n + "_TableToExeCaption", g, "Table ID to execute").at(6, 24, 200, 20);
    m.add(Kind::TextBox, "textBox_LUT" + n + "_TableToExe", g, "0").at(210, 22, 78, 20);
    m.add(Kind::Label, "label_LUT" + n + "_NrOfRepCaption", g, "Nr of Executions of the Repetition Field")
        .at(6, 50, 200, 20);
    m.add(Kind::TextBox, "textBox_LUT" + n + "_NrOfRep", g, "1").at(210, 48, 78, 20);

    const QString s = "groupBox_LUT" + n + "_Status";
    m.add(Kind::GroupBox, s, g, "Status").at(6, 78, 282, 110);
    m.add(Kind::Button, "button_LUT" + n + "_Start", s, "Start").at(6, 20, 120, 26);
    m.add(Kind::Button, "button_LUT" + n + "_Cancel", s, "Cancel").at(132, 20, 120, 26);
    m.add(Kind::Label, "label_LUT" + n + "_Status", s, "N/A").at(6, 54, 270, 20);

    // The hint label starts empty; LUT_StatusCH sets its text every cycle.
    m.add(Kind::Label, "label_LUT_Hint" + n, g).at(6, 194, 282, 48);
}

}  // namespace

void addLookupTablePage(WindowModel& m)
{
    addChannelGroup(m, 1, 6);
    addChannelGroup(m, 2, 308);

    const QString d = "groupBox_LUT_Download";
    m.add(Kind::GroupBox, d, "tabPage_LUT", "Lookup Table Download").at(610, 6, 296, 160);
    m.add(Kind::Button, "button_LUT_LoadCSVFile", d, "Load CSV File").at(6, 20, 136, 26);
    // Download stays disabled until a CSV file loads completely.
    m.add(Kind::Button, "button_LUT_Download", d, "Download").at(150, 20, 136, 26).setEnabled(false);
    Element& bar = m.add(Kind::ProgressBar, "progressBar_LUT_Download", d).at(6, 54, 280, 22);
    // The range 0 to 100 matches the percentages LutDownload writes.
    bar.setRange(0, 100);
    m.add(Kind::Label, "label_LUT_Download_Info", d).at(6, 84, 280, 60);
}

}  // namespace kelvix::maintenance
