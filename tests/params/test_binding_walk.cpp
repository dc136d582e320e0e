// The walk over the whole catalogue: request counts of the start-up and the monitor refresh,
// chunking of the bulk read, how failures end a walk, the closing steps, and the modes that
// hand data to other components (INI import/export with its gates, logger, dump).

#include "EngineFixture.h"
#include "params/ErrorTexts.h"
#include "support/ModelValues.h"

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvix::params {
namespace {

using testing::EngineFixture;

class Walk : public EngineFixture {};

// The catalogue has 278 numeric rows, and each gets one "?PL". The 366 numeric and drop-down
// values go out in chunks of at most 50: seven full chunks carry 350 and the eighth carries the
// remaining 16. The 12 display texts take one "?VB" each, and start-up sends no "PS", "VB" or
// "?PR".
TEST_F(Walk, StartUpReadsLimitsPerNumericRowThenValuesInEightBulkRequestsAndTwelveTexts)
{
    connectDevice();
    EXPECT_EQ(device.count("?PL"), 278);
    const std::vector<std::size_t> expected{50, 50, 50, 50, 50, 50, 50, 16};
    EXPECT_EQ(device.bulkSizes(), expected);
    EXPECT_EQ(device.count("?VB"), 12);
    EXPECT_EQ(device.count("PS") + device.count("VB") + device.count("?PR"), 0);
    // The order: all limits, then the bulk reads, then the texts.
    ASSERT_EQ(device.log.size(), 278u + 8u + 12u);
    // With 278 + 8 + 12 = 298 entries, index 277 holds the last limit request, index 278 the first
    // bulk read, and index 286 (278 + 8) the first text read.
    EXPECT_EQ(device.log[277].cmd, "?PL");
    EXPECT_EQ(device.log[278].cmd, "?PX");
    EXPECT_EQ(device.log[286].cmd, "?VB");
    // A display text read during start-up reaches its value label, here the third line's default
    // text.
    EXPECT_EQ(el("label_PAR_DISP_DEF_TEXT3").text(), "Line 3");
}

// The refresh covers only the 106 display-only numeric rows, so the chunks are 50 + 50 + 6. Each
// of three rounds must show the same three requests, with no limit, text or write traffic added.
TEST_F(Walk, MonitorRefreshReadsTheDisplayOnlyValuesInThreeRequests)
{
    connectDevice();
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The log is cleared each round, so it holds only that round's requests.
        device.log.clear();
        engine->PAR_Config(WalkMode::Monitor);
        const std::vector<std::size_t> expected{50, 50, 6};
        EXPECT_EQ(device.bulkSizes(), expected);
        EXPECT_EQ(device.log.size(), 3u) << "no limits, no texts, no writes";
    }
}

TEST_F(Walk, MonitorRefreshShowsTheDeviceValueAndLeavesAnUnchangedOneAlone)
{
    connectDevice();
    const CatalogueRow* object1 = rowBySeq(1);
    ui::Element& label = el("label_PAR_OBJ1_TEMPERATURE");
    // Row 1 shows three decimals. 25.1234f becomes "25.123" in the visible text, while raw() keeps
    // the unrounded "25.1234".
    device.setFloat(object1->identifier, object1->instance, 25.1234f);
    engine->PAR_Config(WalkMode::Monitor);
    ASSERT_EQ(label.text(), "25.123");
    ASSERT_EQ(label.raw(), "25.1234");

    // The device keeps its value: the next refresh changes nothing, so nothing is announced.
    int announced = 0;
    // The subscriber adds one for each change aimed at this label and zero for a change to any
    // other element.
    const int token = window.subscribe([&](const ui::Change& c) { announced += c.element == &label; });
    engine->PAR_Config(WalkMode::Monitor);
    EXPECT_EQ(announced, 0);
    window.unsubscribe(token);
    // The model keeps the value as read, widened from the float. The comparison therefore uses the
    // same float-to-double conversion, not the literal 25.1234.
    EXPECT_EQ(engine->model()[1].device.state, ValueState::Read);
    EXPECT_EQ(engine->model()[1].device.number, static_cast<double>(25.1234f));

    // The same value under limits read again: now the device reports none for it.
    device.limits.erase({object1->identifier, object1->instance});
    // The Limits walk picks up the erased entry. The Monitor refresh that follows then shows "Typ
    // Err" in both the text and the raw value, although the device value is unchanged.
    engine->PAR_Config(WalkMode::Limits);
    engine->PAR_Config(WalkMode::Monitor);
    EXPECT_EQ(label.text(), "Typ Err");
    EXPECT_EQ(label.raw(), "Typ Err");
}

TEST_F(Walk, ReadShowsTheDeviceValuesInTheirLabels)
{
    connectDevice();
    const BulkList& bulk = engine->bulkList();
    EXPECT_EQ(bulk.BulkParIndex(), 0) << "the list is emptied after the read";

    const CatalogueRow* object1 = rowBySeq(1);
    device.setFloat(object1->identifier, object1->instance, 25.1234f);
    const CatalogueRow* address = rowBySeq(kDeviceAddressSeq);
    // The address row takes an integer and shows it without decimals, so 7 appears as "7".
    device.setInt(address->identifier, address->instance, 7);
    engine->PAR_Config(WalkMode::Read);
    EXPECT_EQ(el("label_PAR_OBJ1_TEMPERATURE").text(), "25.123");
    EXPECT_EQ(el("label_PAR_OBJ1_TEMPERATURE").raw(), "25.1234");
    EXPECT_EQ(el("label_PAR_RS485_1_ADDRESS").text(), "7");
}

TEST_F(Walk, ABulkListOf51RecordsSendsFiftyAndOne)
{
    connectDevice();
    device.log.clear();
    // Binding the same row 51 times returns false on each call in Read mode. BulkParMultipleValues
    // then sends the 51 collected records as one chunk of 50 and one of 1.
    const CatalogueRow& objectTemperature = *rowBySeq(1);
    for (int i = 0; i < 51; ++i)
        EXPECT_FALSE(engine->bindNumeric(WalkMode::Read, objectTemperature));
    engine->BulkParMultipleValues();
    const std::vector<std::size_t> expected{50, 1};
    EXPECT_EQ(device.bulkSizes(), expected);
}

TEST_F(Walk, LimitWalkEndsWhenTheLinkIsLost)
{
    // There is no connectDevice here, so the walk starts from the fixture's unconnected state. The
    // status label is preset to see whether the walk puts it back.
    el("label_status").setText("Connected");
    int hooks = 0;
    engine->setWalkEndHooks({[&] { ++hooks; }, {}, {}});
    // From the tenth "?PL" on, requests fail. The walk stops after ten limit requests, counts one
    // communication error, sends no bulk read and runs no end hook.
    device.failFrom("?PL", 10);
    engine->PAR_Config(WalkMode::Limits);
    EXPECT_EQ(device.count("?PL"), 10);
    EXPECT_EQ(commErrors, 1);
    EXPECT_EQ(device.count("?PX"), 0);
    EXPECT_EQ(el("label_status").text(), "Communication error with Device") << "not put back after an abort";
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(engine->PAR_LimitStoreGetLimit(rowBySeq(10)->identifier, 1).type, kParNoLimits)
        << "the failed read is stored as no limits";
}

TEST_F(Walk, AFailedWriteEndsTheWalkBeforeTheLaterFields)
{
    connectDevice();
    int hooks = 0;
    engine->setWalkEndHooks({[&] { ++hooks; }, [&] { ++hooks; }, [&] { ++hooks; }});
    // Fields are visited in seq order (81, 85, 366, then the display text), so the second "PS",
    // for seq 85, is the one that fails.
    el("textBox_PAR_TEC1_Set_I").setText("1.5");        // seq 81
    el("textBox_PAR_TEC1_LIMIT_I").setText("2.5");      // seq 85
    el("textBox_PAR_RS485_1_ADDRESS").setText("3");     // seq 366
    el("textBox_PAR_DISP_DEF_TEXT1").setText("Hello");  // display text
    device.log.clear();
    device.failFrom("PS", 2);
    engine->PAR_Config(WalkMode::Write);

    // sets() holds the written seq 81 and the failed attempt for seq 85; no later field is tried.
    const auto sets = device.sets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].id, rowBySeq(81)->identifier);
    // A field written before the failure has its text box emptied, and its label shows the written
    // value.
    EXPECT_EQ(el("textBox_PAR_TEC1_Set_I").text(), "") << "written before the failure";
    EXPECT_EQ(el("label_PAR_TEC1_Set_I").text(), "1.5");
    EXPECT_EQ(el("textBox_PAR_TEC1_LIMIT_I").text(), "2.5") << "the failed field keeps its text";
    EXPECT_EQ(el("textBox_PAR_RS485_1_ADDRESS").text(), "3") << "not visited";
    EXPECT_EQ(el("textBox_PAR_DISP_DEF_TEXT1").text(), "Hello") << "not visited";
    // No display text is written, no end hook runs, and the status keeps the link error, as in the
    // limit abort above.
    EXPECT_EQ(device.count("VB"), 0);
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(el("label_status").text(), "Communication error with Device");
}

