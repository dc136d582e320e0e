// The simulated controller serves the program's whole catalogue: every (identifier, instance)
// answers "?PL", "?PR" and "?PX" with a sensible type and limits, writes respect limits and
// permissions, drop-downs span exactly their entries, display texts round-trip and the
// identity values agree with each other.

#include "SimPayloads.h"

#include "CatalogueParameters.h"
#include "ParameterIds.h"
#include "SimDevice.h"

#include "params/CatalogueRow.h"
#include "params/DisplayString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>

using namespace kelvix;
using namespace kelvix::sim;
using namespace kelvix::sim::test;
using params::CatalogueRow;

namespace {

using Key = std::pair<std::uint32_t, std::uint8_t>;

constexpr int kFloat = 0;
constexpr int kInt = 1;

// Fixture for the catalogue tests: each test gets a fresh SimDevice powered up at t0 and a client
// bound to it, and every helper query is asked at that same t0.
class SimCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { device.powerUp(t0); }

    // Sends "?PL" for the pair and parses the reply into Limits, whose type is compared with kInt
    // and kFloat.
    Limits limits(std::uint32_t id, std::uint8_t inst)
    {
        return parseLimits(client.ask(parQuery("?PL", id, inst), t0));
    }
    // Sends "?PR" and returns the reply's hex as 32 raw bits; a float row's value must be bit_cast
    // to float before it can be compared with minF and maxF.
    std::uint32_t read(std::uint32_t id, std::uint8_t inst)
    {
        return link::HexToUl(client.ask(parQuery("?PR", id, inst), t0));
    }

    // Numeric and drop-down rows, one per (identifier, instance), in walk order.
    static std::vector<const CatalogueRow*> distinctRows()
    {
        // Text rows are skipped, and the set keeps only the first row of each (identifier,
        // instance), so two rows that show the same value give a single entry in catalogue order.
        std::vector<const CatalogueRow*> rows;
        std::set<Key> seen;
        for (const CatalogueRow& row : params::catalogue()) {
            if (!row.isText() && seen.insert({row.identifier, row.instance}).second)
                rows.push_back(&row);
        }
        return rows;
    }

    // The client is declared after the device and is constructed from it, so this member order has
    // to stay.
    SimDevice device;
    SimClient client{device};
    Clock::time_point t0 = Clock::now();
};

// Shown with factor 0.01 or 0.1, or with no decimals: counted things, stored as integers.
bool countLike(const CatalogueRow& row)
{
    // True for drop-downs, rows without decimals, or a factor strictly between 0 and 1: factor 0.1
    // gives true, while factor 1 with two decimals gives false, and such a row must answer float
    // limits.
    return row.isDropDown() || row.decimals == 0 || (row.factor > 0 && row.factor < 1);
}

// Takes the text between the last ']' and the '[' before it, so "Target Object Temp [°C]" gives
// "°C"; without a ']' or a '[' before it, the unit is empty and no range in the table matches.
std::string_view unitOf(std::string_view caption)
{
    const auto close = caption.rfind(']');
    const auto open = caption.rfind('[', close);
    return close == std::string_view::npos || open == std::string_view::npos
               ? std::string_view{}
               : caption.substr(open + 1, close - open - 1);
}

}  // namespace

TEST_F(SimCatalogueTest, EveryRowAnswersLimitsAndAValueWithinThem)
{
    // Counts every non-text row, repeated pairs included, so the total is compared with the
    // catalogue's own numeric and drop-down count.
    int numeric = 0;
    for (const CatalogueRow& row : params::catalogue()) {
        if (row.isText())
            continue;
        SCOPED_TRACE(testing::Message() << "seq " << row.seq << " " << row.valueLabel);
        ++numeric;
        const Limits l = limits(row.identifier, row.instance);
        const std::uint32_t value = read(row.identifier, row.instance);
        // ASSERT, because the limit checks that follow read the limits with the accessor for the
        // wrong type if the type is wrong.
        ASSERT_EQ(l.type, countLike(row) ? kInt : kFloat);
        if (l.type == kInt) {
            EXPECT_LE(l.minI(), l.maxI());
            // Integer limits are signed, so the raw bits are reinterpreted as int32 before
            // comparing; a negative value read as uint32 would otherwise exceed any maximum.
            EXPECT_GE(static_cast<std::int32_t>(value), l.minI());
            EXPECT_LE(static_cast<std::int32_t>(value), l.maxI());
        } else {
            const float v = std::bit_cast<float>(value);
            // The finite check comes first, so that a NaN or infinite bound fails here with one
            // clear message instead of through several comparisons below.
            ASSERT_TRUE(std::isfinite(l.minF()) && std::isfinite(l.maxF()) && std::isfinite(v));
            // Float limits must be a real interval, whereas integer limits may have min equal to
            // max.
            EXPECT_LT(l.minF(), l.maxF());
            EXPECT_GE(v, l.minF());
            EXPECT_LE(v, l.maxF());
        }
    }
    EXPECT_EQ(numeric, params::kNumericAndDropDownCount);
}

