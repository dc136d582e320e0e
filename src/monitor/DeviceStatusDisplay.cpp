/*
 * Shows the driver's state as a label text and colour, and each channel's output power computed
 * from the actual current and voltage rows. Window elements are looked up once in the constructor,
 * and a missing one throws std::logic_error.
 */
#include "monitor/DeviceStatusDisplay.h"

#include <optional>
#include <stdexcept>

namespace kelvix::monitor {
namespace {

constexpr ui::Rgb kSkyBlue{135, 206, 235};

ui::Element& required(ui::WindowModel& window, const char* name)
{
    ui::Element* e = window.find(QString::fromLatin1(name));
    if (!e)
        throw std::logic_error(std::string("device status display: window element missing: ") + name);
    return *e;
}

}  // namespace

// 255 stands for no link and shows an empty text on grey; any code not listed shows "Unknow" on
// black.
StateLook stateLookOf(int stateCode)
{
    switch (stateCode) {
    case 0: return {QStringLiteral("Init"), kSkyBlue};
    case 1: return {QStringLiteral("Ready"), ui::colors::Orange};
    case 2: return {QStringLiteral("Run"), ui::colors::Lime};
    case 3: return {QStringLiteral("Error"), ui::colors::Red};
    case 4: return {QStringLiteral("Bootloader"), ui::colors::Yellow};
    case 5: return {QStringLiteral("Resetting..."), kSkyBlue};
    case 255: return {QString(), ui::colors::Gray};
    default: return {QStringLiteral("Unknow"), ui::colors::Black};
    }
}

DeviceStatusDisplay::DeviceStatusDisplay(ui::WindowModel& window, const params::ParameterModel& parameters,
                                         params::ParameterAccess& device, const link::LinkState& link, QLocale locale)
    : parameters_(parameters),
      device_(device),
      link_(link),
      format_(std::move(locale)),
      state_(required(window, "label_DriverStatus")),
      current1_(params::ParameterModel::seqOf("label_PAR_TEC1_Act_I")),
      voltage1_(params::ParameterModel::seqOf("label_PAR_TEC1_Act_U")),
      power1_(required(window, "label_MonitorCH1ActualOutputPower")),
      current2_(params::ParameterModel::seqOf("label_PAR_TEC2_Act_I")),
      voltage2_(params::ParameterModel::seqOf("label_PAR_TEC2_Act_U")),
      power2_(required(window, "label_MonitorCH2ActualOutputPower"))
{
}

void DeviceStatusDisplay::SetStateInfo()
{
    int state = 255;  // no link: shown as unknown
    // Without a service or bootloader link the state stays 255 and nothing is queried.
    if (link_.serviceComOk || link_.bootloaderComOk) {
        const std::optional<std::uint8_t> queried = device_.GetDeviceStatus();
        // A failed query returns early and leaves the label as it was.
        if (!queried)
            return;
        state = *queried;
    }
    const StateLook look = stateLookOf(state);
    shownState_ = look.text;
    state_.setText(look.text);
    state_.setBackColor(look.color);
    // The raw value gets the same text as the label.
    state_.setRaw(look.text);
}

void DeviceStatusDisplay::CalculateMonitorCHxActualOutputPower()
{
    showPower(current1_, voltage1_, power1_);
    showPower(current2_, voltage2_, power2_);
}

void DeviceStatusDisplay::showPower(int current, int voltage, ui::Element& power)
{
    const std::optional<double>& i = parameters_[current].device.number;
    const std::optional<double>& u = parameters_[voltage].device.number;
    power.setText(i && u ? format_.decimals(*u * *i, 1) : QStringLiteral("NA"));
}

}  // namespace kelvix::monitor
