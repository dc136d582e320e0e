// The parameter catalogue as data: walk order, kinds and counts, element names and their lookup,
// drop-down entries, initial texts, logger columns, and the companion data beside the rows.

#include "params/CatalogueRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kelvix::params {
namespace {

// Both ends are inclusive, matching the First and Last seq constants.
bool inRange(int seq, int first, int last)
{
    return seq >= first && seq <= last;
}

// ---- walk order and counts -------------------------------------------------------------------

TEST(CatalogueWalk, HoldsSeq1To378EachOnceInOrder)
{
    // catalogue() is in walk order, so index i holds seq i + 1 and each seq from 1 to 378 appears
    // once.
    auto rows = catalogue();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kCatalogueSize));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].seq, static_cast<int>(i) + 1) << "index " << i;

    // The area tables together hold every row exactly once (a duplicate would hide behind the sort).
    std::size_t areaTotal =
        detail::monitorAreaRows().size() + detail::temperatureAreaRows().size() + detail::optionsAreaRows().size();
    EXPECT_EQ(areaTotal, rows.size());

    // rowBySeq returns null outside 1..kCatalogueSize, including 0 and negative seqs. The listed
    // seqs sample the range from its first row to its last.
    EXPECT_EQ(rowBySeq(0), nullptr);
    EXPECT_EQ(rowBySeq(kCatalogueSize + 1), nullptr);
    EXPECT_EQ(rowBySeq(-5), nullptr);
    for (int seq : {1, 182, 207, 350, 366, 367, 378}) {
        ASSERT_NE(rowBySeq(seq), nullptr);
        EXPECT_EQ(rowBySeq(seq)->seq, seq);
    }
}

TEST(CatalogueWalk, KindCountsMatchTheBulkAndLimitRequests)
{
    // Each kind is counted, along with the display-only rows, which must all be numeric because
    // only numeric rows may lack an input.
    int displayOnlyNumeric = 0, numeric = 0, dropDown = 0, text = 0;
    for (const CatalogueRow& r : catalogue()) {
        switch (r.kind) {
        case FieldKind::Numeric: ++numeric; break;
        case FieldKind::DropDown: ++dropDown; break;
        case FieldKind::Text: ++text; break;
        }
        if (r.displayOnly()) {
            EXPECT_TRUE(r.isNumeric()) << "only numeric rows may lack an input, seq " << r.seq;
            ++displayOnlyNumeric;
        }
    }
    EXPECT_EQ(displayOnlyNumeric, kDisplayOnlyNumericCount);  // 106: three "?PX" of 50, 50 and 6
    EXPECT_EQ(numeric + dropDown, kNumericAndDropDownCount);  // 366: eight "?PX" for a full read
    EXPECT_EQ(numeric, kNumericCount);                        // 278: one "?PL" each
    EXPECT_EQ(text, kDisplayTextCount);
    // The literal checks pin the constants themselves, so a changed constant cannot drift together
    // with the count. The sums: 366 = 7 × 50 + 16 gives eight bulk reads, 106 = 50 + 50 + 6 gives
    // three monitor reads, and 366 + 12 = 378 rows.
    EXPECT_EQ(displayOnlyNumeric, 106);
    EXPECT_EQ(numeric + dropDown, 366);
    EXPECT_EQ(numeric, 278);
    EXPECT_EQ(text, 12);
}

TEST(CatalogueWalk, StretchesAreExactlyTheirBlocks)
{
    // Each block range must coincide with its tab: the calibration seqs with tabPage_TempMeas, the
    // factory seqs with tabPage_ZO, and the display-text seqs with the text rows. A row cannot be
    // in the range without the tab, or on the tab outside the range.
    for (const CatalogueRow& r : catalogue()) {
        const bool calibration = inRange(r.seq, kCalibrationFirstSeq, kCalibrationLastSeq);
        const bool factory = inRange(r.seq, kFactoryFirstSeq, kFactoryLastSeq);
        const bool displayText = inRange(r.seq, kDisplayTextFirstSeq, kDisplayTextLastSeq);
        EXPECT_EQ(calibration, r.tab == "tabPage_TempMeas") << r.seq;
        EXPECT_EQ(factory, r.tab == "tabPage_ZO") << r.seq;
        EXPECT_EQ(displayText, r.isText()) << r.seq;
        if (displayText) {
            // All 12 texts sit on tabPage_Display, which holds 17 rows in all.
            EXPECT_EQ(r.tab, "tabPage_Display");
        }
    }
    // The address row follows the factory block, and the sizes of the two gated blocks, 26 and 16,
    // are pinned too.
    const CatalogueRow* address = rowBySeq(kDeviceAddressSeq);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->valueLabel, "label_PAR_RS485_1_ADDRESS");
    EXPECT_EQ(address->tab, "tabPage_Settings");
    EXPECT_EQ(kCalibrationLastSeq - kCalibrationFirstSeq + 1, 26);
    EXPECT_EQ(kFactoryLastSeq - kFactoryFirstSeq + 1, 16);
}

