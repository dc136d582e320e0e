// The error table: number ranges and their texts, exactly as the device documentation words them.

#include "params/ErrorTexts.h"

#include <iterator>

namespace kelvix::params {
namespace {

// One table row: an inclusive range of error numbers that share one text. The text is held as a
// UTF-16 literal, so GetErrorText builds the QString without any encoding conversion.
struct ErrorEntry {
    std::int32_t first;
    std::int32_t last;
    // Points at a string literal with static storage, so rows own nothing and the table can stay
    // constexpr.
    const char16_t* text;
};

// Numbers between the entries (and outside 0..184) have no text of their own.
constexpr ErrorEntry kErrors[] = {
    {0, 0, u"No Error"},
    {1, 10, u"Processor Error:\nMCU system malfunction"},
    {11, 11, u"RCK-7400 Emergency Stop"},
    {12, 12, u"RCK-7400 HMI Free Timeout"},
    {20, 21, u"Parameter Error:\nInternal parameter system malfunction"},
    {22, 22,
     u"Parameter Error:\nParameter set corrupt (Configuration flash empty or defect)\n\nLoad .ini file saved prior to "
     u"FW update, or Default.ini"},
    {23, 23,
     u"Parameter Error:\nParameter set incompatible with current firmware version\n\nLoad .ini file saved prior to FW "
     u"update, or Default.ini"},
    {24, 24, u"Parameter Error:\nFirmware does not recognize valid device"},
    {25, 25, u"Parameter Error:\nInternal parameter system malfunction (Access to a non-existing instance)"},
    {26, 26, u"Parameter Error:\nInternal limit system malfunction"},
    {27, 27, u"Parameter Error:\nParameter write or read wrong datatype function used"},
    {28, 28, u"Parameter Error:\nParameter write value out of range"},
    {29, 29, u"Parameter Error:\nParameter save to flash called from interrupt."},
    {30, 30, u"Power Supply Error:\nInput voltage net < Hard Limit"},
    {31, 31, u"Power Supply Error:\nInput voltage net > Hard Limit"},
    {32, 32, u"Power Supply Error:\nInternal Medium Voltage power net < Hard Limit"},
    {33, 33, u"Power Supply Error:\nInternal Medium Voltage power net > Hard Limit"},
    {36, 36, u"Power Supply Error:\nInternal 3.3V power net < Hard Limit"},
    {37, 37, u"Power Supply Error:\nInternal 3.3V power net > Hard Limit"},
    {50, 50, u"Flash Error:\nOn-board flash failure\nWrite Timeout"},
    {51, 51, u"Flash Error:\nOn-board flash failure\nErase Timeout"},
    {52, 52, u"Flash Error:\nOn-board flash failure\nInvalid Address"},
    {53, 53, u"UART Error:\nSend buffer overflow error"},
    {60, 60, u"Temperature Error:\nDevice running too hot"},
    {61, 61, u"External Hardware Error:\nCommunication error with I/O hardware during factory test"},
    {100, 100,
     u"TEC Power Output Error:\nOvercurrent (positive) at OUT+\n[Channel CHx according to instance]\n\nCurrent > "
     u"'Current Error Threshold' [user set]"},
    {101, 101,
     u"TEC Power Output Error:\nOvercurrent (negative) at OUT+\n[Channel CHx according to instance]\n\n|Current| > "
     u"'Current Error Threshold' [user set]"},
    {102, 102,
     u"TEC Power Output Error:\nOvercurrent (positive) at OUT-\n[Channel CHx according to instance]\n\nCurrent > "
     u"'Current Error Threshold' [user set]"},
    {103, 103,
     u"TEC Power Output Error:\nOvercurrent (negative) at OUT-\n[Channel CHx according to instance]\n\n|Current| > "
     u"'Current Error Threshold' [user set]"},
    {104, 104,
     u"TEC Power Output Error:\nOvervoltage at OUT+\n[Channel CHx according to instance]\n\nVoltage > 'Voltage Error "
     u"Threshold' [user set]"},
    {105, 105,
     u"TEC Power Output Error:\nOvervoltage at OUT-\n[Channel CHx according to instance]\n\nVoltage > 'Voltage Error "
     u"Threshold' [user set]"},
    {106, 106,
     u"TEC Power Output Error:\nResidual current too high. The Current difference between OUT+ and OUT- is too "
     u"big.\nLAbs(I+ - I-) > Imax *0.1\n\nCheck output cables for insulation defects"},
    {107, 107, u"TEC Power Output Error:\nOverall current monitoring\nFast switch off (reacts within 10 us)"},
    {108, 108,
     u"TEC Power Output Error:\nOutput Stage is in saturation for more than 1ms (by default)\n\nCheck input current is "
     u"sufficient and Vout not set too close to Vin. Try to reduce the 'Current Limitation' or 'Voltage Limitation' in "
     u"the Operation tab!"},
    {109, 109,
     u"TEC Power Output Error:\nCurrents through Drivers OUT+ and OUT- too unequal\n[Channel CHx according to "
     u"instance]\n\nLeak current at output, faulty current detection"},
    {110, 110, u"TEC Power Output Error:\nAllowed total output power reached\n\nReduce Output Power"},
    {111, 111,
     u"TEC Power Output Error:\nThe connected load has a too low resistance in compare to the input voltage.\n\nReduce "
     u"the output current or input voltage.\nExample calculation for I out > (IMAX * 2/3):\nMinR = (VIN * 13%) / (IMAX "
     u"* 2/3)"},
    {120, 120,
     u"Current Measurement Error:\nOffset during initialization of OUT+ current monitor too high\n[Channel CHx "
     u"according to instance]"},
    {121, 121,
     u"Current Measurement Error:\nOffset during initialization of OUT+ current monitor too low\n[Channel CHx "
     u"according to instance]"},
    {122, 122,
     u"Current Measurement Error:\nOffset during initialization of OUT- current monitor too high\n[Channel CHx "
     u"according to instance]"},
    {123, 123,
     u"Current Measurement Error:\nOffset during initialization of OUT- current monitor too low\n[Channel CHx "
     u"according to instance]"},
    {130, 130, u"Object Temperature Measurement Circuit Initialization failure:\nWrong detected ready signal"},
    {131, 131, u"Object Temperature Measurement Circuit failure:\nConfiguration read back failed"},
    {132, 132, u"Object Temperature Measurement Error:\nExternal ADC supply voltage out of range\n(-5% < AVDD < +5%)"},
    {133, 133, u"Object Temperature Measurement Error:\n23bit ADC raw value below safety margin\n(< 500000 [6%])"},
    {134, 134,
     u"Object Temperature Measurement Error:\n23bit ADC raw value above safety margin\n(> 8350000 [99.5%]).\nOr the "
     u"measured resistance is > 1MOhm."},
    {137, 137,
     u"Object Temperature Measurement Error:\nMeasured object temperature < 'Lower Error Threshold' [user set]"},
    {138, 138,
     u"Object Temperature Measurement Error:\nMeasured object temperature > 'Upper Error Threshold' [user set]"},
    {139, 139,
     u"Object Temperature Measurement Error:\nChange in measured object temperature too fast (outpacing thermal "
     u"inertia)\n\n(Value > 'Max Temp Change' [user set])"},
    {140, 140, u"Sink Temperature Measurement Error:\n12bit ADC raw value below safety margin\n(< 40 [1%])"},
    {141, 141, u"Sink Temperature Measurement Error:\n12bit ADC raw value above safety margin\n(> 4050 [99%])"},
    {142, 142, u"Sink Temperature Measurement Error:\nMeasured sink temperature < 'Lower Error Threshold' [user set]"},
    {143, 143, u"Sink Temperature Measurement Error:\nMeasured sink temperature > 'Upper Error Threshold' [user set]"},
    {144, 144,
     u"Sink Temperature Measurement Error:\nChange in measured sink temperature too fast (outpacing thermal "
     u"inertia)\n\n(Value > 'Max Temp Change' [user set])"},
    {150, 150, u"Object Temperature Measurement Circuit failure:\nReady signal is out of synchronization"},
    {151, 151, u"Object Temperature Measurement Circuit failure:\nSeveral times the same ADC value read"},
    {152, 152, u"Object Temperature Measurement Circuit failure:\nADS Self Check failed\nIRs out of range"},
    {153, 153, u"Object Temperature Measurement Circuit failure:\nADS Self Check failed\nVRef out of range"},
    {160, 160,
     u"InterBoard Connection Error:\n[7310-based Master only]\nNo slave device detected via IBC\n\nNo device, no "
     u"cable?"},
    {161, 161, u"InterBoard Connection Error:\n[7310-based Master only]\nDetected slave is not a TEC-7310"},
    {162, 162, u"InterBoard Connection Error:\n[7310-based Master only]\nMaster and slave have different FW version"},
    {163, 163, u"InterBoard Connection Error:\n[7310-based Master only]\nMaster and slave have different FW build"},
    {164, 164,
     u"InterBoard Connection Error:\n[7310-based Master only]\nMore than 3 Communication errors per parameter set "
     u"(time out, checksum, address, acknowledge,…)\n\nKeep IBC cable short"},
    {165, 165,
     u"InterBoard Connection Error:\n[7310-based Slave only] (and only visible when slave being monitored):\nSlave is "
     u"in error mode due to error occurred in master device\n\nPlease diagnose master"},
    {170, 170, u"Auto Tune Progress Error:\nLess than 3% of progress advancement in 5/60 minutes"},
    {171, 171,
     u"Auto Tune Error:\nAuto tuning failures at three consecutive attempts due to more than 40% discrepancy in "
     u"temperature"},
    {172, 172,
     u"Auto Tune Error:\nAuto tuning failures at three consecutive attempts due to more than 40% discrepancy in "
     u"waveform period"},
    {173, 173,
     u"Auto Tune Error:\nThe Temperature Controller is in its limitation or is not running.\n\nMake sure the "
     u"Temperature Controller is Running and the Temperature has equalized before you start the Auto Tuning."},
    {175, 175,
     u"Fan Control Error:\nFan Speed Regulation runs in limitation\nActual Fan Speed < 60% of Nominal Fan Speed\nwhile "
     u"12s"},
    {176, 176, u"Fan Control Error:\nFan is blocked\nNo rotation while 10s"},
    {180, 180, u"Lookup Table Error:\nUnknown Instruction"},
    {181, 181, u"Lookup Table Error:\nMisuse of an Instruction"},
    {182, 182, u"Temperature Stability not reached in specified time."},
    {183, 183, u"Communication Watchdog"},
    {184, 184, u"Display Format Argument String Syntax Error"},
};

}  // namespace

// Looks the number up in kErrors by linear search. The rows ascend and their ranges do not
// overlap, so at most one matches and row order only affects speed.
QString GetErrorText(std::int32_t ErrorNumber)
{
    // For example, 5 falls in 1..10 and gets the processor text, and 21 shares the text of 20,
    // while 34, -1 and 185 match no row.
    for (const ErrorEntry& e : kErrors)
        if (ErrorNumber >= e.first && ErrorNumber <= e.last)
            return QString::fromUtf16(e.text);
    // This is the result for gaps between rows and for numbers outside 0..184.
    return QStringLiteral("...");
}

// Turns an error number held as text into its description, parsing it with the given locale rather
// than the C locale.
QString ErrorDescriptionOf(const QString& errorNumberText, const QLocale& locale)
{
    bool ok = false;
    // Surrounding blanks are trimmed first, so " 184 " reads as 184 and yields the display-string
    // syntax text.
    const int number = locale.toInt(errorNumberText.trimmed(), &ok);
    // Text that does not parse as an int, such as empty text, letters or a number out of int
    // range, falls back to number 0. The result is then "No Error" rather than "...".
    return GetErrorText(ok ? number : 0);
}

}  // namespace kelvix::params
