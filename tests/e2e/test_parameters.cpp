// The whole configuration against the simulated controller: the requests of a start-up and
// of a monitor refresh as the simulator saw them, and values written back through the
// window reaching the device within its limits, in the user's number format.

#include "KelvixRig.h"

#include "link/HexCodec.h"

#include <cstring>

namespace kelvix::test {
namespace {

std::uint32_t floatBits(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float bitsFloat(std::int32_t raw)
{
    float f;
    std::memcpy(&f, &raw, sizeof f);
    return f;
}

// The value count of a "?PX" request.
int bulkCount(const std::string& payload)
{
    return link::HexToUc(payload, 3);
}

TEST(Parameters, StartUpReadsLimitsThenValuesThenTextsAndEachRefreshReadsThreeBulks)
{
    KelvixRig rig;
    rig.start({"/IP", "@tcp"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); })) << rig.status().toStdString();

    // The start-up happens in one step: limits, then values in bulk, then display texts.
    std::vector<std::string> seen = rig.seen();
    const auto firstOf = [&](std::string_view prefix) {
        for (std::size_t k = 0; k < seen.size(); ++k)
            if (seen[k].rfind(prefix, 0) == 0)
                return k;
        return seen.size();
    };
    const std::size_t firstLimit = firstOf("?PL");
    ASSERT_LT(firstLimit, seen.size());
    std::vector<std::string> startUp(seen.begin() + static_cast<std::ptrdiff_t>(firstLimit),
                                     seen.begin() + static_cast<std::ptrdiff_t>(firstLimit + 278 + 8 + 12));
    for (std::size_t k = 0; k < 278; ++k)
        EXPECT_EQ(startUp[k].substr(0, 3), "?PL") << k;
    for (std::size_t k = 278; k < 286; ++k)
        EXPECT_EQ(startUp[k].substr(0, 3), "?PX") << k;
    for (std::size_t k = 286; k < 298; ++k)
        EXPECT_EQ(startUp[k].substr(0, 3), "?VB") << k;
    EXPECT_EQ(rig.countSeen("?PL"), 278);
    EXPECT_EQ(rig.status(), "Connected");

    for (int refresh = 0; refresh < 3; ++refresh) {
        rig.clearSeen();
        rig.cycle();
        std::vector<int> bulks;
        for (const std::string& r : rig.seen())
            if (r.rfind("?PX", 0) == 0)
                bulks.push_back(bulkCount(r));
        EXPECT_EQ(bulks, (std::vector<int>{50, 50, 6})) << "refresh " << refresh;
        EXPECT_EQ(rig.countSeen("?PL"), 0);
    }
    EXPECT_TRUE(rig.connected());
    EXPECT_NE(rig.window["label_PAR_OBJ1_TEMPERATURE"].text(), "NA");
}

struct WriteCase {
    const char* label;
    QLocale locale;
    QString typed;   // in the user's number format
    bool aboveMax;   // the typed value is beyond the device's maximum
    float expected;  // ignored when aboveMax: the maximum is expected
};

class WriteBack : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteBack, TypedValueReachesTheDeviceClampedToItsLimits)
{
    const WriteCase& c = GetParam();
    KelvixRig rig({}, c.locale);
    rig.start({"/IP", "@tcp"});
    ASSERT_TRUE(rig.cycleUntil([&] { return rig.connected(); }));
    rig.cycle();

    const std::uint32_t id = 0x00020014;  // CH1 target object temperature
    const std::optional<params::sParLimits> readLimits = rig.kelvix->commands().PAR_GetLimit(id, 1);
    ASSERT_TRUE(readLimits.has_value());
    const params::sParLimits limits = *readLimits;
    ASSERT_EQ(limits.type, params::kParFloat);

    rig.window["textBox_PAR_TEMP1_REGUL_NOM"].setText(c.typed);
    rig.kelvix->mainCycle().click("button_WriteConfig");
    rig.cycle();
    EXPECT_TRUE(rig.connected()) << rig.status().toStdString();
    EXPECT_EQ(rig.window["textBox_PAR_TEMP1_REGUL_NOM"].text(), "") << "a written entry is emptied";

    const std::optional<std::int32_t> readBack = rig.kelvix->commands().PAR_Get(id, 1);
    ASSERT_TRUE(readBack.has_value());
    const std::int32_t raw = *readBack;
    const float expected = c.aboveMax ? bitsFloat(static_cast<std::int32_t>(limits.maximum)) : c.expected;
    EXPECT_EQ(static_cast<std::uint32_t>(raw), floatBits(expected)) << bitsFloat(raw) << " vs " << expected;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, WriteBack,
    ::testing::Values(WriteCase{"english", QLocale(QLocale::English, QLocale::UnitedStates), "25.5", false, 25.5f},
                      WriteCase{"german", QLocale(QLocale::German, QLocale::Germany), "31,25", false, 31.25f},
                      WriteCase{"english_clamped", QLocale(QLocale::English, QLocale::UnitedStates), "100000", true, 0},
                      WriteCase{"german_clamped", QLocale(QLocale::German, QLocale::Germany), "100000,5", true, 0}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kelvix::test