TEST(CatalogueWalk, EveryTabHoldsTheAnnouncedNumberOfRows)
{
    // The announced counts add up to 378, so every row belongs to one of these fifteen tabs.
    const std::map<std::string_view, int> announced = {
        {"tabPage_Monitor", 54},
        {"tabPage_Settings", 24},
        {"tabPage_Temp_PID", 30},
        {"tabPage_TemperatureObject", 28},
        {"tabPage_TemperatureSink", 24},
        {"tabPage_TempMeas", 26},
        {"tabPage_TempConversion", 32},
        {"tabPage_AdsSelfCheck", 12},
        {"tabPage_Display", 17},
        {"tabPage_GPIOGeneral", 33},
        {"tabPage_GPIODetail", 18},
        {"tabPage_FAN", 31},
        {"tabPage_Misc", 11},
        {"tabPage_ZO", 16},
        {"tabPage_Debug", 22},
    };
    std::map<std::string_view, int> counted;
    for (const CatalogueRow& r : catalogue())
        ++counted[r.tab];
    EXPECT_EQ(counted, announced);

    // Monitor (54 rows) and Debug (22 rows) are entirely display-only, which accounts for 76 of
    // the 106 display-only rows.
    for (const CatalogueRow& r : catalogue()) {
        if (r.tab == "tabPage_Monitor" || r.tab == "tabPage_Debug") {
            EXPECT_TRUE(r.displayOnly()) << "monitor and debug rows are all display-only, seq " << r.seq;
        }
    }
}

// ---- element names and lookup ----------------------------------------------------------------

TEST(CatalogueNames, AreUniqueAndNamedForTheirWidgets)
{
    // One set holds every value label and input name, so a name reused between a label and an
    // input is caught as well.
    std::set<std::string_view> seen;
    for (const CatalogueRow& r : catalogue()) {
        EXPECT_TRUE(seen.insert(r.valueLabel).second) << "duplicate " << r.valueLabel;
        EXPECT_TRUE(r.valueLabel.starts_with("label")) << r.valueLabel;
        if (r.displayOnly())
            continue;
        EXPECT_TRUE(seen.insert(r.input).second) << "duplicate " << r.input;
        // Inputs are named comboBox_ or textBox_ by kind. For example, label_PAR_TEC1_MODE and
        // comboBox_PAR_TEC1_MODE both end in "_PAR_TEC1_MODE".
        const std::string_view prefix = r.isDropDown() ? "comboBox_" : "textBox_";
        EXPECT_TRUE(r.input.starts_with(prefix)) << r.input;
        // Value label and input carry the same parameter part after their widget prefix.
        EXPECT_EQ(r.valueLabel.substr(r.valueLabel.find('_')), r.input.substr(r.input.find('_'))) << r.seq;
    }
    // 378 labels plus 272 inputs, one per configurable row (378 - 106), give 650 distinct names.
    EXPECT_EQ(seen.size(), 378u + 272u);
}

TEST(CatalogueNames, LookupFindsEveryElementAndNothingElse)
{
    for (const CatalogueRow& r : catalogue()) {
        // Lookup returns the address of the row itself for either of its names, so the pointer
        // comparison also shows there is only one row per name.
        EXPECT_EQ(findRowByElement(r.valueLabel), &r) << r.valueLabel;
        if (!r.displayOnly()) {
            EXPECT_EQ(findRowByElement(r.input), &r) << r.input;
        }
    }
    // Display-only rows have an empty input name: an empty name must not find them.
    EXPECT_EQ(findRowByElement(""), nullptr);
    // Each miss shows that lookup matches the whole name exactly, with case, and knows only row
    // elements.
    const std::string_view misses[] = {
        "label_PAR_TEC1_MOD",       // prefix of a name
        "label_PAR_TEC1_MODEX",     // extension of a name
        "LABEL_PAR_TEC1_MODE",      // names are case-sensitive
        "label_ObjectSensorType1",  // an element beside the rows, not a row
        "tabPage_Monitor",         "zzz",
    };
    for (std::string_view name : misses)
        EXPECT_EQ(findRowByElement(name), nullptr) << name;

    // The monitor's and the factory tab's copies of the same parameters are different rows.
    const CatalogueRow* monitorSerial = findRowByElement("labelM_PAR_VER_HW_SERNR");
    const CatalogueRow* factorySerial = findRowByElement("textBox_PAR_VER_HW_SERNR");
    ASSERT_NE(monitorSerial, nullptr);
    ASSERT_NE(factorySerial, nullptr);
    EXPECT_EQ(monitorSerial->seq, 40);
    EXPECT_EQ(factorySerial->seq, 350);
    // The two serial rows, seq 40 and seq 350, share an identifier but remain separate rows.
    EXPECT_EQ(monitorSerial->identifier, factorySerial->identifier);
}

// ---- identifiers, scaling, initial texts --------------------------------------------------------

TEST(CatalogueValues, DisplayTextsUse16BitIdentifiersAndOthers32Bit)
{
    // Display texts use identifiers 6024 to 6026 with instances 1 to 4. Every other row's
    // identifier is above 0xFFFF, and all instances lie in 1..8.
    for (const CatalogueRow& r : catalogue()) {
        if (r.isText()) {
            EXPECT_LE(r.identifier, 0xFFFFu) << r.seq;
            EXPECT_TRUE(r.identifier == 6024 || r.identifier == 6025 || r.identifier == 6026) << r.seq;
            EXPECT_GE(r.instance, 1);
            EXPECT_LE(r.instance, 4);
            EXPECT_TRUE(r.input.starts_with("textBox_"));
        } else {
            // 32-bit identifiers carry their group in the upper half.
            EXPECT_GT(r.identifier, 0xFFFFu) << r.seq;
        }
        EXPECT_GE(r.instance, 1) << r.seq;
        EXPECT_LE(r.instance, 8) << r.seq;
    }
    // Each display line has its three texts: default, alternative, startup.
    for (int line = 1; line <= 4; ++line) {
        const int first = kDisplayTextFirstSeq + 3 * (line - 1);
        for (int k = 0; k < 3; ++k) {
            const CatalogueRow* r = rowBySeq(first + k);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->identifier, 6024u + static_cast<unsigned>(k));
            EXPECT_EQ(r->instance, line);
        }
    }
}

