/*
 * Works out the object measurement's converter variant from two service values and uses it to fill
 * the current-source and current-output drop-downs and the list of default settings. The
 * constructor resolves each channel's catalogue rows once, so the later steps only stage values.
 * ExpObjectRCurrent_Run clears and recomputes the variant and then refills both drop-downs.
 * ExpTempLoadDefault_FillDropdown fixes the table the list shows, and
 * ExpTempLoadDefault_CopySettings indexes that same table with the list's selection. Copying only
 * stages values in the parameter model for both channels; nothing is written to the device here.
 */
#include "maintenance/MeasurementDefaults.h"

#include "binding/CataloguePages.h"
#include "maintenance/ElementNames.h"
#include "params/CatalogueRow.h"

namespace kelvix::maintenance {

namespace {

// Service value identifiers, each read at instance 1.
constexpr std::uint32_t kValDeviceType = 100;
constexpr std::uint32_t kValHardwareVersion = 101;
// For type 7370, versions below this give the ADS1247 5 V variant; this version and above give
// ADS1220 with the 3 V sink default.
constexpr std::int32_t kAds1220FromHardwareVersion = 300;  // device type 7370 changed its converter here

// clang-format off
constexpr ExpTempDefaults kAds1247A3V[] = {
    // name       gain bypass isrc iout2   rs     rp  meas sensor
    {"PT100",      3,   0,     6,   0,   1500,     0,  0,  1},
    {"PT1000",     1,   0,     3,   0,   3600,     0,  0,  2},
    {"NTC18K",     8,   0,     1,   0,  18000,     0,  0,  0},
    {"NTC39K",     8,   0,     1,   0,  39000,     0,  0,  0},
    {"NTC56K",     0,   0,     1,   0,  56000,     0,  0,  0},
    {"NTC1M",      8,   0,     1,   0,  39000, 39000,  0,  0},
    {"NTC",        8,   0,     1,   0,  39000, 39000,  0,  0},
    {"VIN1",       0,   0,     7,   3,     10,     0,  1,  3},
};
// The 5 V table has no NTC18K or NTC39K rows, so this variant's list offers six names instead of
// eight.
constexpr ExpTempDefaults kAds1247A5V[] = {
    {"PT100",      3,   0,     7,   0,   1500,     0,  0,  1},
    {"PT1000",     1,   0,     4,   0,   3600,     0,  0,  2},
    {"NTC56K",     9,   0,     1,   0,  56000,     0,  0,  0},
    {"NTC1M",      9,   0,     1,   0,  39000, 39000,  0,  0},
    {"NTC",        9,   0,     1,   0,  39000, 39000,  0,  0},
    {"VIN1",       0,   0,     7,   3,     10,     0,  1,  3},
};
// Unlike the ADS1247 tables, VIN1 here has bypass 1 and current output 4.
constexpr ExpTempDefaults kAds1220[] = {
    {"PT100",      3,   0,     7,   0,   1500,     0,  0,  1},
    {"PT1000",     1,   0,     5,   0,   3600,     0,  0,  2},
    {"NTC18K",     9,   0,     2,   0,  18000,     0,  0,  0},
    {"NTC39K",     9,   0,     2,   0,  39000,     0,  0,  0},
    {"NTC56K",     9,   0,     2,   0,  56000,     0,  0,  0},
    {"NTC1M",      9,   0,     2,   0,  39000, 39000,  0,  0},
    {"NTC",        9,   0,     2,   0,  39000, 39000,  0,  0},
    {"VIN1",       0,   1,     7,   4,     10,     0,  1,  3},
};
// clang-format on

params::MeasurementChip chipOf(const AdcVariant& v)
{
    // Both ADS1247 variants share one chip, so they get the same drop-down entries; a variant with
    // no flag set passes Unknown.
    if (v.isAds1247A3V || v.isAds1247A5V)
        return params::MeasurementChip::Ads1247;
    if (v.isAds1220)
        return params::MeasurementChip::Ads1220;
    return params::MeasurementChip::Unknown;
}

}  // namespace

// At most one converter flag is set; any device type not listed leaves every flag false, so
// defaultsFor later returns an empty span.
AdcVariant adcVariantOf(std::int32_t deviceType, std::int32_t hardwareVersion)
{
    AdcVariant v;
    switch (deviceType) {
    case 7310:
    case 7330:
    case 7350:
    case 7380: v.isAds1247A3V = true; break;
    case 7370:
        // Example: type 7370 with version 250 gives isAds1247A5V only; with version 300 it gives
        // isAds1220 and isSinkVps3Vef.
        if (hardwareVersion < kAds1220FromHardwareVersion)
            v.isAds1247A5V = true;
        else
            v.isAds1220 = v.isSinkVps3Vef = true;
        break;
    case 7320: v.isAds1220 = true; break;
    case 7390: v.isAds1220 = v.isSinkVps3Vef = true; break;
    default: break;
    }
    return v;
}

// The flags are tested in a fixed order, which matters only for a variant with several flags set;
// with none set the result is empty.
std::span<const ExpTempDefaults> defaultsFor(const AdcVariant& variant)
{
    if (variant.isAds1247A3V)
        return kAds1247A3V;
    if (variant.isAds1247A5V)
        return kAds1247A5V;
    if (variant.isAds1220)
        return kAds1220;
    return {};
}

MeasurementDefaults::MeasurementDefaults(ui::WindowModel& window, params::ParameterModel& parameters,
                                         params::ServiceValues& values, QLocale locale,
                                         std::function<void(const QString&)> DebugMsg)
    : window_(window),
      parameters_(parameters),
      values_(values),
      format_(std::move(locale)),
      DebugMsg_(std::move(DebugMsg)),
      group_(*params::findCatalogueGroup(window, "tabPage_TempMeas", "Hardware depending Default Settings")),
      list_(window["comboBox_ExpertTempLoadDefault"])
{
    // Channels 1 and 2 fill fields_[0] and fields_[1]; each %1 name is numbered with the channel
    // and turned into its catalogue row.
    for (int ch = 1; ch <= 2; ++ch) {
        const auto e = [&](const char* p) { return rowOfElement(numberedName(p, ch)); };
        fields_[static_cast<std::size_t>(ch - 1)] = Fields{
            .pgaGain = e("comboBox_TempMeasCh%1PGAGain"),
            .pgaBypass = e("comboBox_PAR_TOBJ_PGA_BYPASS%1"),
            .currentSource = e("comboBox_TempMeasCh%1_ISource"),
            .rs = e("textBox_PAR_ZO_TOBJ_RV%1"),
            .objectOffset = e("textBox_PAR_TO%1_ADCADJ_A0"),
            .objectGain = e("textBox_PAR_TO%1_ADCADJ_A1"),
            .rp = e("textBox_PAR_TOBJ_RP%1"),
            .currentSource2Out = e("comboBox_PAR_TOBJ_IOUT2%1"),
            .measurementType = e("comboBox_PAR_TOBJ_MEAS_TYPE%1"),
            .sensorType = e("comboBox_PAR_TOBJ_SENS_TYPE%1"),
            .sinkRv = e("textBox_PAR_ZO_TSINK_RV%1"),
            .sinkVps = e("textBox_PAR_TSINK_VPS%1"),
            .sinkOffset = e("textBox_PAR_TS%1_ADCADJ_A0"),
            .sinkGain = e("textBox_PAR_TS%1_ADCADJ_A1"),
        };
    }
}

void MeasurementDefaults::ExpObjectRCurrent_Run()
{
    // Clearing first means a failed read leaves no flags from an earlier connection.
    variant_ = {};
    const std::optional<std::int32_t> hardwareVersion = values_.readValue(kValHardwareVersion, 1);
    const std::optional<std::int32_t> deviceType = values_.readValue(kValDeviceType, 1);
    // The variant is derived only when both reads succeed.
    if (hardwareVersion && deviceType) {
        variant_ = adcVariantOf(*deviceType, *hardwareVersion);
    } else if (DebugMsg_) {
        // A failed read has dropped the link: no variant is recognised, the lists stay empty.
        DebugMsg_(QStringLiteral("ExpObjectRCurrent_Run exception"));
    }
    // The drop-downs are refilled even after a failed read, so they follow the cleared variant.
    ExpObjectRCurrent_FillDropdown();
    ExpObjectIOUT2_FillDropdown();
}

void MeasurementDefaults::fill(int ch1, int ch2, std::span<const params::DropDownEntry> entries)
{
    QStringList items;
    // A blank first item puts entry k at item k + 1, which is why copyTo selects v + 1; with no
    // entries the list stays fully empty, without the blank item.
    if (!entries.empty()) {
        items << QString();
        for (const params::DropDownEntry& entry : entries)
            items << QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
    }
    // Both channels get the same list and are enabled.
    for (int seq : {ch1, ch2}) {
        // The row's input field names the window element to enable.
        const std::string_view input = params::rowBySeq(seq)->input;
        window_[QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()))].setEnabled(true);
        parameters_.setEntries(seq, items);
    }
}