TEST_F(Walk, AFailedBulkReadStopsTheBulkReadButTheWalkCloses)
{
    connectDevice();
    el("label_status").setText("Connected");
    // Unlike the limit and write aborts, a failing bulk read still lets the walk close, and all
    // three end hooks run in their given order.
    std::vector<int> hookOrder;
    engine->setWalkEndHooks(
        {[&] { hookOrder.push_back(1); }, [&] { hookOrder.push_back(2); }, [&] { hookOrder.push_back(3); }});
    const CatalogueRow* first = rowBySeq(1);
    device.setFloat(first->identifier, first->instance, 42.0f);
    // showText presets labels, so a label the walk left alone can be told from one it overwrote.
    test::showText(engine->model(), "label_PAR_RS485_1_ADDRESS", "kept");  // in the last chunk
    test::showText(engine->model(), "label_PAR_DISP_DEF_TEXT1", "last read");
    device.log.clear();
    // The second "?PX" fails. The first chunk of 50, which holds seq 1, is shown, while the
    // address row in the last chunk keeps its preset text.
    device.failFrom("?PX", 2);
    engine->PAR_Config(WalkMode::Read);

    EXPECT_EQ(device.count("?PX"), 2);
    EXPECT_EQ(commErrors, 1);
    EXPECT_EQ(el("label_PAR_OBJ1_TEMPERATURE").text(), "42.000") << "the first chunk is shown";
    EXPECT_EQ(el("label_PAR_RS485_1_ADDRESS").text(), "kept");
    EXPECT_EQ(device.count("?VB"), 0) << "texts fail at once without a link";
    EXPECT_EQ(el("label_PAR_DISP_DEF_TEXT1").text(), "last read") << "a failed text read keeps the text";
    EXPECT_EQ(el("label_status").text(), "Communication error with Device") << "the link error is not covered up";
    EXPECT_EQ(hookOrder, (std::vector<int>{1, 2, 3}));
}