TEST(CatalogueValues, ScalingOfNumericRows)
{
    for (const CatalogueRow& r : catalogue()) {
        // Numeric rows need a non-zero factor and decimals from -1 to 4. Drop-down and text rows
        // carry factor 0.
        if (r.isNumeric()) {
            EXPECT_NE(r.factor, 0.0) << r.seq;
            EXPECT_GE(r.decimals, -1) << r.seq;
            EXPECT_LE(r.decimals, 4) << r.seq;
        } else {
            EXPECT_EQ(r.factor, 0.0) << r.seq;
        }
    }
    struct Case {
        std::string_view element;
        double factor;
        int decimals;
    };
    const Case cases[] = {
        {"label_uc_Version", 0.01, 2},  // 501 shows 5.01
        {"label_PAR_MIN_FW_VERSION", 0.01, 2},
        {"textBox_PAR_CONECT_WATCH_DOG", 0.1, -1},  // 25 shows 2.5
        {"label_TimeBase_TempCtrl1", -1, 3},        // reciprocal: 0.1 shows 10.000
        {"label_TimeBase_TempCtrl2", -1, 3},
        {"label_PAR_ADS_SELFT_IRS1", 1000000, 2},  // amperes shown as microamperes
        {"label_PAR_ADS_SELFT_IRS2", 1000000, 2},
        {"label_PAR_OBJ1_TEMPERATURE", 1, 3},
        {"label_PAR_SYM_CORR2", 1, 4},
        {"textBox_PAR_TEC1_Set_I", 1, -1},
        {"textBox_PAR_UART_BAUDRATE1", 1, 0},
    };
    for (const Case& c : cases) {
        // ASSERT stops a case whose element no longer exists before its fields are read.
        const CatalogueRow* r = findRowByElement(c.element);
        ASSERT_NE(r, nullptr) << c.element;
        EXPECT_EQ(r->factor, c.factor) << c.element;
        EXPECT_EQ(r->decimals, c.decimals) << c.element;
    }
    // Only the two time-base rows show a reciprocal.
    int reciprocal = 0;
    // A negative factor marks a reciprocal display, and the count limits it to the two time-base
    // rows.
    for (const CatalogueRow& r : catalogue())
        reciprocal += r.factor < 0;
    EXPECT_EQ(reciprocal, 2);
}

TEST(CatalogueValues, InitialTextsNaForDisplayOnlyExceptTheTriggerFields)
{
    // The two self-check triggers, "Read Input States" and "Reset Filter" are display-only but
    // start with "?" like every configurable field.
    const std::set<int> questionMarkDisplayOnly = {241, 247, 307, 359};
    // Display-only rows start at "NA" except for the four listed seqs, so 106 - 4 = 102 rows show
    // "NA". Every configurable row starts at "?".
    int na = 0;
    for (const CatalogueRow& r : catalogue()) {
        const bool expectNa = r.displayOnly() && !questionMarkDisplayOnly.count(r.seq);
        EXPECT_EQ(r.initialText, expectNa ? "NA" : "?") << r.seq;
        na += expectNa;
    }
    EXPECT_EQ(na, 102);
    for (int seq : questionMarkDisplayOnly)
        EXPECT_TRUE(rowBySeq(seq)->displayOnly()) << seq;
}

