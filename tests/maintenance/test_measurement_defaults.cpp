// Measurement defaults: the converter variant from device type and hardware version, the
// current-source lists it offers, the defaults list and what "Load Settings" puts into the
// measurement fields of both channels.

#include "FakeServiceValues.h"
#include "app/MainWindowLayout.h"
#include "binding/CataloguePages.h"
#include "binding/WindowMirror.h"
#include "maintenance/MeasurementDefaults.h"

#include <gtest/gtest.h>

namespace kelvix::maintenance {
namespace {

using testing::FakeServiceValues;

// Rig for one device: it builds the main window, puts the device type and hardware version into
// the fake service values and creates the defaults with the chosen locale. Members are built in
// declaration order, so the window, parameters and trace exist before the defaults that refer to
// them. Because the defaults are declared last, they are also destroyed first.
struct DefaultsRig {
    explicit DefaultsRig(std::int32_t type, std::int32_t hardware, QLocale locale = QLocale(QLocale::English))
        : parameters(params::NumberFormat(locale))
    {
        // The layout is built before the mirror and the defaults are created, so both are
        // constructed on the full window.
        app::buildMainWindow(window);
        // These values are only read when connect() runs, so a test may change them between
        // connections to simulate a different device.
        device.setInt(100, 1, type);
        device.setInt(101, 1, hardware);
        mirror = std::make_unique<params::WindowMirror>(window, parameters);
        defaults = std::make_unique<MeasurementDefaults>(window, parameters, device, locale,
                                                         [this](const QString& t) { trace << t; });
    }
    // This stands in for a connection. The current-source and output lists are filled first, then
    // the defaults list. When only the hardware-version read fails, both lists stay empty (see
    // FailedReadLeavesTheListsEmptyAndTraces).
    void connect()
    {
        defaults->ExpObjectRCurrent_Run();
        defaults->ExpTempLoadDefault_FillDropdown();
    }
    void load(const QString& entry)
    {
        // The entry is selected by its text. An ASSERT inside a void helper returns from the
        // helper only, so a missing entry fails the test and skips the copy.
        ASSERT_TRUE(window["comboBox_ExpertTempLoadDefault"].selectText(entry)) << entry.toStdString();
        defaults->ExpTempLoadDefault_CopySettings();
    }
    // A combo box is compared by its selected text and any other element by its text, so every
    // expectation is a plain string.
    QString shown(const QString& name) const
    {
        const ui::Element& e = window[name];
        return e.kind() == ui::Kind::ComboBox ? e.selectedText() : e.text();
    }