TEST_F(Walk, ModeNoneOnlyRunsTheClosingSteps)
{
    connectDevice();
    int hooks = 0;
    engine->setWalkEndHooks({[&] { ++hooks; }, {}, {}});
    // Each input gets a value that would be written, reset or reformatted if the walk touched it.
    // An unchanged window after the walk therefore shows that it did not.
    el("textBox_PAR_TEC1_Set_I").setText("abc");
    el("comboBox_PAR_TEC1_MODE").setSelectedIndex(2);
    el("textBox_PAR_DISP_DEF_TEXT1").setText("{1;1}");
    device.log.clear();
    engine->PAR_Config(WalkMode::None);
    EXPECT_TRUE(device.log.empty());
    // Only the first hook is set, and it runs once as the walk's sole closing step.
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(el("textBox_PAR_TEC1_Set_I").text(), "abc");
    // Marked when it was staged (not a number), and still staged.
    EXPECT_EQ(engine->model()[ParameterModel::seqOf("textBox_PAR_TEC1_Set_I")].staged.status, StagedStatus::NotANumber);
    EXPECT_EQ(el("textBox_PAR_TEC1_Set_I").backColor(), ui::colors::InvalidInput);
    EXPECT_EQ(el("comboBox_PAR_TEC1_MODE").selectedIndex(), 2);
    EXPECT_EQ(el("textBox_PAR_DISP_DEF_TEXT1").text(), "{1;1}");
}

