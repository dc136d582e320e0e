/*
 * Adds the labelled controls of the settings-dump groups and the parameter-tool group to a window
 * model. Each control is attached to its group by name and positioned with at(). The group boxes
 * must already exist under those names.
 */
#include "app/ConfigFilesLayout.h"

namespace kelvix::app {

using namespace ui;

void addSettingsDumpControls(WindowModel& m)
{
    const QString z = "groupBox_CreateZopar";
    m.add(Kind::Label, "label_zopar_ConnectedNote", z,
          "This Function is only available when a Device was connected to this software.")
        .at(6, 18, 284, 30);
    m.add(Kind::Label, "label_zopar_NewFieldsNote", z,
          "Only the 'New' Fields are exported to this file. Use 'Export Config' and 'Import Config' to move the values "
          "from 'Actual' to 'New'. Consider the Temperature Measurement Calibration Values!")
        .at(6, 48, 284, 82);
    // Starts disabled. DeviceIdentification::initialise_service enables it when a device's service
    // start has run.
    m.add(Kind::Button, "button_create_zoparFile", z, "Create File").at(6, 134, 120, 26).setEnabled(false);

    const QString s = "groupBox_SendZopar";
    m.add(Kind::Label, "label_Send_zopar_FileStringCaption", s, "Add only one Line:").at(6, 20, 284, 16);
    m.add(Kind::TextBox, "textBox_Send_zopar_FileString", s).at(6, 38, 284, 20);
    // Starts disabled, like "Create File".
    m.add(Kind::Button, "button_Send_zopar_String", s, "Send String").at(6, 64, 120, 26).setEnabled(false);
}

void addParameterToolControls(WindowModel& m)
{
    const QString g = "groupBox_Parameter";
    struct Field {
        const char* caption;
        const char* captionName;
        const char* box;
        const char* initial;
    };
    constexpr Field fields[] = {
        {"Parameter ID", "label_PramIDCaption", "textBox_PramID", "1000"},
        {"Parameter Instance", "label_ParInstCaption", "textBox_ParInst", "1"},
        {"Parameter Value", "label_ParValueCaption", "textBox_ParValue", "0"},
    };
    // Rows step by 26, putting captions at y 22, 48 and 74. Each text box sits 2 higher to line up
    // with its caption. The last row ends at 100, and the button rows follow at 102 and 134.
    int y = 22;
    for (const Field& f : fields) {
        m.add(Kind::Label, f.captionName, g, f.caption).at(6, y, 120, 20);
        m.add(Kind::TextBox, f.box, g, f.initial).at(130, y - 2, 100, 20);
        y += 26;
    }
    m.add(Kind::Button, "button_ParRead", g, "Read Parameter").at(6, 102, 186, 26);
    m.add(Kind::Button, "button_ZoParCom_ReadLimit", g, "Read Limit").at(200, 102, 186, 26);
    m.add(Kind::Button, "button_SetAsFloat32Param", g, "Set as FLOAT32 Parameter").at(6, 134, 186, 26);
    m.add(Kind::Button, "button_SetAsint32Param", g, "Set as  INT32 Parameter").at(200, 134, 186, 26);
}

}  // namespace kelvix::app