void MeasurementDefaults::ExpObjectRCurrent_FillDropdown()
{
    fill(fields_[0].currentSource, fields_[1].currentSource, params::currentSourceEntries(chipOf(variant_)));
}

void MeasurementDefaults::ExpObjectIOUT2_FillDropdown()
{
    fill(fields_[0].currentSource2Out, fields_[1].currentSource2Out,
         params::currentSource2OutEntries(chipOf(variant_)));
}

void MeasurementDefaults::ExpTempLoadDefault_FillDropdown()
{
    group_.setEnabled(true);
    list_.clearItems();
    // The table is kept here, so the selection copied later indexes the list as shown, even if the
    // variant has been recomputed since.
    defaults_ = defaultsFor(variant_);
    QStringList names;
    for (const ExpTempDefaults& d : defaults_)
        names << QString::fromLatin1(d.name.data(), static_cast<qsizetype>(d.name.size()));
    list_.setItems(names);
}

void MeasurementDefaults::ExpTempLoadDefault_CopySettings()
{
    // A negative or past-the-end selection returns without staging anything.
    const int k = list_.selectedIndex();
    if (k < 0 || static_cast<std::size_t>(k) >= defaults_.size())
        return;
    const ExpTempDefaults& d = defaults_[static_cast<std::size_t>(k)];
    // The same default setting goes to CH1 first, then to CH2.
    copyTo(1, d);
    copyTo(2, d);
}