TEST_F(Walk, ValidationColoursEveryTextBoxOfTheCatalogue)
{
    connectDevice();
    el("textBox_PAR_TEC1_Set_I").setText("2e6");  // outside the device's -1e6..1e6
    el("textBox_PAR_RS485_1_ADDRESS").setText("12");
    el("textBox_PAR_DISP_DEF_TEXT1").setText("{1;1}");
    device.log.clear();
    // Validation sends nothing. The value 12 lies within the address limits and keeps the normal
    // window colour, while the display text "{1;1}" is marked as invalid.
    engine->PAR_Config(WalkMode::Validate);
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(el("textBox_PAR_TEC1_Set_I").backColor(), ui::colors::InvalidInput);
    EXPECT_EQ(el("textBox_PAR_RS485_1_ADDRESS").backColor(), ui::colors::Window);
    EXPECT_EQ(el("textBox_PAR_DISP_DEF_TEXT1").backColor(), ui::colors::InvalidInput);
}

TEST_F(Walk, StatusLineShowsTheOperationDuringTheWalkAndIsPutBack)
{
    connectDevice();
    el("label_status").setText("Idle");
    std::vector<QString> seen;
    // Only text changes of the status label are recorded. Validate adds none, so the four entries
    // come from Read and Write, each setting its message and then restoring "Idle".
    const int token = window.subscribe([&](const ui::Change& c) {
        if (c.element->name() == "label_status" && c.prop == ui::Prop::Text)
            seen.push_back(c.value.toString());
    });
    engine->PAR_Config(WalkMode::Read);
    engine->PAR_Config(WalkMode::Write);
    engine->PAR_Config(WalkMode::Validate);
    window.unsubscribe(token);
    EXPECT_EQ(seen, (std::vector<QString>{"Reading Parameter", "Idle", "Writing Parameter", "Idle"}));
}

TEST_F(Walk, MonitorRefreshUpdatesTheErrorDescription)
{
    connectDevice();
    const CatalogueRow* number = findRowByElement("label_CurrentErrorNumber");
    ASSERT_NE(number, nullptr);
    // The Limits walk reads the new 0..1000 integer limits before the value 108 is set and
    // refreshed.
    device.setIntLimits(number->identifier, number->instance, 0, 1000);
    engine->PAR_Config(WalkMode::Limits);
    device.setInt(number->identifier, number->instance, 108);
    engine->PAR_Config(WalkMode::Monitor);
    EXPECT_EQ(el("label_CurrentErrorNumber").text(), "108");
    // The description label holds the full text that GetErrorText returns for 108.
    EXPECT_EQ(el("label_ErrorDescription").text(), params::GetErrorText(108));
    EXPECT_TRUE(el("label_ErrorDescription").text().startsWith("TEC Power Output Error:\nOutput Stage"));

    // Only the monitor refresh touches it.
    device.setInt(number->identifier, number->instance, 0);
    // A Read walk updates the number to "0" but leaves the old description in place. The next
    // Monitor refresh replaces it with "No Error".
    engine->PAR_Config(WalkMode::Read);
    EXPECT_EQ(el("label_CurrentErrorNumber").text(), "0");
    EXPECT_TRUE(el("label_ErrorDescription").text().startsWith("TEC Power Output Error"));
    engine->PAR_Config(WalkMode::Monitor);
    EXPECT_EQ(el("label_ErrorDescription").text(), "No Error");
}