TEST(CatalogueValues, LoggerColumnsInWalkOrderMatchTheLoggerTable)
{
    // The monitor logger's columns after "Time", in order.
    const std::vector<std::string> expected = {
        "CH 1 Object Temperature",
        "CH 1 Sink Temperature",
        "CH 1 Target Object Temperature",
        "CH 1 (Ramp) Nominal Temperature",
        "CH 1 Thermal Power Model Current",
        "CH 1 Actual Output Current",
        "CH 1 Actual Output Voltage",
        "_label_PAR_PID_LIM_N1",
        "_label_PAR_PID_LIM_P1",
        "CH 1 PID Control Variable",
        "_label_MoniTempObj1_ADC",
        "_label_PAR_TOBJ_U1",
        "_label_PAR_TOBJ_R1",
        "_label_PAR_NTC_SINK_CH1_ADC",
        "_label_PAR_TSINK_R1",
        "_label_PAR_SINK_MEAS_T1",
        "_label_PAR_OBJECT_MEAS_T1",
        "CH 2 Object Temperature",
        "CH 2 Sink Temperature",
        "CH 2 Target Object Temperature",
        "CH 2 (Ramp) Nominal Temperature",
        "CH 2 Thermal Power Model Current",
        "CH 2 Actual Output Current",
        "CH 2 Actual Output Voltage",
        "_label_PAR_PID_LIM_N2",
        "_label_PAR_PID_LIM_P2",
        "CH 2 PID Control Variable",
        "_label_MoniTempObj2_ADC",
        "_label_PAR_TOBJ_U2",
        "_label_PAR_TOBJ_R2",
        "_label_PAR_NTC_SINK_CH2_ADC",
        "_label_PAR_TSINK_R2",
        "_label_PAR_SINK_MEAS_T2",
        "_label_PAR_OBJECT_MEAS_T2",
        "_label_Mon_PAR_DEVICE_TYPE",
        "_label_uc_Version",
        "_label_PAR_MIN_FW_VERSION_Moni",
        "_label_uc_BuildNumber",
        "_labelM_PAR_VER_HW_VERSION",
        "_labelM_PAR_VER_HW_SERNR",
        "Driver Input Voltage",
        "_label_M10V",
        "_label_M33V",
        "Device Temperature",
        "_label_PAR_OUT_CURRENT_SUM",
        "_label_PAR_DEV_TEMPM_ILIMIT",
        "_label_PAR_DEV_TEMPM_TLIMIT",
        "Error Number",
        "Error Instance",
        "Error Parameter",
        "_label_PAR_DEBUG_U1A",
        "_label_PAR_DEBUG_I1A",
        "_label_PAR_DEBUG_U1B",
        "_label_PAR_DEBUG_I1B",
        "_label_PAR_DEBUG_REL_PWM_LEV1",
        "_label_PAR_SYM_CORR1",
        "_label_PAR_DEBUG_ABS_PWM_LA1",
        "_label_PAR_DEBUG_ABS_PWM_LB1",
        "_label_PAR_DEBUG_U2A",
        "_label_PAR_DEBUG_I2A",
        "_label_PAR_DEBUG_U2B",
        "_label_PAR_DEBUG_I2B",
        "_label_PAR_DEBUG_REL_PWM_LEV2",
        "_label_PAR_SYM_CORR2",
        "_label_PAR_DEBUG_ABS_PWM_LA2",
        "_label_PAR_DEBUG_ABS_PWM_LB2",
        "_label_PAR_SYSTICK_MAX_CYCLE",
        "_label_PAR_SYSTICK_AVG_CYCLE",
        "_label_PAR_FAN_REL_COOL_POWER1",
        "_label_PAR_FAN_REL_COOL_POWER2",
        "CH1 Fan Speed",
        "CH2 Fan Speed",
        "_label_TimeBase_TempCtrl1",
        "_label_TimeBase_TempCtrl2",
        "_label_PAR_NTC_SINK_CH3_ADC",
        "_label_PAR_NTC_SINK_CH4_ADC",
        "_label_PAR_TOBJ_MIN_U1",
        "_label_PAR_TOBJ_MAX_U1",
        "_label_PAR_TOBJ_MIN_R1",
        "_label_PAR_TOBJ_MAX_R1",
        "_label_PAR_TOBJ_MIN_T1",
        "_label_PAR_TOBJ_MAX_T1",
        "_label_PAR_TOBJ_MIN_U2",
        "_label_PAR_TOBJ_MAX_U2",
        "_label_PAR_TOBJ_MIN_R2",
        "_label_PAR_TOBJ_MAX_R2",
        "_label_PAR_TOBJ_MIN_T2",
        "_label_PAR_TOBJ_MAX_T2",
        "_label_PAR_TSINK_MIN_R1",
        "_label_PAR_TSINK_MIN_R2",
        "_label_PAR_TSINK_MAX_R1",
        "_label_PAR_TSINK_MAX_R2",
        "_label_PAR_TSINK_MIN_T1",
        "_label_PAR_TSINK_MIN_T2",
        "_label_PAR_TSINK_MAX_T1",
        "_label_PAR_TSINK_MAX_T2",
        "_label_PAR_ADS_SELFT_TRIGGER1",
        "_label_PAR_ADS_SELFT_AVDD1",
        "_label_PAR_ADS_SELFT_IRS1",
        "_label_PAR_ADS_SELFT_VREF1",
        "_label_PAR_ADS_SELFT_TRIGGER2",
        "_label_PAR_ADS_SELFT_AVDD2",
        "_label_PAR_ADS_SELFT_IRS2",
        "_label_PAR_ADS_SELFT_VREF2",
        "_label_PAR_PBC_RES_InputState",
        "_label_PAR_SINK_FILTER_RESET",
    };
    // Columns are taken from the display-only rows in walk order through loggerColumnName.
    // Configurable rows must not name a column of their own.
    std::vector<std::string> columns;
    for (const CatalogueRow& r : catalogue()) {
        if (r.displayOnly()) {
            columns.push_back(loggerColumnName(r));
        } else {
            EXPECT_TRUE(r.loggerColumn.empty()) << "only display-only rows have a logger column, seq " << r.seq;
        }
    }
    EXPECT_EQ(columns, expected);
}

// ---- drop-downs --------------------------------------------------------------------------------

