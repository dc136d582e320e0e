// Displays computed from device values (output power, the value strip below the pages, the
// error description, the copied sensor types, the GPIO input states) grey with their sources.

#include "app/MainWindowLayout.h"
#include "binding/WindowMirror.h"
#include "monitor/DerivedFreshness.h"

#include <gtest/gtest.h>

namespace kelvix::monitor {
namespace {

using params::ParameterModel;

class DerivedLook : public ::testing::Test {
protected:
    // A read of this row answered.
    void read(const char* row)
    {
        const int seq = ParameterModel::seqOf(row);
        if (parameters[seq].row->isDropDown())
            parameters.setEntryValue(seq, 0);
        else
            parameters.setNumeric(seq, 1);
    }
    bool grey(const char* element) const { return window[element].foreColor() == params::shades::NotCurrent; }

    ui::WindowModel window;
    const int windowBuilt = (app::buildMainWindow(window), 0);  // before the displays are bound
    ParameterModel parameters{params::NumberFormat(QLocale(QLocale::English, QLocale::UnitedStates))};
    DerivedFreshness look{window, parameters};
};

const char* const kSources[] = {
    "label_CurrentErrorNumber",     "label_PAR_TEC1_Act_I",      "label_PAR_TEC1_Act_U",
    "label_PAR_TEC2_Act_I",         "label_PAR_TEC2_Act_U",      "label_PAR_OBJ1_TEMPERATURE",
    "label_PAR_OBJ2_TEMPERATURE",   "label_PAR_TOBJ_SENS_TYPE1", "label_PAR_TOBJ_SENS_TYPE2",
    "label_PAR_PBC_RES_InputState",
};

const char* const kDerived[] = {
    "label_ErrorDescription",
    "label_MonitorCH1ActualOutputPower",
    "label_MonitorCH2ActualOutputPower",
    "label_Bar_ObjectTemp1",
    "label_Bar_ActCurrent1",
    "label_Bar_ActVoltage1",
    "label_Bar_ObjectTemp2",
    "label_Bar_ActCurrent2",
    "label_Bar_ActVoltage2",
    "label_ObjectSensorType1",
    "label_ObjectSensorType2",
    "label_PAR_PBC_GPIO1_InputState",
    "label_PAR_PBC_GPIO8_InputState",
};

TEST_F(DerivedLook, GreyWhileTheLinkIsDownAndNormalAgainWithTheFirstFreshRead)
{
    for (const char* d : kDerived)
        EXPECT_FALSE(grey(d)) << d << ": nothing read yet is not stale";
    for (const char* s : kSources)
        read(s);
    parameters.markStale();
    for (const char* d : kDerived)
        EXPECT_TRUE(grey(d)) << d;
    for (const char* s : kSources)
        read(s);
    for (const char* d : kDerived)
        EXPECT_FALSE(grey(d)) << d;
}

// A display made of two values is current only when both are: after a lost link the power
// stays grey until its current and its voltage have both been read again.
TEST_F(DerivedLook, PowerWaitsForBothOfItsSourcesAndAFailedReadGreysToo)
{
    for (const char* s : kSources)
        read(s);
    parameters.markStale();
    read("label_PAR_TEC1_Act_I");
    EXPECT_TRUE(grey("label_MonitorCH1ActualOutputPower"));
    EXPECT_FALSE(grey("label_Bar_ActCurrent1"));
    EXPECT_TRUE(grey("label_Bar_ActVoltage1"));
    read("label_PAR_TEC1_Act_U");
    EXPECT_FALSE(grey("label_MonitorCH1ActualOutputPower"));
    EXPECT_TRUE(grey("label_MonitorCH2ActualOutputPower")) << "the other channel is not read yet";

    parameters.readFailed(ParameterModel::seqOf("label_CurrentErrorNumber"));
    EXPECT_TRUE(grey("label_ErrorDescription"));
    EXPECT_FALSE(grey("label_MonitorCH1ActualOutputPower"));
}

}  // namespace
}  // namespace kelvix::monitor