TEST_F(Walk, LoggerModeHandsEveryDisplayOnlyValueWithItsColumnName)
{
    connectDevice();
    std::vector<std::pair<QString, QString>> values;
    // The sink gets a column name and a value for each display-only numeric row, in walk order:
    // 106 pairs in all.
    engine->setMonitorValueSink([&](const QString& c, const QString& v) { values.emplace_back(c, v); });
    engine->PAR_Config(WalkMode::Logger);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(kDisplayOnlyNumericCount));
    EXPECT_EQ(values[0].first, "CH 1 Object Temperature");
    // The value passed on is the label's raw text, not its rounded display text.
    EXPECT_EQ(values[0].second, el("label_PAR_OBJ1_TEMPERATURE").raw());
    const auto adc =
        std::find_if(values.begin(), values.end(), [](const auto& v) { return v.first == "_label_MoniTempObj1_ADC"; });
    EXPECT_NE(adc, values.end()) << "no accessible name: \"_\" and the label's name";
}

TEST_F(Walk, AWalkStartedDuringAWalkIsRefused)
{
    connectDevice();
    int inner = 0;
    // The hook starts one Monitor walk the first time it runs. The counter keeps that Monitor
    // walk's own closing hook from starting yet another.
    engine->setWalkEndHooks({[&] {
                                 if (inner++ == 0)
                                     engine->PAR_Config(WalkMode::Monitor);
                             },
                             {},
                             {}});
    device.log.clear();
    // The sink is called from inside the Logger walk, so every call it makes to PAR_Config is a
    // re-entry that must be refused.
    engine->setMonitorValueSink([&](const QString&, const QString&) {
        engine->PAR_Config(WalkMode::Monitor);  // re-entry from inside a walk
    });
    engine->PAR_Config(WalkMode::Logger);
    EXPECT_FALSE(engine->walking());
    // After log.clear(), the only bulk requests are the 50, 50, 6 of the hook's Monitor walk. So
    // neither the Logger walk nor a refused call sent any, and walking() is false once everything
    // has returned.
    EXPECT_EQ(device.bulkSizes(), (std::vector<std::size_t>{50, 50, 6})) << "only the hook's walk, after the end";
    EXPECT_FALSE(trace.empty());
}

TEST_F(Walk, DumpCollectsEnteredValuesButNoDisplayTexts)
{
    connectDevice();
    std::vector<std::tuple<std::uint32_t, std::uint8_t, std::uint32_t>> lines;
    engine->setZoparSink(
        [&](std::uint32_t id, std::uint8_t inst, std::uint32_t v) { lines.emplace_back(id, inst, v); });
    // "12.9" for the integer address dumps as 12. "Channel 2" dumps as device value 2 with the
    // row's instance 2. The display text produces no line.
    el("textBox_PAR_RS485_1_ADDRESS").setText("12.9");
    el("comboBox_PAR_GPIO_CHANNEL2").selectText("Channel 2");
    el("textBox_PAR_DISP_DEF_TEXT1").setText("Hello");
    // A None walk runs between entering the values and dumping them.
    engine->PAR_Config(WalkMode::None);
    engine->PAR_Config(WalkMode::Dump);
    const CatalogueRow* address = rowBySeq(kDeviceAddressSeq);
    const CatalogueRow* channel = findRowByElement("comboBox_PAR_GPIO_CHANNEL2");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_tuple(channel->identifier, std::uint8_t{2}, 2u));
    // Lines arrive in walk order, the channel row before the address row.
    EXPECT_EQ(lines[1], std::make_tuple(address->identifier, std::uint8_t{1}, 12u));
    // The log was not cleared, so it still holds only the start-up's 298 requests.
    EXPECT_EQ(device.log.size(), 278u + 8 + 12) << "dumping sends nothing";
}

// ---- INI import and export -----------------------------------------------------------------------