TEST(CatalogueDropDowns, EntriesFollowTheOffsetRule)
{
    // Seqs 184, 185, 193 and 194 get their entries at run time and hold none in the catalogue.
    const std::set<int> runtime = {184, 185, 193, 194};
    for (const CatalogueRow& r : catalogue()) {
        if (!r.isDropDown()) {
            // Rows that are not drop-downs have neither static nor runtime entries.
            EXPECT_TRUE(r.entries.empty()) << r.seq;
            EXPECT_FALSE(r.hasRuntimeEntries()) << r.seq;
            continue;
        }
        EXPECT_EQ(r.hasRuntimeEntries(), runtime.count(r.seq) == 1) << r.seq;
        if (r.hasRuntimeEntries()) {
            EXPECT_TRUE(r.entries.empty()) << r.seq;
            continue;
        }
        // Every other drop-down must carry static entries.
        ASSERT_FALSE(r.entries.empty()) << "drop-down without entries, seq " << r.seq;
        // Only seqs 281 to 288 use offset 1.
        EXPECT_EQ(r.dropDownOffset, inRange(r.seq, 281, 288) ? 1 : 0) << r.seq;
        for (std::size_t i = 0; i < r.entries.size(); ++i) {
            // Entry i sits at combo index i + 1. deviceValueOfIndex and indexOfDeviceValue must
            // map that index and the entry's device value onto each other in both directions.
            const int index = static_cast<int>(i) + 1;  // entry 0 is the empty entry
            EXPECT_EQ(r.entries[i].deviceValue, r.deviceValueOfIndex(index)) << r.seq << " entry " << index;
            EXPECT_EQ(r.indexOfDeviceValue(r.entries[i].deviceValue), index);
            EXPECT_FALSE(r.entries[i].text.empty()) << r.seq;
        }
    }
}

TEST(CatalogueDropDowns, DeviceValuesMapToTheRightEntries)
{
    struct Case {
        std::string_view element;
        std::int32_t deviceValue;
        std::string_view shown;  // "" = the empty entry 0, "ERROR!" = no such entry
    };
    const Case cases[] = {
        {"label_PAR_GPIO_CHANNEL1", 0, ""},
        {"label_PAR_GPIO_CHANNEL1", 1, "Channel 1"},
        {"label_PAR_GPIO_CHANNEL1", 2, "Channel 2"},
        {"label_PAR_GPIO_CHANNEL1", 3, "ERROR!"},
        {"label_PAR_TEC1_MODE", 2, "Temperature Controller"},
        {"label_PAR_TEC1_MODE", 3, "ERROR!"},
        {"label_PAR_TOBJ_SENS_TYPE1", 3, "Voltage"},
        {"label_PAR_TOBJ_SENS_TYPE1", 4, "ERROR!"},
        {"label_PAR_TOBJ_SENS_TYPE2", -1, ""},  // index 0: the empty entry
        {"label_PAR_TOBJ_SENS_TYPE2", -2, "ERROR!"},
        {"label_PAR_PBC_GPIO_FUNC3", 5, "Fan PWM"},
        {"label_PAR_PBC_GPIO_FUNC1", 5, "----"},
        {"label_TempMeasCh1PGAGain", 9, "1 or 8 or 32"},
    };
    for (const Case& c : cases) {
        const CatalogueRow* r = findRowByElement(c.element);
        ASSERT_NE(r, nullptr) << c.element;
        // An index outside 0..entries.size() shows "ERROR!", index 0 is the empty entry, and index
        // n is entry n - 1. For example, label_PAR_TEC1_MODE value 3 lands outside, while
        // label_PAR_TOBJ_SENS_TYPE2 value -1 lands on index 0.
        const std::int64_t index = r->indexOfDeviceValue(c.deviceValue);
        std::string_view shown;
        if (index < 0 || index > static_cast<std::int64_t>(r->entries.size()))
            shown = "ERROR!";
        else if (index == 0)
            shown = "";
        else
            shown = r->entries[static_cast<std::size_t>(index - 1)].text;
        EXPECT_EQ(shown, c.shown) << c.element << " value " << c.deviceValue;
    }
    // Selecting "Channel 2" (index 2) writes 2.
    EXPECT_EQ(findRowByElement("comboBox_PAR_GPIO_CHANNEL5")->deviceValueOfIndex(2), 2);
}

TEST(CatalogueDropDowns, GpioFunctionListDiffersOnlyAtValue5OfGpio3And4)
{
    // Each pin's list has 22 entries whose device value equals their position. Only value 5
    // differs: "Fan PWM" on pins 3 and 4, "----" on the others.
    for (int pin = 1; pin <= 8; ++pin) {
        auto list = gpioFunctionEntries(pin);
        ASSERT_EQ(list.size(), 22u) << pin;
        for (std::size_t v = 0; v < list.size(); ++v) {
            EXPECT_EQ(list[v].deviceValue, static_cast<int>(v));
            if (v == 5) {
                EXPECT_EQ(list[v].text, (pin == 3 || pin == 4) ? "Fan PWM" : "----") << pin;
            } else {
                EXPECT_EQ(list[v].text, gpioFunctionEntries(1)[v].text);
            }
        }
        // The row of this pin uses the pin's list.
        const CatalogueRow* row = rowBySeq(256 + pin);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->instance, pin);
        EXPECT_EQ(row->group, "GPIO Configuration (GPIO1 ... GPIO8)");
        EXPECT_EQ(row->entries.data(), list.data()) << pin;
    }
    EXPECT_EQ(gpioFunctionEntries(1)[0].text, "No Function");
    EXPECT_EQ(gpioFunctionEntries(1)[21].text, "Encoder B");
    // Pins outside 1..8 get an empty list.
    EXPECT_TRUE(gpioFunctionEntries(0).empty());
    EXPECT_TRUE(gpioFunctionEntries(9).empty());
}