    ui::WindowModel window;
    params::ParameterModel parameters;
    std::unique_ptr<params::WindowMirror> mirror;  // the window shows what the defaults stage
    FakeServiceValues device;
    // Every message that the defaults pass to the trace callback is appended here, for example
    // "ExpObjectRCurrent_Run exception".
    QStringList trace;
    std::unique_ptr<MeasurementDefaults> defaults;
};

// These are the expected current-source items of the two converter variants. Each list begins with
// an empty item, so the comparison also checks the empty item.
const QStringList kAds1247Sources{"", "OFF", "50uA", "100uA", "250uA", "500uA", "750uA", "1000uA", "1500uA"};
const QStringList kAds1220Sources{"", "OFF", "10uA", "50uA", "100uA", "250uA", "500uA", "1000uA", "1500uA"};
const QStringList kAds1247Outputs{"", "OFF", "AIN0 (UB)", "AIN1 (UA)", "AIN2 (IA)", "AIN3"};
const QStringList kAds1220Outputs{"", "OFF", "AIN0 (UB)", "AIN1 (UA)", "AIN2", "AIN3 (IA)", "REFP0 (IB)", "REFN0"};
// The A3V list has eight entries and the A5V list has six. The count of 8 checked after a
// reconnect in FailedReadLeavesTheListsEmptyAndTraces is this list for type 7310.
const QStringList kA3VDefaults{"PT100", "PT1000", "NTC18K", "NTC39K", "NTC56K", "NTC1M", "NTC", "VIN1"};
const QStringList kA5VDefaults{"PT100", "PT1000", "NTC56K", "NTC1M", "NTC", "VIN1"};
// The ADS1220 defaults are the same eight entries as A3V.
const QStringList kAds1220Defaults = kA3VDefaults;

struct VariantCase {
    std::int32_t type;
    std::int32_t hardware;
    QStringList sources;
    QStringList outputs;
    QStringList defaults;
    QString sinkVps;  // what "Load Settings" writes into "ADC Vps [V]"
};

TEST(MeasurementDefaults, DeviceTypeAndHardwareVersionChooseListsAndDefaults)
{
    // Type 7370 switches variant at hardware 300: hardware 299 still gets the ADS1247 lists with
    // the A5V defaults. The sink supply depends on more than the lists: 7320 writes "3.3" although
    // it shares the ADS1220 lists with 7390, which writes "3". The unknown type 1234 gets empty
    // lists.
    const VariantCase cases[] = {
        {7310, 150, kAds1247Sources, kAds1247Outputs, kA3VDefaults, "3.3"},
        {7330, 150, kAds1247Sources, kAds1247Outputs, kA3VDefaults, "3.3"},
        {7350, 150, kAds1247Sources, kAds1247Outputs, kA3VDefaults, "3.3"},
        {7380, 150, kAds1247Sources, kAds1247Outputs, kA3VDefaults, "3.3"},
        {7370, 299, kAds1247Sources, kAds1247Outputs, kA5VDefaults, "3.3"},
        {7370, 300, kAds1220Sources, kAds1220Outputs, kAds1220Defaults, "3"},
        {7320, 150, kAds1220Sources, kAds1220Outputs, kAds1220Defaults, "3.3"},
        {7390, 150, kAds1220Sources, kAds1220Outputs, kAds1220Defaults, "3"},
        {1234, 150, {}, {}, {}, ""},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " hw " << c.hardware);
        DefaultsRig rig(c.type, c.hardware);
        // Before the first connection the current-source box is disabled. Connecting must enable
        // it for every case, including the unknown type.
        EXPECT_FALSE(rig.window["comboBox_TempMeasCh1_ISource"].enabled());
        rig.connect();
        for (const char* name : {"comboBox_TempMeasCh1_ISource", "comboBox_TempMeasCh2_ISource"}) {
            EXPECT_EQ(rig.window[name].items(), c.sources) << name;
            EXPECT_TRUE(rig.window[name].enabled()) << name;
        }
        for (const char* name : {"comboBox_PAR_TOBJ_IOUT21", "comboBox_PAR_TOBJ_IOUT22"})
            EXPECT_EQ(rig.window[name].items(), c.outputs) << name;
        EXPECT_EQ(rig.window["comboBox_ExpertTempLoadDefault"].items(), c.defaults);
        // The defaults group is enabled even when the type is unknown and its list is empty.
        EXPECT_TRUE(params::findCatalogueGroup(rig.window, "tabPage_TempMeas", "Hardware depending Default Settings")
                        ->enabled());
        // With no entries "PT100" cannot be selected, so loading is skipped for the unknown type.
        if (c.defaults.isEmpty())
            continue;
        rig.load("PT100");
        // The sink supply is written into both channels.
        for (int ch = 1; ch <= 2; ++ch)
            EXPECT_EQ(rig.shown(QString("textBox_PAR_TSINK_VPS%1").arg(ch)), c.sinkVps);
    }
}

TEST(MeasurementDefaults, LoadSettingsFillsBothChannelsWithTheChosenRecord)
{
    struct Expect {
        std::int32_t type, hardware;
        const char* entry;
        const char *gain, *bypass, *source, *output, *rs, *rp, *measType, *sensor;
    };
    // Only NTC1M on 7370/299 sets a non-zero parallel resistance. VIN1 routes the output to "AIN2
    // (IA)" on the ADS1247 type 7310, but to "AIN3 (IA)" with the PGA bypass enabled on the
    // ADS1220 type 7320, matching where "(IA)" sits in each output list.
    const Expect cases[] = {
        {7310, 150, "NTC56K", "1", "Disabled", "50uA", "OFF", "56000", "0", "Resistance", "NTC"},
        {7310, 150, "NTC39K", "1 or 8", "Disabled", "50uA", "OFF", "39000", "0", "Resistance", "NTC"},
        {7310, 150, "PT100", "8", "Disabled", "1000uA", "OFF", "1500", "0", "Resistance", "Pt100"},
        {7310, 150, "VIN1", "1", "Disabled", "1500uA", "AIN2 (IA)", "10", "0", "Voltage", "Voltage"},
        {7370, 299, "PT1000", "2", "Disabled", "500uA", "OFF", "3600", "0", "Resistance", "Pt1000"},
        {7370, 299, "NTC1M", "1 or 8 or 32", "Disabled", "50uA", "OFF", "39000", "39000", "Resistance", "NTC"},
        {7320, 150, "VIN1", "1", "Enabled", "1500uA", "AIN3 (IA)", "10", "0", "Voltage", "Voltage"},
        {7320, 150, "NTC18K", "1 or 8 or 32", "Disabled", "50uA", "OFF", "18000", "0", "Resistance", "NTC"},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.entry);
        DefaultsRig rig(c.type, c.hardware);
        rig.connect();
        rig.load(c.entry);
        for (int ch = 1; ch <= 2; ++ch) {
            // The channel number fills %1; for example "comboBox_PAR_TOBJ_IOUT2%1" with ch = 2
            // becomes "comboBox_PAR_TOBJ_IOUT22".
            const auto name = [ch](const char* p) { return QString::fromLatin1(p).arg(ch); };
            EXPECT_EQ(rig.shown(name("comboBox_TempMeasCh%1PGAGain")), c.gain);
            EXPECT_EQ(rig.shown(name("comboBox_PAR_TOBJ_PGA_BYPASS%1")), c.bypass);
            EXPECT_EQ(rig.shown(name("comboBox_TempMeasCh%1_ISource")), c.source);
            EXPECT_EQ(rig.shown(name("comboBox_PAR_TOBJ_IOUT2%1")), c.output);
            EXPECT_EQ(rig.shown(name("textBox_PAR_ZO_TOBJ_RV%1")), c.rs);
            EXPECT_EQ(rig.shown(name("textBox_PAR_TOBJ_RP%1")), c.rp);
            EXPECT_EQ(rig.shown(name("comboBox_PAR_TOBJ_MEAS_TYPE%1")), c.measType);
            EXPECT_EQ(rig.shown(name("comboBox_PAR_TOBJ_SENS_TYPE%1")), c.sensor);
            // These fields get the same values for every record: ADC offset 0, gain 1 and sink
            // resistance 5600.
            EXPECT_EQ(rig.shown(name("textBox_PAR_TO%1_ADCADJ_A0")), "0");
            EXPECT_EQ(rig.shown(name("textBox_PAR_TO%1_ADCADJ_A1")), "1");
            EXPECT_EQ(rig.shown(name("textBox_PAR_ZO_TSINK_RV%1")), "5600");
            EXPECT_EQ(rig.shown(name("textBox_PAR_TS%1_ADCADJ_A0")), "0");
            EXPECT_EQ(rig.shown(name("textBox_PAR_TS%1_ADCADJ_A1")), "1");
        }
    }
}