class IniWalk : public EngineFixture {
protected:
    IniWalk()
    {
        // Every IniWalk test starts connected with the in-memory store attached, so import and
        // export go to ini.
        connectDevice();
        engine->setIniStore(&ini);
    }
    // Every configurable field gets a key that imports as a change.
    void fillAllInputKeys()
    {
        // Keys are value label names. Display texts go to BIG_PAR as "Imported", drop-downs with
        // static entries take their first entry's text, and configurable numeric rows take "1.5".
        // Display-only rows and drop-downs without static entries get no key.
        for (const CatalogueRow& r : catalogue()) {
            const QString key = QString::fromLatin1(r.valueLabel.data(), static_cast<qsizetype>(r.valueLabel.size()));
            if (r.isText())
                ini.write("BIG_PAR", key, "Imported");
            else if (r.isDropDown()) {
                const auto entries = entriesFor(r, MeasurementChip::Unknown);
                if (!entries.empty())
                    ini.write("SRV_PAR", key,
                              QString::fromUtf8(entries.front().text.data(),
                                                static_cast<qsizetype>(entries.front().text.size())));
            } else if (!r.displayOnly()) {
                ini.write("SRV_PAR", key, "1.5");
            }
        }
    }
    // Rows whose input widget took an imported value.
    std::set<int> importedRows()
    {
        // A drop-down counts when its index is above 0, since 0 is the empty entry and -1 is none.
        // Other inputs count when their text is not empty.
        std::set<int> out;
        for (const CatalogueRow& r : catalogue()) {
            if (r.displayOnly())
                continue;
            const ui::Element& input =
                window[QString::fromLatin1(r.input.data(), static_cast<qsizetype>(r.input.size()))];
            if (r.isDropDown() ? input.selectedIndex() > 0 : !input.text().isEmpty())
                out.insert(r.seq);
        }
        return out;
    }
    void setDeviceSerial(const QString& shown) { test::showText(engine->model(), "labelM_PAR_VER_HW_SERNR", shown); }

    InMemoryIniStore ini;
};

TEST_F(IniWalk, ImportSkipsTheFactoryBlockAlwaysAndTheCalibrationBlockOnlyForAnotherDevice)
{
    // Each case gives the file's serial, the state of the expert-settings box and whether the
    // calibration block should arrive; the factory block never does. An empty file serial means no
    // key is written, and it behaves like another device.
    struct Case {
        QString fileSerial;
        bool boxTicked;
        bool calibrationImported;
    } cases[] = {
        {"4711", true, false},  // another device, box ticked
        {"4711", false, true},  // another device, box cleared
        {"1234", true, true},   // the same device
        {"", true, false},      // no serial in the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSerial.toStdString());
        // Inputs are cleared before every case, so rows imported by an earlier case are not
        // counted again.
        for (const CatalogueRow& r : catalogue())
            if (!r.displayOnly()) {
                ui::Element& input =
                    window[QString::fromLatin1(r.input.data(), static_cast<qsizetype>(r.input.size()))];
                input.setText({});
                if (r.isDropDown())
                    input.setSelectedIndex(-1);
            }
        ini.clear();
        fillAllInputKeys();
        if (!c.fileSerial.isEmpty())
            ini.write("SRV_PAR", "labelM_PAR_VER_HW_SERNR", c.fileSerial);
        // The device always shows "1234", so only the file serial decides whether the file comes
        // from the same device.
        setDeviceSerial("1234");
        el("checkBox_ImportExpertSettings").setChecked(c.boxTicked);
        device.log.clear();
        engine->PAR_Config(WalkMode::IniImport);

        const std::set<int> imported = importedRows();
        for (const CatalogueRow& r : catalogue()) {
            // The rows skipped here are exactly those that fillAllInputKeys gave no key.
            if (r.displayOnly() || (r.isDropDown() && entriesFor(r, MeasurementChip::Unknown).empty()))
                continue;
            const bool calibration = r.seq >= kCalibrationFirstSeq && r.seq <= kCalibrationLastSeq;
            const bool factory = r.seq >= kFactoryFirstSeq && r.seq <= kFactoryLastSeq;
            // For example, in the first case a calibration row must stay empty and a factory row
            // always stays empty, while every other keyed row, such as seq 366, is imported.
            const bool expected = factory ? false : calibration ? c.calibrationImported : true;
            EXPECT_EQ(imported.count(r.seq) == 1, expected) << "seq " << r.seq;
        }
        EXPECT_TRUE(imported.count(kDeviceAddressSeq)) << "the address comes after the factory block";
        EXPECT_TRUE(device.log.empty()) << "import never talks to the device";
    }
}

