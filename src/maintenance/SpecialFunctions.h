#pragma once
// The small device services of the main cycle and the binding walk:
//
//   each cycle (service link up)   ServiceSpecialFunctions: sensor-type copies, status strip,
//                                  stability colours; GetFlashStatus: "Reset TEC" availability
//   once per connection            UpdateUniqueId: "?ID" into label_UniqueId
//   address-assignment state       SetAddressFeature: enable the fields, check them, "SA" broadcast
//   end of every binding pass      showGpioInputStates (GPIO inputs),
//                                  sendRequestedAdsSelfTests, sendRequestedSinkFilterReset

#include "maintenance/ActionFlags.h"
#include "params/ParameterAccess.h"
#include "params/ParameterModel.h"
#include "params/ServiceValues.h"
#include "ui/model/WindowModel.h"

#include <array>
#include <optional>

namespace kelvix::maintenance {

inline constexpr std::uint32_t kParObjectStability = 0x01020084;  // 0, 1 or 2 per channel
inline constexpr std::uint32_t kParFlashStatus = 0x010100A6;      // 1 while the flash is busy
inline constexpr std::uint32_t kParSinkFilterReset = 0x010100E2;  // write 1
inline constexpr std::uint32_t kValAdsSelfTestTrigger = 6051;     // 16-bit, per channel: write 1

// The GPIO input labels for an input-state text: "?" each while the state is unknown, else
// "1"/"0" from bits 0..7; nothing for a text that is not an unsigned decimal number.
std::optional<std::array<QString, 8>> gpioInputStates(const QString& inputState);

// The four address-assignment fields, checked: either the payload values or the message.
struct AddressRequest {
    std::int32_t deviceType = 0;
    std::int32_t serialNumber = 0;
    std::uint8_t option = 0;
    std::uint8_t address = 0;
};
struct AddressCheck {
    std::optional<AddressRequest> request;
    QString error;  // set when request is empty
};
AddressCheck checkAddressFields(const QString& deviceType, const QString& serialNumber, const QString& option,
                                const QString& newAddress);

class SpecialFunctions {
public:
    SpecialFunctions(ui::WindowModel& window, const params::ParameterModel& parameters, params::ParameterAccess& params,
                     params::ServiceValues& values, ActionFlags& flags);

    void ServiceSpecialFunctions();
    void GetFlashStatus();
    void UpdateUniqueId();
    void SetAddressFeature();
    void showGpioInputStates();
    void sendRequestedAdsSelfTests();
    void sendRequestedSinkFilterReset();

    // The stored copy of the unique identifier, as the remote commands read it.
    const QString& uniqueId() const { return uniqueId_; }

private:
    struct Channel {
        int sensorTypeSource;  // catalogue rows are ints, window elements pointers
        ui::Element* sensorTypeCopy;
        ui::Element* sinkSensorType;
        int objectTemperature;
        int actualCurrent;
        int actualVoltage;
        ui::Element* stripTemperature;
        ui::Element* stripCurrent;
        ui::Element* stripVoltage;
    };

    // A device value as shown (the text of a catalogue row).
    const QString& shown(int seq) const;

    ui::WindowModel& window_;
    const params::ParameterModel& parameters_;
    params::ParameterAccess& params_;
    params::ServiceValues& values_;
    ActionFlags& flags_;
    std::array<Channel, 2> channels_;
    ui::Element& resetButton_;
    ui::Element& uniqueIdLabel_;
    const int inputState_;
    std::array<ui::Element*, 8> gpioInputs_;
    std::array<ui::Element*, 5> addressControls_;
    QString uniqueId_ = QStringLiteral("NA");
};

}  // namespace kelvix::maintenance
