// The error-number table and the error description shown for the current error number.

#include "params/ErrorTexts.h"

#include <gtest/gtest.h>

namespace kelvix::params {
namespace {

// The cases take both ends of a range (1 and 10 share one text), neighbouring single entries (11
// and 12, 183 and 184), numbers inside gaps (13, 35, 174) and numbers beyond either end (-1, 185,
// the largest int32), all of which give the gap text "...".
TEST(GetErrorText, RangesAndSingleEntriesAndTheGapsBetween)
{
    struct Case {
        std::int32_t number;
        QString text;
    } cases[] = {
        {0, "No Error"},
        {1, "Processor Error:\nMCU system malfunction"},
        {10, "Processor Error:\nMCU system malfunction"},
        {11, "RCK-7400 Emergency Stop"},
        {12, "RCK-7400 HMI Free Timeout"},
        {13, "..."},
        {21, "Parameter Error:\nInternal parameter system malfunction"},
        {22,
         "Parameter Error:\nParameter set corrupt (Configuration flash empty or defect)\n\nLoad .ini file saved prior "
         "to FW update, or Default.ini"},
        {35, "..."},
        {53, "UART Error:\nSend buffer overflow error"},
        {106,
         "TEC Power Output Error:\nResidual current too high. The Current difference between OUT+ and OUT- is too "
         "big.\nLAbs(I+ - I-) > Imax *0.1\n\nCheck output cables for insulation defects"},
        {164,
         QString::fromUtf8("InterBoard Connection Error:\n[7310-based Master only]\nMore than 3 Communication errors "
                           "per parameter set (time out, checksum, address, acknowledge,…)\n\nKeep IBC cable short")},
        {174, "..."},
        {182, "Temperature Stability not reached in specified time."},
        {183, "Communication Watchdog"},
        {184, "Display Format Argument String Syntax Error"},
        {185, "..."},
        {-1, "..."},
        {2147483647, "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetErrorText(c.number), c.text) << c.number;
}

TEST(GetErrorText, EveryNumberUpTo184HasAnEntryOrTheGapText)
{
    int withText = 0;
    // The sum written out below comes to 85 numbers with a text of their own, so an entry added to
    // or dropped from anywhere in 0 to 184 changes the count.
    for (int n = 0; n <= 184; ++n)
        if (GetErrorText(n) != "...")
            ++withText;
    // 0, 1-10, 11, 12, 20-33 (14), 36, 37, 50-53 (4), 60, 61, 100-111 (12), 120-123 (4), 130-134 (5),
    // 137-144 (8), 150-153 (4), 160-165 (6), 170-173 (4), 175, 176, 180-184 (5)
    EXPECT_EQ(withText, 1 + 10 + 1 + 1 + 14 + 2 + 4 + 2 + 12 + 4 + 5 + 8 + 4 + 6 + 4 + 2 + 5);
}

TEST(ErrorDescription, TheShownNumberIsReadAsAWholeNumberOrCountsAsZero)
{
    // A fixed English locale keeps the test independent of the machine's settings: "NA", an empty
    // text and "12.5" are not whole numbers and count as 0, giving "No Error", while "-1" is read
    // as a number and falls outside the table.
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(ErrorDescriptionOf("183", en), "Communication Watchdog");
    EXPECT_EQ(ErrorDescriptionOf("NA", en), "No Error");
    EXPECT_EQ(ErrorDescriptionOf("", en), "No Error");
    EXPECT_EQ(ErrorDescriptionOf("12.5", en), "No Error");
    EXPECT_EQ(ErrorDescriptionOf("-1", en), "...");
}

}  // namespace
}  // namespace kelvix::params