TEST(CatalogueDropDowns, CurrentSourceListsMatchTheHardwareDefaults)
{
    // With an unknown chip, both current-source lists are empty.
    EXPECT_TRUE(currentSourceEntries(MeasurementChip::Unknown).empty());
    EXPECT_TRUE(currentSource2OutEntries(MeasurementChip::Unknown).empty());

    // Item numbers used by the hardware-dependent defaults, with the entry they select.
    struct Case {
        bool out2;
        MeasurementChip chip;
        int value;
        std::string_view text;
    };
    const Case cases[] = {
        {false, MeasurementChip::Ads1247, 0, "OFF"},      {false, MeasurementChip::Ads1247, 1, "50uA"},
        {false, MeasurementChip::Ads1247, 6, "1000uA"},   {false, MeasurementChip::Ads1247, 7, "1500uA"},
        {false, MeasurementChip::Ads1247, 4, "500uA"},    {false, MeasurementChip::Ads1220, 1, "10uA"},
        {false, MeasurementChip::Ads1220, 2, "50uA"},     {false, MeasurementChip::Ads1220, 5, "500uA"},
        {false, MeasurementChip::Ads1220, 7, "1500uA"},   {true, MeasurementChip::Ads1247, 3, "AIN2 (IA)"},
        {true, MeasurementChip::Ads1220, 4, "AIN3 (IA)"}, {true, MeasurementChip::Ads1220, 0, "OFF"},
    };
    for (const Case& c : cases) {
        // Each case's value indexes straight into the list, so the entry's position and its device
        // value must both equal that value.
        auto list = c.out2 ? currentSource2OutEntries(c.chip) : currentSourceEntries(c.chip);
        ASSERT_LT(static_cast<std::size_t>(c.value), list.size());
        EXPECT_EQ(list[static_cast<std::size_t>(c.value)].text, c.text);
        EXPECT_EQ(list[static_cast<std::size_t>(c.value)].deviceValue, c.value);
    }
    // Both chips have eight current-source entries, but their second-output lists differ: 5
    // entries against 7.
    EXPECT_EQ(currentSourceEntries(MeasurementChip::Ads1247).size(), 8u);
    EXPECT_EQ(currentSourceEntries(MeasurementChip::Ads1220).size(), 8u);
    EXPECT_EQ(currentSource2OutEntries(MeasurementChip::Ads1247).size(), 5u);
    EXPECT_EQ(currentSource2OutEntries(MeasurementChip::Ads1220).size(), 7u);

    // Both channels' rows get the chip's list; a fixed row keeps its own whatever the chip.
    for (int seq : {184, 193})
        EXPECT_EQ(entriesFor(*rowBySeq(seq), MeasurementChip::Ads1220).data(),
                  currentSourceEntries(MeasurementChip::Ads1220).data());
    for (int seq : {185, 194})
        EXPECT_EQ(entriesFor(*rowBySeq(seq), MeasurementChip::Ads1247).data(),
                  currentSource2OutEntries(MeasurementChip::Ads1247).data());
    EXPECT_TRUE(entriesFor(*rowBySeq(184), MeasurementChip::Unknown).empty());
    const CatalogueRow* fixed = rowBySeq(182);
    EXPECT_EQ(entriesFor(*fixed, MeasurementChip::Ads1220).data(), fixed->entries.data());
}

// ---- layout data -------------------------------------------------------------------------------

// Group captions per tab as the window lays them out ("CHn" stands for both channels).
const std::map<std::string_view, std::vector<std::string>>& layoutGroups()
{
    // The table is built once, on the first call. Each "CHn" caption expands to a CH1 and a CH2
    // caption; for example, "CHn Pump Control" becomes "CH1 Pump Control" and "CH2 Pump Control".
    static const std::map<std::string_view, std::vector<std::string>> groups = [] {
        const std::map<std::string_view, std::vector<std::string>> raw = {
            {"tabPage_Monitor",
             {"CHn Temperature Measurement", "CHn Temperature Control", "CHn Output Stage Monitoring",
              "CHn Fan Controller", "CHn Temperature Controller PID Status", "Firmware and Hardware Versions",
              "Power Supplies and Temperature", "Device Temperature Mode (Standard or Extended)",
              "Output Stage Monitoring", "Error Status"}},
            {"tabPage_Settings",
             {"CHn Output Stage Control Input Selection", "CHn Output Stage Enable",
              "CHn Output Stage 'Static Current/Voltage' Control Values", "CHn Output Stage Limits",
              "General Operating Mode*", "Device Address", "UART Interface 1", "UART Interface 2", "UART Interface 3",
              "Communication Watchdog"}},
            {"tabPage_Temp_PID",
             {"CHn Nominal Temperature", "CHn Temperature Controller PID Values",
              "CHn Modelization for Thermal Power Control", "CHn Peltier Characteristics",
              "CHn Resistor Characteristics", "CHn Peltier, Heat Only - Cool Only Boundaries"}},
            {"tabPage_TemperatureObject",
             {"CHn Object Measurement Settings", "CHn Actual Object Temperature Error Limits",
              "CHn Object Temperature Stability Indicator Settings", "CHn Object Temperature Measurement Limits"}},
            {"tabPage_TemperatureSink",
             {"CHn Sink Measurement Settings", "CHn Actual Sink Temperature Error Limits",
              "CHn Sink Temperature General", "CHn Sink Temperature Measurement Limits"}},
            {"tabPage_TempMeas", {"CHn Object Measurement Settings", "CHn Sink Measurement Settings"}},
            {"tabPage_TempConversion",
             {"CHn Object Conversion Mode", "CHn Object NTC Sensor Characteristics",
              "CHn Object Voltage to Temperature Conversion", "CHn Sink NTC Sensor Characteristics"}},
            {"tabPage_AdsSelfCheck",
             {"CHn Object Measurement ADS Self Check Settings", "CHn Object Measurement ADS Self Check Results"}},
            {"tabPage_Display", {"Display Configuration"}},
            {"tabPage_GPIOGeneral", {"GPIO Configuration (GPIO1 ... GPIO8)"}},
            {"tabPage_GPIODetail",
             {"CHn Change Target Temperature Buttons", "CHn Pump Control",
              "CHn Alternative Target Temperature over GPIOx Pin"}},
            {"tabPage_FAN",
             {"CHn Fan Control Enable", "CHn Fan Temperature Controller", "CHn Fan Speed Controller",
              "Fan General Settings"}},
            {"tabPage_Misc",
             {"CHn Actual Object Temperature", "CHn Output Stage Controller Limit (Error 108)",
              "Parameter System Save to Flash Configuration", "Error State Auto Reset Delay",
              "Device Temperature Mode (Output Stage)"}},
            {"tabPage_ZO",
             {"Limitations", "Output Stage", "Bootloader", "System Settings", "Sink Temperature Measurement",
              "Hardware Tests", "Rack Settings"}},
            {"tabPage_Debug", {"CHn Debug Values", "System Debug Values", "Time Base", "CH3 and CH4 Sink Measurement"}},
        };
        std::map<std::string_view, std::vector<std::string>> out;
        for (const auto& [tab, list] : raw)
            for (const std::string& g : list) {
                if (g.starts_with("CHn")) {
                    // substr(3) keeps everything after "CHn", including the leading space.
                    out[tab].push_back("CH1" + g.substr(3));
                    out[tab].push_back("CH2" + g.substr(3));
                } else {
                    out[tab].push_back(g);
                }
            }
        return out;
    }();
    return groups;
}