TEST_F(SimCatalogueTest, MeasuredValuesStayWithinTheirLimitsWhileRunning)
{
    // Channel 1 heats, channel 2 cools, both at full current limit on the way.
    const auto at = t0 + std::chrono::minutes(3);
    // setResult returns 0 when the device accepts the write; each value is sent as the raw bits of
    // the float or integer.
    ASSERT_EQ(setResult(client, parSet(par::kTargetTemperature, 1, bits(90.0f)), t0), 0);
    ASSERT_EQ(setResult(client, parSet(par::kTargetTemperature, 2, bits(-5.0f)), t0), 0);
    for (std::uint8_t ch : {1, 2})
        ASSERT_EQ(setResult(client, parSet(par::kOutputEnable, ch, bits(1)), t0), 0);
    // The device state is asked three minutes after the settings, so the measured values below
    // have changed since power-up.
    ASSERT_EQ(client.ask("?DS", at), "02");
    int checked = 0;
    for (const CatalogueRow* row : distinctRows()) {
        // Only values the device measures or reports are checked here; settings are covered by the
        // first test.
        if (!row->displayOnly())
            continue;
        SCOPED_TRACE(row->valueLabel);
        // Both queries use the later time point, not t0, so the limits and values are those of the
        // running device.
        const Limits l = parseLimits(client.ask(parQuery("?PL", row->identifier, row->instance), at));
        const std::uint32_t raw = link::HexToUl(client.ask(parQuery("?PR", row->identifier, row->instance), at));
        if (l.type == kInt) {
            EXPECT_GE(static_cast<std::int32_t>(raw), l.minI());
            EXPECT_LE(static_cast<std::int32_t>(raw), l.maxI());
        } else {
            EXPECT_GE(std::bit_cast<float>(raw), l.minF());
            EXPECT_LE(std::bit_cast<float>(raw), l.maxF());
        }
        ++checked;
    }
    EXPECT_EQ(checked, params::kDisplayOnlyNumericCount);  // each display-only row has a pair of its own
}

TEST_F(SimCatalogueTest, BulkReadsInWalkOrderMatchSingleReads)
{
    // The program's full read: all numeric and drop-down rows, 50 per "?PX".
    std::vector<Key> pairs;
    // Unlike distinctRows, repeated pairs stay in, because the program's read walks every non-text
    // row.
    for (const CatalogueRow& row : params::catalogue()) {
        if (!row.isText())
            pairs.emplace_back(row.identifier, row.instance);
    }
    int requests = 0;
    // Chunks of 50 with a shorter last one: 377 pairs would give seven full chunks and one of 27,
    // so eight requests means between 351 and 400 pairs.
    for (std::size_t first = 0; first < pairs.size(); first += 50) {
        const auto chunk = std::span(pairs).subspan(first, std::min<std::size_t>(50, pairs.size() - first));
        const std::string values = client.ask(bulkRead(chunk), t0);
        // Each value in the reply is 8 hex digits, so value i starts at offset 8 * i.
        ASSERT_EQ(values.size(), 8 * chunk.size());
        for (std::size_t i = 0; i < chunk.size(); ++i)
            EXPECT_EQ(link::HexToUl(values, 8 * i), read(chunk[i].first, chunk[i].second))
                << std::hex << chunk[i].first;
        ++requests;
    }
    EXPECT_EQ(requests, 8);
}

