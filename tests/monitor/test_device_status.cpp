// The device state field and the output power fields.

#include "../params/FakeParameterDevice.h"
#include "app/MainWindowLayout.h"
#include "monitor/DeviceStatusDisplay.h"
#include "support/ModelValues.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kelvix::monitor {
namespace {

// This fixture builds the main window and a DeviceStatusDisplay in the given locale;
// GermanStatusDisplay reuses it with German.
class StatusDisplay : public ::testing::Test {
protected:
    explicit StatusDisplay(QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : parameters(params::NumberFormat(locale))
    {
        app::buildMainWindow(window);
        display = std::make_unique<DeviceStatusDisplay>(window, parameters, device, link, std::move(locale));
    }
    ui::Element& state() { return window["label_DriverStatus"]; }

    ui::WindowModel window;
    params::ParameterModel parameters;
    link::LinkState link;
    int commErrors = 0;
    // Each failure is counted and drops the link. That is why a call made after a failed query
    // finds no link.
    params::testing::FakeParameterDevice device{link, [this] {
                                                    ++commErrors;
                                                    link.dropLink();
                                                }};
    std::unique_ptr<DeviceStatusDisplay> display;
};

TEST_F(StatusDisplay, StateCodesShowTheirWordOnTheirColourAndTheRawValue)
{
    link.linkOpen = link.serviceComOk = true;
    struct Case {
        std::int32_t code;
        QString text;
        ui::Rgb color;
    } cases[] = {
        {0, "Init", {135, 206, 235}}, {1, "Ready", {255, 165, 0}},      {2, "Run", {0, 255, 0}},
        {3, "Error", {255, 0, 0}},    {4, "Bootloader", {255, 255, 0}}, {5, "Resetting...", {135, 206, 235}},
        {6, "Unknow", {0, 0, 0}},     {200, "Unknow", {0, 0, 0}},       {254, "Unknow", {0, 0, 0}},
        {255, "", {128, 128, 128}},
    };
    for (const Case& c : cases) {
        device.state = static_cast<std::uint8_t>(c.code);
        display->SetStateInfo();
        EXPECT_EQ(state().text(), c.text) << c.code;
        EXPECT_EQ(state().backColor(), c.color) << c.code;
        EXPECT_EQ(state().raw(), c.text) << c.code;
    }
    // Each of the ten cases queries the state exactly once.
    EXPECT_EQ(device.count("?DS"), 10);
}

TEST_F(StatusDisplay, WithoutLinkNoQueryAndEmptyOnGray)
{
    // An open link without identified service or bootloader communication skips the query. The old
    // "Run" on Lime is cleared to an empty text on Gray.
    link.linkOpen = true;  // open, but neither service nor bootloader identified
    state().setText("Run");
    state().setBackColor(ui::colors::Lime);
    display->SetStateInfo();
    EXPECT_EQ(device.count("?DS"), 0);
    EXPECT_EQ(state().text(), "");
    EXPECT_EQ(state().backColor(), ui::colors::Gray);
}

TEST_F(StatusDisplay, BootloaderLinkAloneStillQueries)
{
    // An identified bootloader link is enough to query the state.
    link.linkOpen = link.bootloaderComOk = true;
    device.state = 4;
    display->SetStateInfo();
    EXPECT_EQ(device.count("?DS"), 1);
    EXPECT_EQ(state().text(), "Bootloader");
}

TEST_F(StatusDisplay, AFailedQueryKeepsTheLastState)
{
    link.linkOpen = link.serviceComOk = true;
    device.state = 2;
    display->SetStateInfo();
    // Only the next state query fails. serviceComOk is set again so the call still sees a working
    // link and makes the query.
    device.failFrom("?DS", 1);
    link.serviceComOk = true;
    display->SetStateInfo();
    EXPECT_EQ(commErrors, 1);
    EXPECT_EQ(state().text(), "Run");
    EXPECT_EQ(state().backColor(), ui::colors::Lime);
    EXPECT_EQ(state().raw(), "Run");
    // The failure callback dropped the link, so this call clears the field without querying.
    display->SetStateInfo();  // the link is down now
    EXPECT_EQ(state().text(), "");
}

TEST_F(StatusDisplay, OutputPowerIsVoltageTimesCurrentOfTheDeviceValuesPerChannel)
{
    struct Case {
        std::optional<double> current, voltage;
        QString power;
    } cases[] = {
        {1.5, -2, "-3.0"},       {2, 12.25, "24.5"}, {std::nullopt, 12, "NA"},
        {1, std::nullopt, "NA"}, {0, -5, "0.0"},     {1.04, 1, "1.0"},
    };
    for (const Case& c : cases) {
        test::showNumber(parameters, "label_PAR_TEC1_Act_I", c.current);
        test::showNumber(parameters, "label_PAR_TEC1_Act_U", c.voltage);
        // Channel 2 has a voltage but no current, so its power stays "NA" for every case.
        test::showNumber(parameters, "label_PAR_TEC2_Act_I", std::nullopt);
        test::showNumber(parameters, "label_PAR_TEC2_Act_U", 1);
        display->CalculateMonitorCHxActualOutputPower();
        EXPECT_EQ(window["label_MonitorCH1ActualOutputPower"].text(), c.power) << c.power.toStdString();
        EXPECT_EQ(window["label_MonitorCH2ActualOutputPower"].text(), "NA");
    }
}

TEST(StatusDisplayConstruction, AMissingElementFailsWhenTheDisplayIsBuilt)
{
    ui::WindowModel window;  // none of the state and power fields
    link::LinkState link;
    // An empty callback is enough here, because no query is ever made.
    params::testing::FakeParameterDevice device{link, {}};
    params::ParameterModel parameters;
    // Construction alone must throw when the window lacks the state and power fields.
    EXPECT_THROW(DeviceStatusDisplay(window, parameters, device, link), std::logic_error);
}

class GermanStatusDisplay : public StatusDisplay {
protected:
    GermanStatusDisplay() : StatusDisplay(QLocale(QLocale::German, QLocale::Germany)) {}
};

TEST_F(GermanStatusDisplay, OutputPowerUsesTheDecimalComma)
{
    test::showNumber(parameters, "label_PAR_TEC2_Act_I", 1.5);
    test::showNumber(parameters, "label_PAR_TEC2_Act_U", -2);
    display->CalculateMonitorCHxActualOutputPower();
    // German formatting writes 1.5 × -2 as "-3,0".
    EXPECT_EQ(window["label_MonitorCH2ActualOutputPower"].text(), "-3,0");
    EXPECT_EQ(window["label_MonitorCH1ActualOutputPower"].text(), "NA") << "values never read";
}

}  // namespace
}  // namespace kelvix::monitor
