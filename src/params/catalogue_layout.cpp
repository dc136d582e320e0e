// Companion data of the catalogue: the tab pages that hold rows, notes inside groups, and the
// elements that stand among the rows without being rows (filled or used by other components).

#include "params/CatalogueRow.h"

#include <algorithm>

namespace kelvix::params {
namespace {

// One note text shared by several pages below; the Operation page's note begins with the same
// words.
constexpr std::string_view kResetRequired = "*Reset required";

// The third field of each entry is either empty or the name of another entry in this table. The
// final flag is true only for the ZO and Debug pages. The names are unique, so findTabPage's first
// match is the only one.
constexpr TabPageInfo kTabPages[] = {
    {"tabPage_Monitor", "Monitor", "", "", false},
    {"tabPage_Settings", "Operation", "", "*Reset required   **Defines the Polarity", false},
    {"tabPage_Temp_PID", "Temperature Control", "", "", false},
    {"tabPage_TemperatureObject", "Object Temperature", "", "", false},
    {"tabPage_TemperatureSink", "Sink Temperature", "", "", false},
    {"tabPage_Advanced", "Advanced", "", "", false},
    {"tabPage_TempMeas", "Temperature Measurement", "tabPage_Advanced", kResetRequired, false},
    {"tabPage_TempConversion", "Temperature Conversion", "tabPage_Advanced", "", false},
    {"tabPage_AdsSelfCheck", "ADS Self Check", "tabPage_Advanced", "", false},
    {"tabPage_Display", "Display", "tabPage_Advanced", kResetRequired, false},
    {"tabPage_GPIO", "GPIO", "tabPage_Advanced", "", false},
    {"tabPage_GPIOGeneral", "GPIO General", "tabPage_GPIO", "", false},
    {"tabPage_GPIODetail", "GPIO Detail", "tabPage_GPIO", "", false},
    {"tabPage_FAN", "Fan", "tabPage_Advanced", kResetRequired, false},
    {"tabPage_Misc", "Misc", "tabPage_Advanced", kResetRequired, false},
    {"tabPage_ZO", "ZO", "", kResetRequired, true},
    {"tabPage_Debug", "Debug", "", "", true},
};

// Notes are keyed by page name and group title, which is how the two entries on tabPage_Misc stay
// apart.
constexpr GroupNote kGroupNotes[] = {
    {"tabPage_TempMeas", "Hardware depending Default Settings",
     "This option is only available when a device is connected."},
    {"tabPage_GPIOGeneral", "GPIO Configuration (GPIO1 ... GPIO8)", "(Par ID 52103)  --->--->  ^"},
    {"tabPage_Misc", "CH1 Output Stage Controller Limit (Error 108)", "'-1' means Error is fully disabled"},
    {"tabPage_Misc", "CH2 Output Stage Controller Limit (Error 108)", "'-1' means Error is fully disabled"},
};

// The GPIO input-state extras match their group by this exact text, so it must equal the group
// title used in kGroupNotes and on the page.
constexpr std::string_view kGpioGrid = "GPIO Configuration (GPIO1 ... GPIO8)";

// Builds one of the eight identical GPIO Label extras, which differ only in their own name and pin
// text. All of them share the initial text "?" and the related element
// label_PAR_PBC_RES_InputState.
constexpr ExtraElement gpioInputState(std::string_view name, std::string_view pin)
{
    return {"tabPage_GPIOGeneral",          kGpioGrid, name, ExtraKind::Label, "IN", pin, "?",
            "label_PAR_PBC_RES_InputState", false};
}

// Each entry gives the page, the group (empty for the checkbox placed below the groups), its own
// element name and kind, three texts, a related element name (empty where there is none) and a
// flag that is true only for the checkbox. The table holds 16 entries.
constexpr ExtraElement kExtraElements[] = {
    // Object sensor type, copied from "Sensor Type Selection" by the special functions.
    {"tabPage_TemperatureObject", "CH1 Object Temperature Measurement Limits", "label_ObjectSensorType1",
     ExtraKind::Label, "Sensor Type:", "", "?", "label_PAR_TOBJ_SENS_TYPE1", false},
    {"tabPage_TemperatureObject", "CH2 Object Temperature Measurement Limits", "label_ObjectSensorType2",
     ExtraKind::Label, "Sensor Type:", "", "?", "label_PAR_TOBJ_SENS_TYPE2", false},
    // Sink sensor type: always "NTC".
    {"tabPage_TemperatureSink", "CH1 Sink Temperature Measurement Limits", "label_SinkSensorType1", ExtraKind::Label,
     "Sensor Type:", "", "NTC", "", false},
    {"tabPage_TemperatureSink", "CH2 Sink Temperature Measurement Limits", "label_SinkSensorType2", ExtraKind::Label,
     "Sensor Type:", "", "NTC", "", false},
    // Below the groups of "Temperature Measurement": the INI-import gate of the calibration block.
    {"tabPage_TempMeas", "", "checkBox_ImportExpertSettings", ExtraKind::CheckBox,
     "Import the Temperature Measurement settings only when the serial number of the connected device is "
     "equal to the serial number stored in the ini file",
     "", "", "", true},
    // One-shot trigger buttons beside their display-only rows.
    {"tabPage_AdsSelfCheck", "CH1 Object Measurement ADS Self Check Settings", "button_PAR_ADS_SELFT_TRIGGER1",
     ExtraKind::Button, "Start (1)", "", "", "label_PAR_ADS_SELFT_TRIGGER1", false},
    {"tabPage_AdsSelfCheck", "CH2 Object Measurement ADS Self Check Settings", "button_PAR_ADS_SELFT_TRIGGER2",
     ExtraKind::Button, "Start (1)", "", "", "label_PAR_ADS_SELFT_TRIGGER2", false},
    {"tabPage_ZO", "Sink Temperature Measurement", "button_PAR_SINK_FILTER_RESET", ExtraKind::Button, "Reset (1)", "",
     "", "label_PAR_SINK_FILTER_RESET", false},
    // Column "IN" of the GPIO grid: bit n-1 of "Read Input States", "?" while that shows "?".
    gpioInputState("label_PAR_PBC_GPIO1_InputState", "GPIO1"),
    gpioInputState("label_PAR_PBC_GPIO2_InputState", "GPIO2"),
    gpioInputState("label_PAR_PBC_GPIO3_InputState", "GPIO3"),
    gpioInputState("label_PAR_PBC_GPIO4_InputState", "GPIO4"),
    gpioInputState("label_PAR_PBC_GPIO5_InputState", "GPIO5"),
    gpioInputState("label_PAR_PBC_GPIO6_InputState", "GPIO6"),
    gpioInputState("label_PAR_PBC_GPIO7_InputState", "GPIO7"),
    gpioInputState("label_PAR_PBC_GPIO8_InputState", "GPIO8"),
};

}  // namespace

std::span<const TabPageInfo> catalogueTabPages()
{
    // The spans view the static arrays directly, so they and the pointers the finders return stay
    // valid for the whole run.
    return kTabPages;
}

const TabPageInfo* findTabPage(std::string_view name)
{
    // This is a linear search over the 17 pages with an exact, case-sensitive name compare.
    auto it = std::find_if(std::begin(kTabPages), std::end(kTabPages),
                           [name](const TabPageInfo& p) { return p.name == name; });
    return it == std::end(kTabPages) ? nullptr : &*it;
}

std::span<const GroupNote> groupNotes()
{
    return kGroupNotes;
}

std::span<const ExtraElement> extraElements()
{
    return kExtraElements;
}

const ExtraElement* findExtraElement(std::string_view name)
{
    // Like findTabPage, this is a linear exact-match search, over 16 entries, and it returns
    // nullptr for an unknown name.
    auto it = std::find_if(std::begin(kExtraElements), std::end(kExtraElements),
                           [name](const ExtraElement& e) { return e.name == name; });
    return it == std::end(kExtraElements) ? nullptr : &*it;
}

}  // namespace kelvix::params