TEST_F(SimCatalogueTest, FloatSettingsStayWithinTheRangesOfTheirUnit)
{
    struct Range {
        std::string_view unit;
        float min, max;
    };
    // Rows whose unit is not in this table are skipped and not counted.
    const Range ranges[] = {
        {"°C", -100, 200}, {"A", -20, 20}, {"V", 0, 30}, {"%", -100, 100}, {"%/°C", 0, 1000}, {"°C/s", 0, 100},
    };
    int checked = 0;
    for (const CatalogueRow* row : distinctRows()) {
        // Only editable float settings; countLike rows are integers, so their limits are not in
        // physical units.
        if (row->displayOnly() || countLike(*row))
            continue;
        const auto unit = unitOf(row->caption);
        // The units in the table are distinct, so each row matches at most one range and is
        // counted at most once.
        for (const Range& r : ranges) {
            if (unit != r.unit)
                continue;
            const Limits l = limits(row->identifier, row->instance);
            EXPECT_GE(l.minF(), r.min) << row->valueLabel;
            EXPECT_LE(l.maxF(), r.max) << row->valueLabel;
            ++checked;
        }
    }
    // At least 81 rows must have matched a unit, so a change in caption format that breaks unitOf
    // fails here rather than checking nothing.
    EXPECT_GT(checked, 80);
    // The PID values and the limits a user sets most.
    struct Expected {
        std::uint32_t id;
        float min, max;
    };
    // Exact limits for channel 2 of the most-used settings, each of which must also be a float.
    const Expected expected[] = {
        {par::kTargetTemperature, -100, 200},
        {par::kCurrentLimit, 0, 20},
        {par::kVoltageLimit, 0, 30},
        {par::kSetCurrent, -20, 20},
        {par::kKp, 0, 1000},
        {par::kTi, 0, 1000},
        {par::kTd, 0, 1000},
    };
    for (const Expected& e : expected) {
        const Limits l = limits(e.id, 2);
        EXPECT_EQ(l.type, kFloat);
        EXPECT_FLOAT_EQ(l.minF(), e.min) << std::hex << e.id;
        EXPECT_FLOAT_EQ(l.maxF(), e.max) << std::hex << e.id;
    }
}

TEST_F(SimCatalogueTest, WritesRespectLimitsAndPermissions)
{
    // A pair counts as having an input if any of its rows is not display-only; the map's default
    // false combined with |= gives that "any".
    std::map<Key, bool> hasInput;
    for (const CatalogueRow& row : params::catalogue())
        hasInput[{row.identifier, row.instance}] |= !row.displayOnly();

    for (const CatalogueRow* row : distinctRows()) {
        SCOPED_TRACE(testing::Message() << "seq " << row->seq << " " << row->valueLabel);
        const std::uint32_t id = row->identifier;
        const std::uint8_t inst = row->instance;
        const Limits l = limits(id, inst);
        const std::uint32_t before = read(id, inst);
        // Writable exactly when a row binds it to an input; the sink filter reset is written
        // by its button although the row only shows it.
        const bool writable = hasInput[{id, inst}] || id == par::kSinkFilterReset;
        // Writing back the pair's current value must still be refused, which shows the refusal
        // comes from the permission and not from the value.
        if (!writable) {
            EXPECT_EQ(setResult(client, parSet(id, inst, before), t0), static_cast<int>(DeviceError::ReadOnly));
            continue;
        }
        if (id == par::kDeviceAddress)
            continue;  // moving the device away is covered elsewhere
        // A trigger reads 0 again once the device has acted on it.
        const std::uint32_t stays = id == par::kSinkFilterReset ? 0 : l.max;
        // l.min and l.max are raw bits, so they are written unchanged for both integer and float
        // rows.
        EXPECT_EQ(setResult(client, parSet(id, inst, l.min), t0), 0);
        EXPECT_EQ(setResult(client, parSet(id, inst, l.max), t0), 0);
        EXPECT_EQ(read(id, inst), stays);
        std::vector<std::uint32_t> outside;
        if (l.type == kInt) {
            // One step beyond each integer limit, left out where that step would overflow int32.
            if (l.maxI() < INT32_MAX)
                outside.push_back(bits(l.maxI() + 1));
            if (l.minI() > INT32_MIN)
                outside.push_back(bits(l.minI() - 1));
        } else {
            // For floats, the next representable value beyond each limit and a NaN must all be
            // refused.
            outside = {bits(std::nextafter(l.maxF(), INFINITY)), bits(std::nextafter(l.minF(), -INFINITY)),
                       bits(std::nanf(""))};
        }
        for (std::uint32_t raw : outside)
            EXPECT_EQ(setResult(client, parSet(id, inst, raw), t0), static_cast<int>(DeviceError::ValueOutOfRange));
        EXPECT_EQ(read(id, inst), stays);  // refused writes change nothing
        // Restores the power-up value so later rows see the device as it started.
        EXPECT_EQ(setResult(client, parSet(id, inst, before), t0), 0);
    }
}

