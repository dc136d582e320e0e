// Service special functions: status strip and stability colours, sensor-type copies, "Reset
// TEC" from the flash status, the unique identifier, the address-assignment broadcast with its
// checks and messages, GPIO input decoding and the one-shot triggers.

#include "FakeServiceValues.h"
#include "app/MainWindowLayout.h"
#include "maintenance/SpecialFunctions.h"
#include "params/FakeParameterDevice.h"
#include "support/ModelValues.h"

#include <gtest/gtest.h>

namespace kelvix::maintenance {
namespace {

using testing::FakeServiceValues;

// Records every message box and answers OK.
class RecordingDialogs final : public ui::DialogHost {
public:
    ui::DialogResult messageBox(const ui::MessageBoxRequest& r) override
    {
        boxes.push_back(r);
        return ui::DialogResult::OK;
    }
    // File dialogs are always answered as cancelled.
    std::optional<QString> fileDialog(const ui::FileDialogRequest&) override { return std::nullopt; }
    std::vector<ui::MessageBoxRequest> boxes;
};

// The link is marked open with service communication established before the special functions are
// created. Members are built in declaration order, so link and commErrors exist before the fake
// parameter device that refers to them.
struct FunctionsRig {
    FunctionsRig()
    {
        app::buildMainWindow(window);
        window.setDialogHost(&dialogs);
        link.linkOpen = true;
        link.serviceComOk = true;
        // Tests simulate button presses by setting fields of flags and then calling the matching
        // method.
        special = std::make_unique<SpecialFunctions>(window, parameters, params, values, flags);
    }
    link::LinkState link;
    int commErrors = 0;
    // Each failed parameter exchange calls this callback; tests check the count with EXPECT_GE.
    params::testing::FakeParameterDevice params{link, [this] { ++commErrors; }};
    FakeServiceValues values;
    maintenance::ActionFlags flags;
    ui::WindowModel window;
    params::ParameterModel parameters{params::NumberFormat(QLocale(QLocale::English, QLocale::UnitedStates))};
    RecordingDialogs dialogs;
    std::unique_ptr<SpecialFunctions> special;
};

TEST(SpecialFunctions, StatusStripCopiesMonitorTextsAndSensorTypes)
{
    FunctionsRig rig;
    test::showText(rig.parameters, "label_PAR_OBJ1_TEMPERATURE", "25.123");
    test::showText(rig.parameters, "label_PAR_TEC1_Act_I", "1.25");
    test::showText(rig.parameters, "label_PAR_TEC1_Act_U", "3.50");
    // "NA" is copied as it is, still with the unit appended.
    test::showText(rig.parameters, "label_PAR_OBJ2_TEMPERATURE", "NA");
    test::showText(rig.parameters, "label_PAR_TOBJ_SENS_TYPE1", "Pt100");
    test::showText(rig.parameters, "label_PAR_TOBJ_SENS_TYPE2", "NTC");
    // The preset "x" is overwritten with "NTC", so the sink sensor label is rewritten on each
    // call.
    rig.window["label_SinkSensorType1"].setText("x");
    rig.special->ServiceSpecialFunctions();
    // Units are appended to the copied monitor texts: " °C" for temperature, " A" for current and
    // " V" for voltage.
    EXPECT_EQ(rig.window["label_Bar_ObjectTemp1"].text(), QString::fromUtf8("25.123 °C"));
    EXPECT_EQ(rig.window["label_Bar_ActCurrent1"].text(), "1.25 A");
    EXPECT_EQ(rig.window["label_Bar_ActVoltage1"].text(), "3.50 V");
    EXPECT_EQ(rig.window["label_Bar_ObjectTemp2"].text(), QString::fromUtf8("NA °C"));
    EXPECT_EQ(rig.window["label_ObjectSensorType1"].text(), "Pt100");
    EXPECT_EQ(rig.window["label_ObjectSensorType2"].text(), "NTC");
    EXPECT_EQ(rig.window["label_SinkSensorType1"].text(), "NTC");
}

TEST(SpecialFunctions, StabilityColoursTheObjectTemperature)
{
    FunctionsRig rig;
    const auto colours = [&] {
        return std::pair(rig.window["label_Bar_ObjectTemp1"].backColor(),
                         rig.window["label_Bar_ObjectTemp2"].backColor());
    };
    // Stability 2 colours a channel Lime and stability 1 colours it Orange.
    rig.params.setInt(kParObjectStability, 1, 2);
    rig.params.setInt(kParObjectStability, 2, 1);
    rig.special->ServiceSpecialFunctions();
    EXPECT_EQ(colours(), std::pair(ui::colors::Lime, ui::colors::Orange));

    rig.params.setInt(kParObjectStability, 1, 5);  // unknown: unchanged
    rig.params.setInt(kParObjectStability, 2, 5);
    rig.special->ServiceSpecialFunctions();
    EXPECT_EQ(colours(), std::pair(ui::colors::Lime, ui::colors::Orange));

    // Stability 0 restores the default Control colour.
    rig.params.setInt(kParObjectStability, 1, 0);
    rig.special->ServiceSpecialFunctions();
    EXPECT_EQ(colours().first, ui::colors::Control);

    // Channel 1 is first set back to Lime, so the failed read below visibly turns it to Control.
    rig.params.setInt(kParObjectStability, 1, 2);
    rig.special->ServiceSpecialFunctions();
    rig.params.failFrom("?PR", 1);  // a failed read counts as 0
    rig.special->ServiceSpecialFunctions();
    EXPECT_EQ(colours(), std::pair(ui::colors::Control, ui::colors::Control));
    EXPECT_GE(rig.commErrors, 1);
}

TEST(SpecialFunctions, FlashStatusDecidesResetAvailability)
{
    FunctionsRig rig;
    ui::Element& reset = rig.window["button_Reset"];
    rig.params.setInt(kParFlashStatus, 1, 1);
    // Flash status 1 disables Reset.
    rig.special->GetFlashStatus();
    EXPECT_FALSE(reset.enabled());
    rig.params.failFrom("?PR", 1);  // failed read: unchanged
    rig.special->GetFlashStatus();
    EXPECT_FALSE(reset.enabled());
    // This clears the failure plan set above, so the next read succeeds and status 0 enables
    // Reset.
    rig.params.healAll();
    rig.params.setInt(kParFlashStatus, 1, 0);
    rig.special->GetFlashStatus();
    EXPECT_TRUE(reset.enabled());
}

TEST(SpecialFunctions, UniqueIdIsFormattedAndKeptOnFailure)
{
    FunctionsRig rig;
    // Until an identifier has been read, the label shows "NA".
    EXPECT_EQ(rig.window["label_UniqueId"].text(), "NA");
    // The six words are shown as four-digit uppercase hex joined by '-'; for example 0x0012
    // becomes "0012" and 0x9ABC becomes "9ABC".
    rig.values.uniqueId = params::UniqueId{0x0012, 0x0034, 0x5678, 0x9ABC, 0xDEF0, 0x0001};
    rig.special->UpdateUniqueId();
    EXPECT_EQ(rig.window["label_UniqueId"].text(), "0012-0034-5678-9ABC-DEF0-0001");
    EXPECT_EQ(rig.special->uniqueId(), "0012-0034-5678-9ABC-DEF0-0001");
    // Without a stored identifier the read fails. The label keeps the last identifier and the link
    // is dropped exactly once.
    rig.values.uniqueId.reset();
    rig.special->UpdateUniqueId();
    EXPECT_EQ(rig.window["label_UniqueId"].text(), "0012-0034-5678-9ABC-DEF0-0001");
    EXPECT_EQ(rig.values.linkDrops, 1);
}

TEST(SpecialFunctions, AddressFieldChecks)
{
    // checkAddressFields runs without a window or device. It returns a request exactly when the
    // error text is empty.
    const struct {
        const char *type, *serial, *option, *address;
        const char* error;  // "" when valid
    } cases[] = {
        {"100", "42", "0", "5", ""},
        {"100", "42", "-1", "5", "Please write a decimal number to the fields!"},
        {"100", "42", "256", "5", "Option Field is >255"},
        {"100", "42", "0", "256", "New Address Field is >255"},
        {"-1", "-1", "300", "300", "Device type is <0"},
        {"1", "-1", "300", "300", "Serial Number is <0"},
        {"abc", "42", "0", "5", "Please write a decimal number to the fields!"},
        {"100", "", "0", "5", "Please write a decimal number to the fields!"},
        {"100", "42", "0", "-5", "Please write a decimal number to the fields!"},
        {"100", "42", "1.5", "5", "Please write a decimal number to the fields!"},
        {"3000000000", "42", "0", "5", "Please write a decimal number to the fields!"},
    };
    for (const auto& c : cases) {
        const AddressCheck check = checkAddressFields(c.type, c.serial, c.option, c.address);
        EXPECT_EQ(check.error, c.error) << c.type << " " << c.serial << " " << c.option << " " << c.address;
        EXPECT_EQ(check.request.has_value(), QString(c.error).isEmpty());
    }
}

TEST(SpecialFunctions, AddressAssignmentEnablesFieldsAndSendsOnlyValidBroadcasts)
{
    FunctionsRig rig;
    const QStringList controls{"textBox_SetAddress_DeviceType", "textBox_SetAddress_SerialNumber",
                               "textBox_SetAddress_Option", "textBox_SetAddress_NewAddress", "button_SetAddress_Set"};
    // All the address controls start disabled, with the option preset to "0".
    for (const QString& c : controls)
        EXPECT_FALSE(rig.window[c].enabled()) << c.toStdString();
    EXPECT_EQ(rig.window["textBox_SetAddress_Option"].text(), "0");

    // Without the press flag the call only enables the controls: no dialog appears and nothing is
    // sent.
    rig.special->SetAddressFeature();  // no press: only enables
    for (const QString& c : controls)
        EXPECT_TRUE(rig.window[c].enabled()) << c.toStdString();
    EXPECT_TRUE(rig.dialogs.boxes.empty());

    rig.window["textBox_SetAddress_DeviceType"].setText("100");
    rig.window["textBox_SetAddress_SerialNumber"].setText("42");
    rig.window["textBox_SetAddress_NewAddress"].setText("5");
    rig.window["textBox_SetAddress_Option"].setText("256");
    // This simulates a press. The invalid option shows one error box, sends nothing and clears the
    // flag.
    rig.flags.button_SetAddressAction = true;
    rig.special->SetAddressFeature();
    ASSERT_EQ(rig.dialogs.boxes.size(), 1u);
    EXPECT_EQ(rig.dialogs.boxes[0].text, "Option Field is >255");
    EXPECT_EQ(rig.dialogs.boxes[0].caption, "Set Address Error");
    EXPECT_EQ(rig.dialogs.boxes[0].icon, ui::Icon::Error);
    EXPECT_TRUE(rig.values.broadcasts.empty());
    EXPECT_FALSE(rig.flags.button_SetAddressAction);

    rig.window["textBox_SetAddress_Option"].setText("0");
    rig.flags.button_SetAddressAction = true;
    rig.special->SetAddressFeature();
    // The broadcast carries type, serial number, option and new address separated by spaces, and
    // is confirmed with an information box.
    EXPECT_EQ(rig.values.broadcasts, std::vector<std::string>{"100 42 0 5"});
    ASSERT_EQ(rig.dialogs.boxes.size(), 2u);
    EXPECT_EQ(rig.dialogs.boxes[1].text, "Package sent!");
    EXPECT_EQ(rig.dialogs.boxes[1].caption, "Set Address");
    EXPECT_EQ(rig.dialogs.boxes[1].icon, ui::Icon::Information);
}

TEST(SpecialFunctions, GpioInputStatesFromTheInputStateLabel)
{
    FunctionsRig rig;
    const auto pins = [&] {
        QStringList out;
        for (int k = 1; k <= 8; ++k)
            out << rig.window[QString("label_PAR_PBC_GPIO%1_InputState").arg(k)].text();
        return out;
    };
    // 165 is binary 10100101. Pin k shows bit k-1, so bits 0, 2, 5 and 7 give pins 1, 3, 6 and 8
    // the value "1".
    test::showText(rig.parameters, "label_PAR_PBC_RES_InputState", "165");
    rig.special->showGpioInputStates();
    EXPECT_EQ(pins(), (QStringList{"1", "0", "1", "0", "0", "1", "0", "1"}));
    test::showText(rig.parameters, "label_PAR_PBC_RES_InputState", "garbage");  // kept as it was
    rig.special->showGpioInputStates();
    EXPECT_EQ(pins(), (QStringList{"1", "0", "1", "0", "0", "1", "0", "1"}));
    // A "?" is passed through to all eight pins.
    test::showText(rig.parameters, "label_PAR_PBC_RES_InputState", "?");
    rig.special->showGpioInputStates();
    EXPECT_EQ(pins(), QStringList(8, "?"));
    // 256 sets only bit 8, so all eight pins show "0".
    test::showText(rig.parameters, "label_PAR_PBC_RES_InputState", "256");  // only bits 0..7 count
    rig.special->showGpioInputStates();
    EXPECT_EQ(pins(), QStringList(8, "0"));
}

TEST(SpecialFunctions, TriggersAreWrittenOncePerPress)
{
    FunctionsRig rig;
    rig.flags.button_AdsSelfTest1_Start = true;
    rig.flags.button_AdsSelfTest2_Start = true;
    rig.flags.button_SinkFilterReset_Start = true;
    rig.special->sendRequestedAdsSelfTests();
    rig.special->sendRequestedSinkFilterReset();
    // The second round of calls finds the flags cleared and sends nothing. That leaves exactly two
    // service writes, one per channel, and one parameter set.
    rig.special->sendRequestedAdsSelfTests();
    rig.special->sendRequestedSinkFilterReset();
    using W = FakeServiceValues::Write;
    EXPECT_EQ(rig.values.writes, (std::vector<W>{{6051, 1, 1}, {6051, 2, 1}}));
    const auto sets = rig.params.sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].id, kParSinkFilterReset);
    EXPECT_EQ(sets[0].inst, 1u);
    EXPECT_EQ(sets[0].value, 1);

    // A failed write still clears the flag: the press is not repeated.
    rig.values.failingIds = {6051};
    rig.flags.button_AdsSelfTest1_Start = true;
    rig.special->sendRequestedAdsSelfTests();
    EXPECT_FALSE(rig.flags.button_AdsSelfTest1_Start);
    // The next parameter set fails, yet the flag is still expected to be cleared.
    rig.params.failFrom("PS", 1);
    rig.flags.button_SinkFilterReset_Start = true;
    rig.special->sendRequestedSinkFilterReset();
    EXPECT_FALSE(rig.flags.button_SinkFilterReset_Start);
}

}  // namespace
}  // namespace kelvix::maintenance
