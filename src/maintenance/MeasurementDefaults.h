#pragma once
// Hardware-dependent temperature-measurement defaults. At every connection the object
// measurement's converter variant is worked out from the device type and hardware version;
// it decides the entries of the current-source and current-output drop-downs and the list of
// default settings that "Load Settings" copies into the measurement fields of both channels.
//
//   connection ──> ExpObjectRCurrent_Run ──> read 101, 100 ──> variant flags
//                        │                                        │
//                        └── fill "Current Source*", "Current Source 2 Out*" (CH1, copied to CH2)
//                  ExpTempLoadDefault_FillDropdown ──> enable group, list of the variant's defaults
//   "Load Settings" ──> ExpTempLoadDefault_CopySettings ──> fields of CH1, then CH2
//
// Nothing here talks to the device after the two reads; the fields reach the device like any
// edited field, through "Write Config".

#include "params/NumberFormat.h"
#include "params/ParameterModel.h"
#include "params/ServiceValues.h"
#include "ui/model/WindowModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace kelvix::maintenance {

struct AdcVariant {
    bool isAds1247A3V = false;
    bool isAds1247A5V = false;
    bool isAds1220 = false;
    bool isSinkVps3Vef = false;  // the sink "ADC Vps [V]" default is 3 instead of 3.3

    friend bool operator==(const AdcVariant&, const AdcVariant&) = default;
};

// The variant from the device type (identifier 100) and hardware version (identifier 101).
AdcVariant adcVariantOf(std::int32_t deviceType, std::int32_t hardwareVersion);

// One default setting; each drop-down field is the device value v, shown at entry v + 1.
struct ExpTempDefaults {
    std::string_view name;
    std::int32_t pgaGain;
    std::int32_t pgaBypass;
    std::int32_t currentSource;
    std::int32_t currentSource2Out;
    std::int32_t rs;
    std::int32_t rp;
    std::int32_t measurementType;
    std::int32_t sensorType;
};

// The defaults of the first variant flag that is set (ADS1247 3 V, ADS1247 5 V, ADS1220).
std::span<const ExpTempDefaults> defaultsFor(const AdcVariant& variant);

class MeasurementDefaults {
public:
    MeasurementDefaults(ui::WindowModel& window, params::ParameterModel& parameters, params::ServiceValues& values,
                        QLocale locale, std::function<void(const QString&)> DebugMsg);

    void ExpObjectRCurrent_Run();
    void ExpTempLoadDefault_FillDropdown();
    void ExpTempLoadDefault_CopySettings();

    const AdcVariant& variant() const { return variant_; }

private:
    void ExpObjectRCurrent_FillDropdown();
    void ExpObjectIOUT2_FillDropdown();
    void copyTo(int channel, const ExpTempDefaults& d);

    // Fills the two channels' lists of one drop-down (CH2 offers what CH1 offers) and enables them.
    void fill(int ch1, int ch2, std::span<const params::DropDownEntry> entries);

    ui::WindowModel& window_;
    params::ParameterModel& parameters_;
    params::ServiceValues& values_;
    params::NumberFormat format_;
    std::function<void(const QString&)> DebugMsg_;
    AdcVariant variant_;
    std::span<const ExpTempDefaults> defaults_;

    ui::Element& group_;
    ui::Element& list_;
    // The measurement rows of one channel whose new values "Load Settings" stages.
    struct Fields {
        int pgaGain, pgaBypass, currentSource, rs, objectOffset, objectGain, rp;
        int currentSource2Out, measurementType, sensorType, sinkRv, sinkVps, sinkOffset, sinkGain;
    };
    std::array<Fields, 2> fields_{};
};

}  // namespace kelvix::maintenance