TEST(CatalogueLayout, EveryRowSitsInAGroupOfItsTab)
{
    // Every row's group must appear in its tab's expanded list. Its tab must be a known page and
    // not one of the parent pages tabPage_Advanced or tabPage_GPIO.
    const auto& groups = layoutGroups();
    for (const CatalogueRow& r : catalogue()) {
        auto it = groups.find(r.tab);
        ASSERT_NE(it, groups.end()) << r.tab;
        EXPECT_NE(std::find(it->second.begin(), it->second.end(), r.group), it->second.end())
            << "seq " << r.seq << " group " << r.group << " on " << r.tab;
        const TabPageInfo* page = findTabPage(r.tab);
        ASSERT_NE(page, nullptr) << r.tab;
        EXPECT_NE(page->name, "tabPage_Advanced");
        EXPECT_NE(page->name, "tabPage_GPIO");
    }
}

TEST(CatalogueLayout, TheTwoTemperatureMeasurementGroupsOfTheMonitorAreToldApart)
{
    // Both CH1 and CH2 have two monitor groups with the same caption. groupOccurrence 0 marks the
    // upper copy and 1 the lower, and every other row uses 0.
    int upper = 0, lower = 0;
    for (const CatalogueRow& r : catalogue()) {
        const bool twin = r.tab == "tabPage_Monitor" &&
                          (r.group == "CH1 Temperature Measurement" || r.group == "CH2 Temperature Measurement");
        if (!twin) {
            EXPECT_EQ(r.groupOccurrence, 0) << r.seq;
            continue;
        }
        // The upper group holds the object and sink temperatures, the lower the sensor details.
        const bool temperatures = r.caption == "Object Temperature [°C]" || r.caption == "Sink Temperature [°C]";
        EXPECT_EQ(r.groupOccurrence, temperatures ? 0 : 1) << r.seq;
        (temperatures ? upper : lower)++;
    }
    // Two temperatures for each of two channels give 4 upper rows; the sensor details give 14
    // lower rows.
    EXPECT_EQ(upper, 4);
    EXPECT_EQ(lower, 14);
}

TEST(CatalogueLayout, CaptionLayouts)
{
    // Every row has one of four layouts, each with its own caption rules.
    const std::set<std::string_view> points = {"Lower Point", "Middle Point", "Upper Point"};
    int actualNew = 0, point = 0, grid = 0;
    for (const CatalogueRow& r : catalogue()) {
        switch (r.layout) {
        case CaptionLayout::ActualNew:
            ++actualNew;
            // Actual/new rows are drop-downs with no caption of their own.
            EXPECT_TRUE(r.isDropDown()) << r.seq;
            EXPECT_TRUE(r.caption.empty()) << r.seq;
            break;
        case CaptionLayout::Point:
            ++point;
            // Point rows live only on the conversion tab and pair a point heading with a
            // temperature or resistance caption.
            EXPECT_TRUE(points.count(r.subHeading)) << r.seq;
            EXPECT_TRUE(r.caption == "Temperature [°C]" || r.caption == "Resistance [Ω]") << r.seq;
            EXPECT_EQ(r.tab, "tabPage_TempConversion");
            break;
        case CaptionLayout::GridCell:
            ++grid;
            // Grid cells carry their pin as "GPIOn" and take one of kGpioGridColumns as caption.
            EXPECT_EQ(r.subHeading, "GPIO" + std::to_string(r.instance)) << r.seq;
            EXPECT_NE(std::find(kGpioGridColumns.begin(), kGpioGridColumns.end(), r.caption), kGpioGridColumns.end())
                << r.seq;
            break;
        case CaptionLayout::Inline:
            EXPECT_FALSE(r.caption.empty()) << r.seq;
            // On the display tab, every inline row except seq 252 sits under its line's "Line n:
            // Display Format Argument String" heading.
            if (r.tab == "tabPage_Display" && r.seq != 252) {
                EXPECT_EQ(r.subHeading, "Line " + std::to_string(r.instance) + ": Display Format Argument String")
                    << r.seq;
            } else {
                EXPECT_TRUE(r.subHeading.empty()) << r.seq;
            }
            break;
        }
    }
    EXPECT_EQ(actualNew, 5);  // two control input selections, general mode, two modelization modes
    EXPECT_EQ(point, 24);     // 2 channels x (object + sink) x 3 points x 2 values
    EXPECT_EQ(grid, 32);      // 8 pins x 4 configurable columns
}