TEST_F(IniWalk, ExportWritesNumbersInTheInvariantFormatAndImportShowsThemInTheUsersFormat)
{
    // Labels are preset with showText so the export has known values of each kind.
    test::showText(engine->model(), "label_PAR_TEC1_Set_I", "1.25");
    test::showText(engine->model(), "label_PAR_TEC1_MODE", "Temperature Controller");
    test::showText(engine->model(), "label_PAR_DISP_DEF_TEXT1", "12.5 {1000;1;3;6}");
    engine->PAR_Config(WalkMode::IniExport);
    EXPECT_EQ(ini.read("SRV_PAR", "label_PAR_TEC1_Set_I"), QString("1.25"));
    EXPECT_EQ(ini.read("SRV_PAR", "label_PAR_TEC1_MODE"), QString("Temperature Controller"));
    EXPECT_EQ(ini.read("BIG_PAR", "label_PAR_DISP_DEF_TEXT1"), QString("12.5 {1000;1;3;6}"));
    EXPECT_EQ(ini.read("SRV_PAR", "label_PAR_OBJ1_TEMPERATURE").has_value(), true) << "display-only values too";
    // Export writes one key per catalogue row, 378 in all, display-only rows included.
    std::size_t keys = ini.values().size();
    EXPECT_EQ(keys, static_cast<std::size_t>(kCatalogueSize));

    // Import accepts the number but rejects text that does not parse and an unknown drop-down
    // entry. Those inputs stay empty and unselected.
    ini.write("SRV_PAR", "label_PAR_TEC1_Set_I", "2.5");
    ini.write("SRV_PAR", "label_PAR_TEC1_LIMIT_I", "not a number");
    ini.write("SRV_PAR", "label_PAR_TEC1_MODE", "No such entry");
    engine->PAR_Config(WalkMode::IniImport);
    EXPECT_EQ(el("textBox_PAR_TEC1_Set_I").text(), "2.5");
    EXPECT_EQ(el("textBox_PAR_TEC1_LIMIT_I").text(), "") << "an unparsable value leaves the field alone";
    EXPECT_EQ(el("comboBox_PAR_TEC1_MODE").selectedIndex(), -1);
    EXPECT_EQ(el("textBox_PAR_DISP_DEF_TEXT1").text(), "12.5 {1000;1;3;6}");
}

TEST_F(Walk, SerialNumberComparisonNeedsBothNumbers)
{
    // The comparison uses the file's labelM_PAR_VER_HW_SERNR key and the shown serial text. It
    // holds only when both exist and match as given: "1234.0" does not match "1234", and a shown
    // "NA" does not match.
    InMemoryIniStore ini;
    engine->setIniStore(&ini);
    struct Case {
        std::optional<QString> file;
        QString shown;
        bool equal;
    } cases[] = {
        {QString("1234"), "1234", true}, {QString("1234"), "1235", false}, {std::nullopt, "1234", false},
        {QString(""), "1234", false},    {QString("1234"), "NA", false},   {QString("1234.0"), "1234", false},
    };
    for (const Case& c : cases) {
        ini.clear();
        if (c.file)
            ini.write("SRV_PAR", "labelM_PAR_VER_HW_SERNR", *c.file);
        test::showText(engine->model(), "labelM_PAR_VER_HW_SERNR", c.shown);
        EXPECT_EQ(engine->IsSerialNumberEqual(), c.equal) << c.shown.toStdString();
    }
}

class GermanWalk : public EngineFixture {
protected:
    // This is the same fixture with a German locale, where the decimal separator is a comma.
    GermanWalk() : EngineFixture(QLocale(QLocale::German, QLocale::Germany)) {}
};

TEST_F(GermanWalk, IniRoundTripKeepsTheInvariantFormatInTheFile)
{
    connectDevice();
    InMemoryIniStore ini;
    engine->setIniStore(&ini);
    // The label shows "1,25" in the user's format. The file gets "1.25", and import shows it with
    // a comma again.
    test::showText(engine->model(), "label_PAR_TEC1_Set_I", "1,25");
    engine->PAR_Config(WalkMode::IniExport);
    EXPECT_EQ(ini.read("SRV_PAR", "label_PAR_TEC1_Set_I"), QString("1.25"));
    engine->PAR_Config(WalkMode::IniImport);
    EXPECT_EQ(el("textBox_PAR_TEC1_Set_I").text(), "1,25");
}