TEST(MeasurementDefaults, SinkSupplyOfThreePointThreeFollowsTheUsersNumberFormat)
{
    DefaultsRig rig(7310, 150, QLocale(QLocale::German));
    rig.connect();
    rig.load("PT100");
    // The sink supply passes through the rig's number format, so in German locale 3.3 is shown
    // with a decimal comma.
    EXPECT_EQ(rig.shown("textBox_PAR_TSINK_VPS1"), "3,3");
}

TEST(MeasurementDefaults, WithoutSelectionOrVariantLoadSettingsChangesNothing)
{
    // 7310 fills the defaults list but nothing is selected; 1234 has no list at all. In both cases
    // copying must leave the user's values alone.
    for (std::int32_t type : {7310, 1234}) {
        DefaultsRig rig(type, 150);
        rig.connect();
        rig.window["textBox_PAR_ZO_TOBJ_RV1"].setText("777");
        rig.window["comboBox_TempMeasCh1PGAGain"].setSelectedIndex(5);
        rig.defaults->ExpTempLoadDefault_CopySettings();
        EXPECT_EQ(rig.shown("textBox_PAR_ZO_TOBJ_RV1"), "777") << type;
        EXPECT_EQ(rig.window["comboBox_TempMeasCh1PGAGain"].selectedIndex(), 5) << type;
    }
}

TEST(MeasurementDefaults, FailedReadLeavesTheListsEmptyAndTraces)
{
    DefaultsRig rig(7310, 150);
    // Only the hardware-version read fails. Even so, every list stays empty, the failure is traced
    // and the link is dropped at least once.
    rig.device.failingIds = {101};
    rig.connect();
    EXPECT_EQ(rig.window["comboBox_TempMeasCh1_ISource"].count(), 0);
    EXPECT_EQ(rig.window["comboBox_ExpertTempLoadDefault"].count(), 0);
    EXPECT_TRUE(rig.trace.contains("ExpObjectRCurrent_Run exception"));
    EXPECT_GE(rig.device.linkDrops, 1);

    // The next connection with working reads recognises the variant again.
    rig.device.failingIds.clear();
    // The failed state does not stick: a later connection with working reads fills the eight A3V
    // entries again.
    rig.connect();
    EXPECT_EQ(rig.window["comboBox_ExpertTempLoadDefault"].count(), 8);
}

TEST(MeasurementDefaults, ListsAreRebuiltAtEveryConnection)
{
    DefaultsRig rig(7310, 150);
    rig.connect();
    // Changing the type from 7310 to 7320 between connections switches the lists to the ADS1220
    // items.
    rig.device.setInt(100, 1, 7320);
    rig.connect();
    EXPECT_EQ(rig.window["comboBox_TempMeasCh2_ISource"].items(), kAds1220Sources);
    // An unknown type empties both lists instead of leaving the previous items in place.
    rig.device.setInt(100, 1, 1);
    rig.connect();
    EXPECT_EQ(rig.window["comboBox_TempMeasCh2_ISource"].count(), 0);
    EXPECT_EQ(rig.window["comboBox_ExpertTempLoadDefault"].count(), 0);
}

}  // namespace
}  // namespace kelvix::maintenance
