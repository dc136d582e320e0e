// "?SD": the simulated controller checks a settings-dump line against its own firmware and
// stores the value of a line that is right.

#include "SimTestClient.h"

#include "ParameterIds.h"
#include "SimDevice.h"
#include "params/SettingsDump.h"

#include <gtest/gtest.h>

#include <bit>

using namespace kelvix;
using namespace kelvix::sim;
using par::kTargetTemperature;

namespace {

// One test builds a device whose firmware build is 123, so its own firmware is {501, 123}. It then
// sends "?SD" with each dump line and checks the verdict digit. The verdicts shown are: 0 for an
// accepted line, in upper or lower case; 1 for a line made for another build or version, or with
// one altered digit; 2 for a line one digit short or with a non-hex character; 3 for an unknown
// parameter or a value beyond the target's limits. Before each case the target temperature is
// forced to 0. Afterwards it must hold the bits of 25.0 only when the verdict is 0, and still be 0
// otherwise.
TEST(SimSettingsDownload, LinesAreJudgedAgainstTheDevicesFirmwareAndAcceptedOnesApplied)
{
    DeviceIdentity identity;
    identity.build = 123;
    SimDevice device(identity);
    sim::test::SimClient client(device);
    const auto t = Clock::now();
    const params::DumpFirmware own{501, 123};
    const std::uint32_t bits25 = std::bit_cast<std::uint32_t>(25.0f);
    const std::uint32_t bits1000 = std::bit_cast<std::uint32_t>(1000.0f);  // beyond the target's limits

    struct Case {
        const char* name;
        std::string line;
        const char* verdict;
    } cases[] = {
        {"worked_line", "000200140141C8000046D6BA1C", "0"},
        {"lower_case", "000200140141c8000046d6ba1c", "0"},
        {"other_build", params::dumpLine(kTargetTemperature, 1, bits25, params::DumpFirmware{501, 124}), "1"},
        {"other_version", params::dumpLine(kTargetTemperature, 1, bits25, params::DumpFirmware{500, 123}), "1"},
        {"value_altered", "000200140141C8000146D6BA1C", "1"},
        {"short", "000200140141C8000046D6BA1", "2"},
        {"not_hex", "00020014014XC8000046D6BA1C", "2"},
        {"unknown_parameter", params::dumpLine(0x7FFF0000, 1, 0, own), "3"},
        {"beyond_limits", params::dumpLine(kTargetTemperature, 1, bits1000, own), "3"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(device.forceValue(kTargetTemperature, 1, 0));
        EXPECT_EQ(client.ask("?SD" + c.line, t), c.verdict) << c.name;
        const std::uint32_t expected = std::string_view(c.verdict) == "0" ? bits25 : 0u;
        EXPECT_EQ(device.parameter(kTargetTemperature, 1)->value, expected) << c.name;
    }
}

}  // namespace