TEST(CatalogueLayout, TabsWithResetCaptionsCarryTheFootnote)
{
    std::set<std::string_view> starred;
    for (const CatalogueRow& r : catalogue()) {
        // A '*' counts only when neither neighbour is '*'. So "General Operating Mode*" counts,
        // but a lone "**" does not.
        const auto single = [](std::string_view s) {
            // A single "*" marks "reset required"; "**" alone marks the polarity note.
            for (std::size_t i = 0; i < s.size(); ++i)
                if (s[i] == '*' && (i + 1 >= s.size() || s[i + 1] != '*') && (i == 0 || s[i - 1] != '*'))
                    return true;
            return false;
        };
        if (single(r.caption) || single(r.group))
            starred.insert(r.tab);
    }
    // The footnote must begin with "*Reset required" on exactly the tabs that hold such a caption
    // or group. Parent pages must exist, and only tabPage_ZO and tabPage_Debug are shown after
    // login.
    for (const TabPageInfo& page : catalogueTabPages()) {
        EXPECT_EQ(page.footnote.starts_with("*Reset required"), starred.count(page.name) == 1) << page.name;
        if (!page.parent.empty()) {
            EXPECT_NE(findTabPage(page.parent), nullptr) << page.name;
        }
        EXPECT_EQ(page.shownAfterLogin, page.name == "tabPage_ZO" || page.name == "tabPage_Debug") << page.name;
    }
    // Settings carries both notes. The GPIO pages nest as Advanced, then GPIO, then GPIOGeneral,
    // and tabPage_Chart is not a catalogue page.
    EXPECT_EQ(findTabPage("tabPage_Settings")->footnote, "*Reset required   **Defines the Polarity");
    EXPECT_EQ(findTabPage("tabPage_GPIOGeneral")->parent, "tabPage_GPIO");
    EXPECT_EQ(findTabPage("tabPage_GPIO")->parent, "tabPage_Advanced");
    EXPECT_EQ(findTabPage("tabPage_Chart"), nullptr);
}

TEST(CatalogueLayout, ElementsBesideTheRows)
{
    std::set<std::string_view> names;
    // Extra elements need unique names that no row uses and a known tab, and, when placed beside a
    // row, a real row. Buttons must sit beside a display-only row of their own group and tab.
    for (const ExtraElement& e : extraElements()) {
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_EQ(findRowByElement(e.name), nullptr) << e.name << " must not clash with a row";
        EXPECT_EQ(findExtraElement(e.name), &e);
        ASSERT_NE(findTabPage(e.tab), nullptr) << e.name;
        if (!e.besideRow.empty()) {
            const CatalogueRow* row = findRowByElement(e.besideRow);
            ASSERT_NE(row, nullptr) << e.name;
            if (e.kind == ExtraKind::Button) {
                // Trigger buttons stand beside display-only rows of their own group.
                EXPECT_TRUE(row->displayOnly()) << e.name;
                EXPECT_EQ(row->group, e.group) << e.name;
                EXPECT_EQ(row->tab, e.tab) << e.name;
            }
        }
    }
    // Each of the eight pins has an input-state label under its pin heading, starting at "?".
    for (int pin = 1; pin <= 8; ++pin) {
        const ExtraElement* in = findExtraElement("label_PAR_PBC_GPIO" + std::to_string(pin) + "_InputState");
        ASSERT_NE(in, nullptr) << pin;
        EXPECT_EQ(in->subHeading, "GPIO" + std::to_string(pin));
        EXPECT_EQ(in->initialText, "?");
    }
    // The expert-settings checkbox sits on the calibration block's tab and starts checked. It is
    // the box the import cases tick and clear.
    const ExtraElement* gate = findExtraElement("checkBox_ImportExpertSettings");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->kind, ExtraKind::CheckBox);
    EXPECT_TRUE(gate->initiallyChecked);
    EXPECT_EQ(gate->tab, "tabPage_TempMeas");
    EXPECT_EQ(findExtraElement("label_ObjectSensorType2")->besideRow, "label_PAR_TOBJ_SENS_TYPE2");
    EXPECT_EQ(findExtraElement("nothing"), nullptr);

    // Each group note must name an existing tab.
    for (const GroupNote& n : groupNotes())
        EXPECT_NE(findTabPage(n.tab), nullptr) << n.text;
}

}  // namespace
}  // namespace kelvix::params
