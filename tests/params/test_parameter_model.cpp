// The parameter model over the real binding walk and window: values turn stale while the link
// is down and current with the next read; staged values that would change the device are
// marked and counted and can be discarded; a write names what it clamped or skipped.

#include "EngineFixture.h"

namespace kelvix::params {
namespace {

using testing::EngineFixture;

class Model : public EngineFixture {
protected:
    ParameterModel& model() { return engine->model(); }
    static int row(const char* element) { return ParameterModel::seqOf(element); }
    const CatalogueRow& catalogueRow(const char* element) { return *rowBySeq(row(element)); }
};

TEST_F(Model, ValuesTurnStaleWhileTheLinkIsDownAndCurrentWithTheNextRead)
{
    connectDevice();
    const int measured = row("label_PAR_OBJ1_TEMPERATURE");   // display-only: every refresh reads it
    const int configured = row("label_PAR_TEMP1_REGUL_NOM");  // read by "Read Config"
    ui::Element& measuredLabel = el("label_PAR_OBJ1_TEMPERATURE");
    ASSERT_EQ(model()[measured].device.state, ValueState::Read);
    ASSERT_EQ(measuredLabel.foreColor(), ui::colors::ControlText);
    const QString shown = measuredLabel.text();

    link.dropLink();
    engine->PAR_Config(WalkMode::Validate);  // every cycle
    for (int seq : {measured, configured}) {
        EXPECT_EQ(model()[seq].device.state, ValueState::Stale) << seq;
        EXPECT_EQ(engine->boundField(seq).label->foreColor(), shades::NotCurrent) << seq;
    }
    EXPECT_EQ(measuredLabel.text(), shown) << "the last value stays, marked";
    EXPECT_FALSE(model().anyCurrent());

    link.linkOpen = link.serviceComOk = true;
    engine->PAR_Config(WalkMode::Monitor);
    EXPECT_EQ(model()[measured].device.state, ValueState::Read);
    EXPECT_EQ(measuredLabel.foreColor(), ui::colors::ControlText);
    EXPECT_EQ(model()[configured].device.state, ValueState::Stale) << "not read by the refresh";
    engine->PAR_Config(WalkMode::Read);
    EXPECT_EQ(model()[configured].device.state, ValueState::Read);
}

TEST_F(Model, PendingValuesAreMarkedCountedAndDiscarded)
{
    connectDevice();
    const CatalogueRow& target = catalogueRow("textBox_PAR_TEMP1_REGUL_NOM");
    const CatalogueRow& mode = catalogueRow("comboBox_PAR_TEC1_MODE");
    ui::Element& targetBox = el("textBox_PAR_TEMP1_REGUL_NOM");
    ui::Element& modeList = el("comboBox_PAR_TEC1_MODE");
    ui::Element& count = el("label_NewValuesPending");
    ui::Element& discard = el("button_DiscardNewValues");

    // The device's own value staged again changes nothing: not pending.
    targetBox.setText(el("label_PAR_TEMP1_REGUL_NOM").text());
    const int deviceEntry = static_cast<int>(model()[mode.seq].device.bits - mode.dropDownOffset + 1);
    modeList.setSelectedIndex(deviceEntry);
    engine->PAR_Config(WalkMode::Validate);
    EXPECT_FALSE(model().pending(target.seq));
    EXPECT_FALSE(model().pending(mode.seq));
    EXPECT_EQ(targetBox.foreColor(), ui::colors::ControlText);
    EXPECT_EQ(count.text(), "");
    EXPECT_FALSE(discard.enabled());

    // A different value, another entry and a text that is no number are pending.
    targetBox.setText("12.5");
    modeList.setSelectedIndex(deviceEntry == 1 ? 2 : 1);
    el("textBox_PAR_TEC1_Set_I").setText("abc");
    engine->PAR_Config(WalkMode::Validate);
    EXPECT_TRUE(model().pending(target.seq));
    EXPECT_TRUE(model().pending(mode.seq));
    EXPECT_EQ(targetBox.foreColor(), shades::Pending);
    EXPECT_EQ(modeList.foreColor(), shades::Pending);
    EXPECT_EQ(model().pendingCount(), 3);
    EXPECT_EQ(count.text(), "3 new values to write");
    EXPECT_TRUE(discard.enabled());

    EXPECT_EQ(model().discardStaged(), 3);
    engine->PAR_Config(WalkMode::Validate);
    EXPECT_EQ(targetBox.text(), "");
    EXPECT_EQ(modeList.selectedIndex(), 0);
    EXPECT_EQ(el("textBox_PAR_TEC1_Set_I").text(), "");
    EXPECT_EQ(count.text(), "");
    EXPECT_FALSE(discard.enabled());
    device.log.clear();
    engine->PAR_Config(WalkMode::Write);
    EXPECT_TRUE(device.sets().empty()) << "nothing discarded is written";
}

TEST_F(Model, AWriteNamesWhatItClampedOrSkippedInTheStatusLine)
{
    connectDevice();
    const CatalogueRow& target = catalogueRow("textBox_PAR_TEMP1_REGUL_NOM");
    device.setFloatLimits(target.identifier, target.instance, -40, 200);
    engine->PAR_Config(WalkMode::Limits);
    el("label_status").setText("Connected");
    el("textBox_PAR_TEMP1_REGUL_NOM").setText("1000");
    el("textBox_PAR_TEC1_Set_I").setText("abc");
    engine->PAR_Config(WalkMode::Write);
    EXPECT_EQ(el("label_status").text(),
              QString::fromUtf8("CH1 Output Stage 'Static Current/Voltage' Control Values / Set Current** [A]: not "
                                "written (typed abc, not a number); "
                                "CH1 Nominal Temperature / Target Object Temp [°C]: written as 200 (typed 1000)"));
    EXPECT_EQ(el("label_PAR_TEMP1_REGUL_NOM").raw(), "200");

    // A write that clamps and skips nothing puts the status line back.
    el("label_status").setText("Connected");
    el("textBox_PAR_TEC1_Set_I").setText("");
    el("textBox_PAR_TEMP1_REGUL_NOM").setText("25");
    engine->PAR_Config(WalkMode::Write);
    EXPECT_EQ(el("label_status").text(), "Connected");
}

}  // namespace
}  // namespace kelvix::params