// No fixture: each case builds its own identity and device, since the drop-down lists depend on
// the device type and hardware version.
TEST(SimCatalogueChips, DropDownLimitsCoverExactlyTheirEntries)
{
    // The current-source lists depend on the measurement chip of the device type.
    struct Case {
        std::int32_t deviceType;
        std::int32_t hardwareVersion;
        params::MeasurementChip chip;
        std::int32_t currentSource2OutMax;
    };
    const Case cases[] = {
        {7320, 150, params::MeasurementChip::Ads1220, 6},
        {7310, 150, params::MeasurementChip::Ads1247, 4},
        {7370, 300, params::MeasurementChip::Ads1220, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceType);
        DeviceIdentity identity;
        identity.deviceType = c.deviceType;
        identity.hardwareVersion = c.hardwareVersion;
        SimDevice device(identity);
        SimClient client(device);
        const auto t = Clock::now();
        device.powerUp(t);
        EXPECT_EQ(measurementChip(c.deviceType, c.hardwareVersion), c.chip);
        for (const CatalogueRow& row : params::catalogue()) {
            if (!row.isDropDown())
                continue;
            SCOPED_TRACE(row.valueLabel);
            // The entries of one row for the chip; the limits must be the smallest and largest
            // deviceValue, and every entry in between has to be accepted.
            const auto entries = params::entriesFor(row, c.chip);
            ASSERT_FALSE(entries.empty());
            const auto [lo, hi] = std::minmax_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                return a.deviceValue < b.deviceValue;
            });
            const Limits l = parseLimits(client.ask(parQuery("?PL", row.identifier, row.instance), t));
            EXPECT_EQ(l.type, kInt);
            EXPECT_EQ(l.minI(), lo->deviceValue);
            EXPECT_EQ(l.maxI(), hi->deviceValue);
            if (row.identifier == 0x000200D9) {  // "Current Source 2 Out*"
                EXPECT_EQ(l.maxI(), c.currentSource2OutMax);
            }
            const std::uint32_t before = link::HexToUl(client.ask(parQuery("?PR", row.identifier, row.instance), t));
            for (const auto& entry : entries)
                EXPECT_EQ(setResult(client, parSet(row.identifier, row.instance, bits(entry.deviceValue)), t), 0);
            // One below the smallest and one above the largest entry are refused; values between
            // entries are not tried.
            for (std::int32_t beyond : {lo->deviceValue - 1, hi->deviceValue + 1})
                EXPECT_EQ(setResult(client, parSet(row.identifier, row.instance, bits(beyond)), t),
                          static_cast<int>(DeviceError::ValueOutOfRange));
            // Restores the value read before; the result is not checked.
            setResult(client, parSet(row.identifier, row.instance, before), t);
        }
    }
}