TEST_F(GermanWalk, WrittenValuesReadBackEqualAfterClamping)
{
    const CatalogueRow* limit = findRowByElement("textBox_PAR_TEC1_LIMIT_I");
    const CatalogueRow* address = rowBySeq(kDeviceAddressSeq);
    // Limits are set before connectDevice so the start-up limit reads pick them up.
    device.setFloatLimits(limit->identifier, limit->instance, 0, 10);
    device.setIntLimits(address->identifier, address->instance, 0, 255);
    connectDevice();
    // "12,75" exceeds the 0..10 limit and is clamped to 10, while "2,5" for the integer address
    // ends up as 2.
    el("textBox_PAR_TEC1_LIMIT_I").setText("12,75");
    el("textBox_PAR_RS485_1_ADDRESS").setText("2,5");
    engine->PAR_Config(WalkMode::None);
    engine->PAR_Config(WalkMode::Write);
    EXPECT_EQ(el("label_PAR_TEC1_LIMIT_I").text(), "10");
    EXPECT_EQ(el("label_PAR_RS485_1_ADDRESS").text(), "2");
    // The labels are reset to "?", so the following Read must bring back the stored 10 and 2 from
    // the device.
    test::showText(engine->model(), "label_PAR_TEC1_LIMIT_I", "?");
    test::showText(engine->model(), "label_PAR_RS485_1_ADDRESS", "?");
    engine->PAR_Config(WalkMode::Read);
    EXPECT_EQ(el("label_PAR_TEC1_LIMIT_I").text(), "10");
    EXPECT_EQ(el("label_PAR_RS485_1_ADDRESS").text(), "2");
}

}  // namespace
}  // namespace kelvix::params

namespace kelvix::params {
namespace {

// A window with every element the engine binds except `missing`.
void buildWindowWithout(ui::WindowModel& window, std::string_view missing)
{
    // add skips empty names (display-only rows have no input), the one name to leave out, and any
    // name already present in the window.
    const auto add = [&](ui::Kind kind, std::string_view name) {
        if (name.empty() || name == missing ||
            window.find(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))))
            return;
        window.add(kind, QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    };
    // These elements are bound by the engine but are not catalogue rows.
    for (std::string_view name : {"label_status", "label_CurrentErrorNumber", "label_ErrorDescription"})
        add(ui::Kind::Label, name);
    add(ui::Kind::CheckBox, "checkBox_ImportExpertSettings");
    for (const CatalogueRow& r : catalogue()) {
        add(ui::Kind::Label, r.valueLabel);
        add(r.isDropDown() ? ui::Kind::ComboBox : ui::Kind::TextBox, r.input);
    }
}

TEST(WalkConstruction, EveryBoundElementIsLookedUpWhenTheEngineIsBuilt)
{
    link::LinkState link;
    testing::FakeParameterDevice device{link, {}};
    {
        ui::WindowModel complete;
        buildWindowWithout(complete, {});
        // With every element present, the engine builds without throwing.
        EXPECT_NO_THROW(BindingEngine(complete, device, link, {}, {}));
    }
    // Each case drops one element: a value label, a numeric input, the address input, the last
    // display-text input, or the status label. Construction must then throw std::logic_error.
    for (std::string_view missing : {rowBySeq(1)->valueLabel, rowBySeq(81)->input, rowBySeq(kDeviceAddressSeq)->input,
                                     rowBySeq(kDisplayTextLastSeq)->input, std::string_view("label_status")}) {
        SCOPED_TRACE(std::string(missing));
        ui::WindowModel window;
        buildWindowWithout(window, missing);
        EXPECT_THROW(BindingEngine(window, device, link, {}, {}), std::logic_error);
    }
}

}  // namespace
}  // namespace kelvix::params
