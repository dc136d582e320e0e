// Settings-dump lines: the CRC step, the line layout and the check of received lines.

#include "params/SettingsDump.h"

#include <gtest/gtest.h>

namespace kelvix::params {
namespace {

// Firmware identity that enters every CRC below; later tests change either number to show that a
// line's check depends on it.
const DumpFirmware k501Build123{501, 123};

TEST(SettingsDump, WorkedLinesAreReproduced)
{
    // The 26 upper-case hex digits are the id (8), the instance (2), the value (8) and the CRC
    // (8): here 00020014, 01, 41C80000, then 46D6BA1C.
    EXPECT_EQ(dumpLine(0x00020014, 1, 0x41C80000, k501Build123), "000200140141C8000046D6BA1C");  // 25.0 as a float
    EXPECT_EQ(dumpLine(0x00020000, 2, 2, k501Build123), "00020000020000000298FAC64B");
}

TEST(SettingsDump, CrcStepIsTheMsbFirstPolynomialOverTheWordsBigEndianBytes)
{
    // One word fed to the step equals its four bytes fed one at a time (each shifted to the top).
    const auto byteStep = [](std::uint32_t crc, std::uint8_t byte) {
        // The byte goes into the top eight bits of the register. Each of the eight rounds shifts
        // left and applies the polynomial only when the bit shifted out was set.
        crc ^= std::uint32_t{byte} << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        return crc;
    };
    std::uint32_t bytewise = 0xFFFFFFFFu;
    for (std::uint8_t b : {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38})
        bytewise = byteStep(bytewise, b);
    // Each word's bytes enter most significant first, so 0x31323334 stands for the bytes 31, 32,
    // 33, 34, and two word steps match the eight byte steps.
    EXPECT_EQ(CRC32Calc(CRC32Calc(0xFFFFFFFFu, 0x31323334u), 0x35363738u), bytewise);
    // The catalogue check value of CRC-32/MPEG-2 over "123456789".
    EXPECT_EQ(byteStep(bytewise, 0x39), 0x0376E6E7u);
    // With a zero register and a zero word no top bit is ever set, so the polynomial is never
    // applied.
    EXPECT_EQ(CRC32Calc(0, 0), 0u);
}

TEST(SettingsDump, EveryInputOfTheCrcChangesIt)
{
    const std::uint32_t base = CalcDownloadSettingsCRC(0x00020014, 1, 0x41C80000, k501Build123);
    EXPECT_NE(CalcDownloadSettingsCRC(0x00020015, 1, 0x41C80000, k501Build123), base);
    EXPECT_NE(CalcDownloadSettingsCRC(0x00020014, 2, 0x41C80000, k501Build123), base);
    EXPECT_NE(CalcDownloadSettingsCRC(0x00020014, 1, 0x41C80001, k501Build123), base);
    EXPECT_NE(CalcDownloadSettingsCRC(0x00020014, 1, 0x41C80000, DumpFirmware{502, 123}), base);
    EXPECT_NE(CalcDownloadSettingsCRC(0x00020014, 1, 0x41C80000, DumpFirmware{501, 124}), base);
    // A third, text member of the firmware identity enters the CRC as well.
    EXPECT_NE(CalcDownloadSettingsCRC(0x00020014, 1, 0x41C80000, DumpFirmware{501, 123, "4790-TEC SW G02     "}), base);
}

TEST(SettingsDump, ReceivedLinesAreParsedAndChecked)
{
    const auto good = parseDumpLine("000200140141c8000046d6ba1c");  // either case
    ASSERT_TRUE(good);
    EXPECT_EQ(good->id, 0x00020014u);
    EXPECT_EQ(good->instance, 1);
    EXPECT_EQ(good->value, 0x41C80000u);
    EXPECT_TRUE(dumpLineValid(*good, k501Build123));
    // The same line fails against another build, since the CRC covers the firmware.
    EXPECT_FALSE(dumpLineValid(*good, DumpFirmware{501, 1}));

    // Only the value's last digit differs (41C80001) and the CRC is kept, so the line parses but
    // fails the check.
    const auto altered = parseDumpLine("000200140141C8000146D6BA1C");
    ASSERT_TRUE(altered);
    EXPECT_FALSE(dumpLineValid(*altered, k501Build123));

    // Rejected: empty text, 25 and 27 digits, a non-hex digit, and a leading blank in place of a
    // digit.
    for (const char* bad : {"", "000200140141C8000046D6BA1", "000200140141C8000046D6BA1C0",
                            "000200140141C8000046D6BA1G", " 00200140141C8000046D6BA1C"})
        EXPECT_FALSE(parseDumpLine(bad)) << bad;
}

}  // namespace
}  // namespace kelvix::params