TEST_F(SimCatalogueTest, DisplayTextsRoundTripOnEveryLine)
{
    int texts = 0;
    for (const CatalogueRow& row : params::catalogue()) {
        if (!row.isText())
            continue;
        SCOPED_TRACE(row.valueLabel);
        ++texts;
        // The power-up text passes the program's own format check, so writing it back works.
        const std::string initial = client.ask(bigRead(row.identifier, row.instance), t0);
        const std::uint32_t length = link::HexToUi(initial, 0);
        std::vector<std::uint8_t> bytes(length);
        link::HexToUcArray(bytes, initial, length, 6);
        // check_DisplayString must return false for the power-up text.
        EXPECT_FALSE(params::check_DisplayString(bytes.data(), bytes.size()));

        // Uses the instance and identifier, so each row writes a different text: instance 1 of
        // identifier 5 gives "L1 {1000;5;2;6}".
        const std::string text =
            "L" + std::to_string(row.instance) + " {1000;" + std::to_string(row.identifier) + ";2;6}";
        ASSERT_EQ(setResult(client, bigWrite(row.identifier, row.instance, text), t0), 0);
        const std::string answer = client.ask(bigRead(row.identifier, row.instance), t0);
        // The reported length counts the terminating zero, one more than text.size().
        EXPECT_EQ(link::HexToUi(answer, 0), text.size() + 1);
        // Filled with '?' so that bytes the reply does not supply show up in the comparison.
        std::string back(text.size() + 1, '?');
        link::HexToUcArray(std::span(reinterpret_cast<std::uint8_t*>(back.data()), back.size()), answer, back.size(),
                           6);
        EXPECT_EQ(back, text + '\0');
    }
    EXPECT_EQ(texts, params::kDisplayTextCount);
    // The longest text that fits: 231 characters and the zero; one more is refused.
    EXPECT_EQ(setResult(client, bigWrite(par::kValDisplayStartupText, 4, std::string(231, 'x')), t0), 0);
    EXPECT_EQ(setResult(client, bigWrite(par::kValDisplayStartupText, 4, std::string(232, 'x')), t0),
              static_cast<int>(DeviceError::ValueOutOfRange));
}

TEST(SimIdentity, IdentityValuesAgreeWithEachOther)
{
    struct Case {
        std::uint16_t version, build;
        std::int32_t deviceType, hardwareVersion, serialNumber;
    };
    const Case cases[] = {{501, 1, 7320, 150, 12345}, {505, 0x1234, 7310, 220, 987654}};
    for (const Case& c : cases) {
        DeviceIdentity identity;
        identity.version = c.version;
        identity.build = c.build;
        identity.deviceType = c.deviceType;
        identity.hardwareVersion = c.hardwareVersion;
        identity.serialNumber = c.serialNumber;
        SimDevice device(identity);
        SimClient client(device);
        const auto t = Clock::now();
        // The "?VI" reply holds the version at offset 0 and the build at offset 4; both must equal
        // the parameter reads.
        const std::string vi = client.ask("?VI", t);
        auto readPar = [&](std::uint32_t id) { return link::HexToUl(client.ask(parQuery("?PR", id, 1), t)); };
        // Reads the 16-bit value of an identifier for instance 1, which should mirror the 32-bit
        // parameter.
        auto readVal = [&](std::uint32_t id) { return link::HexToUl(client.ask("?VR" + hex4(id) + "01", t)); };
        EXPECT_EQ(link::HexToUi(vi, 0), c.version);
        EXPECT_EQ(readPar(par::kFirmwareVersion), c.version);
        EXPECT_EQ(link::HexToUi(vi, 4), c.build);
        EXPECT_EQ(readPar(par::kBuildNumber), c.build);
        EXPECT_EQ(readPar(par::kDeviceType), static_cast<std::uint32_t>(c.deviceType));
        EXPECT_EQ(readVal(par::kValDeviceType), static_cast<std::uint32_t>(c.deviceType));
        EXPECT_EQ(readPar(par::kHardwareVersion), static_cast<std::uint32_t>(c.hardwareVersion));
        EXPECT_EQ(readVal(par::kValHardwareVersion), static_cast<std::uint32_t>(c.hardwareVersion));
        EXPECT_EQ(readPar(par::kSerialNumber), static_cast<std::uint32_t>(c.serialNumber));
        EXPECT_LE(readPar(par::kMinFirmwareVersion), c.version);  // the running firmware may be kept

        // A factory write of the device type is what the 16-bit value and the identity show.
        ASSERT_EQ(setResult(client, parSet(par::kDeviceType, 1, 7390), t), 0);
        EXPECT_EQ(readVal(par::kValDeviceType), 7390u);
        // The write also changes the identity the device reports, not only the stored value.
        EXPECT_EQ(device.identity().deviceType, 7390);
    }
}
