#pragma once
// The device state field below the tab pages ("Device Status": a word on a coloured
// background) and the actual output power of both channels. Both run once per main cycle.

#include "link/LinkState.h"
#include "params/NumberFormat.h"
#include "params/ParameterAccess.h"
#include "params/ParameterModel.h"
#include "ui/model/WindowModel.h"

#include <QLocale>

namespace kelvix::monitor {

struct StateLook {
    QString text;
    ui::Rgb color;
};

// Text and background for a device state code (255 = unknown / no link).
StateLook stateLookOf(int stateCode);

class DeviceStatusDisplay {
public:
    DeviceStatusDisplay(ui::WindowModel& window, const params::ParameterModel& parameters,
                        params::ParameterAccess& device, const link::LinkState& link,
                        QLocale locale = QLocale::system());

    // Queries the state while the service or bootloader link is up; shows nothing on Gray
    // without a link. A failed query leaves the field as it was.
    void SetStateInfo();
    // The state text last shown (empty before the first one), as a remote client reads it.
    const QString& shownState() const { return shownState_; }

    // Power = shown voltage x shown current per channel, one decimal; "NA" when either does not parse.
    void CalculateMonitorCHxActualOutputPower();

private:
    // Output power from the device's current and voltage of one channel (catalogue rows).
    void showPower(int current, int voltage, ui::Element& power);

    const params::ParameterModel& parameters_;
    params::ParameterAccess& device_;
    const link::LinkState& link_;
    params::NumberFormat format_;
    ui::Element& state_;
    QString shownState_;
    const int current1_;
    const int voltage1_;
    ui::Element& power1_;
    const int current2_;
    const int voltage2_;
    ui::Element& power2_;
};

}  // namespace kelvix::monitor