void MeasurementDefaults::copyTo(int ch, const ExpTempDefaults& d)
{
    const Fields& f = fields_[static_cast<std::size_t>(ch - 1)];
    // Drop-down values are staged as entry v + 1, for example PT100's gain 3 becomes entry 4; the
    // stageEntry result is discarded.
    const auto select = [this](int seq, std::int32_t v) { static_cast<void>(parameters_.stageEntry(seq, v + 1)); };
    const auto stage = [this](int seq, const QString& text) { parameters_.stage(seq, text); };
    select(f.pgaGain, d.pgaGain);
    select(f.pgaBypass, d.pgaBypass);
    select(f.currentSource, d.currentSource);
    // Both resistors are staged as whole numbers, and the object offset and gain are reset to 0
    // and 1.
    stage(f.rs, QString::number(d.rs));
    stage(f.objectOffset, QStringLiteral("0"));
    stage(f.objectGain, QStringLiteral("1"));
    stage(f.rp, QString::number(d.rp));
    select(f.currentSource2Out, d.currentSource2Out);
    select(f.measurementType, d.measurementType);
    select(f.sensorType, d.sensorType);
    // The sink fields take the same fixed defaults for every variant except Vps.
    stage(f.sinkRv, QStringLiteral("5600"));
    // 3.3 goes through the locale format, so the decimal separator follows the locale; "3" is used
    // only on 7370 from version 300 and on 7390.
    stage(f.sinkVps, variant_.isSinkVps3Vef ? QStringLiteral("3") : format_.general(3.3, params::Width::Double));
    stage(f.sinkOffset, QStringLiteral("0"));
    stage(f.sinkGain, QStringLiteral("1"));
}

}  // namespace kelvix::maintenance
