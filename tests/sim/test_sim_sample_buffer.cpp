// The simulated controller's sample buffer: recording at the rate "Control Speed" selects, the
// pointer query, data reads of up to 50 values with "more", the 16-bit wrap and the counter
// test pattern.

#include "SimPayloads.h"

#include "ParameterIds.h"
#include "params/Payloads.h"

#include <gtest/gtest.h>

#include <bit>

namespace kelvix::sim {
namespace {

using namespace std::chrono_literals;
namespace payload = params::payload;

// Drives the simulated controller's sample buffer through a SimClient and passes every request's
// time explicitly, so the number of samples recorded between two pointer queries depends only on
// the time gap and the rate set by Control Speed. The fixture builds a SimDevice of one device
// type, and SimSamples80 picks another type whose fast rate differs. pointer asks for the write
// position with RSpointer, and read asks for a stretch of one signal with RSdata and decodes the
// answer with decodeRead. With the counter pattern on, each stored value is its index plus the
// signal number divided by 10, so positions, chunking and the wrap can be checked exactly.
struct Read {
    std::uint16_t next = 0;
    bool more = false;
    std::vector<float> values;
};

// The answer is read at fixed offsets: four hex digits of next position, two of the more flag,
// four of the count n, then n floats of eight hex digits each from offset 10, so 50 values make
// 410 characters.
Read decodeRead(std::string_view a)
{
    Read r;
    r.next = static_cast<std::uint16_t>(link::HexToUi(a, 0));
    r.more = link::HexToUc(a, 4) == 1;
    const std::uint32_t n = link::HexToUi(a, 6);
    EXPECT_EQ(a.size(), 10 + 8 * n);
    for (std::uint32_t k = 0; k < n; ++k)
        r.values.push_back(link::HexToFloat(a, 10 + 8 * k));
    return r;
}

class SimSamples : public ::testing::Test {
protected:
    explicit SimSamples(std::int32_t deviceType = 7320) : device(identity(deviceType)) {}
    static DeviceIdentity identity(std::int32_t type)
    {
        DeviceIdentity id;
        id.deviceType = type;
        return id;
    }
    std::uint16_t pointer(Clock::time_point t)
    {
        // Only the low 16 bits are kept, so differences taken as uint16_t still count samples
        // correctly when the write position wrapped in between.
        return static_cast<std::uint16_t>(link::HexToUi(client.ask(payload::RSpointer(1), t)));
    }
    Read read(int signal, std::uint16_t start, Clock::time_point t)
    {
        return decodeRead(client.ask(payload::RSdata(static_cast<std::uint32_t>(signal), start), t));
    }
    void setSpeed(int speed, Clock::time_point t)
    {
        ASSERT_TRUE(client.acknowledged(test::parSet(par::kControlSpeed, 1, static_cast<std::uint32_t>(speed)), t));
    }

    SimDevice device;
    test::SimClient client{device};
    Clock::time_point t0 = Clock::now();
};

class SimSamples80 : public SimSamples {
protected:
    SimSamples80() : SimSamples(7370) {}
};

TEST_F(SimSamples, RecordsAtTheRateControlSpeedSelects)
{
    const std::uint16_t a = pointer(t0);
    // The uint16_t cast makes the subtraction modulo 65536, so a wrap between the two queries
    // cannot give a negative count.
    EXPECT_EQ(static_cast<std::uint16_t>(pointer(t0 + 1s) - a), 10) << "10 Hz after power-up";
    setSpeed(1, t0 + 1s);
    // The first pointer is taken a full second after the speed change, so the measured second lies
    // wholly at the new rate.
    const std::uint16_t b = pointer(t0 + 2s);
    EXPECT_EQ(static_cast<std::uint16_t>(pointer(t0 + 3s) - b), 90) << "80/90 Hz on this device type: 90";
    setSpeed(2, t0 + 3s);
    const std::uint16_t c = pointer(t0 + 4s);
    // Speed 2 records once per second, so the five seconds from 4 s to 9 s add 5.
    EXPECT_EQ(static_cast<std::uint16_t>(pointer(t0 + 9s) - c), 5) << "1 Hz";
}

TEST_F(SimSamples80, OtherDeviceTypesRunAt80Hz)
{
    setSpeed(1, t0);
    const std::uint16_t b = pointer(t0 + 1s);
    EXPECT_EQ(static_cast<std::uint16_t>(pointer(t0 + 3s) - b), 160);
}

TEST_F(SimSamples, ReadsGiveAtMost50WithMoreAndTheCounterPattern)
{
    device.setSampleCounterPattern(true);
    setSpeed(1, t0);
    // The start pointer is read 1 ms after the change, so every later sample is written at 90 Hz.
    const std::uint16_t start = pointer(t0 + 1ms);
    const Clock::time_point t = t0 + 1s + 2ms;  // 90 more samples
    for (int signal = 1; signal <= 6; ++signal) {
        std::uint16_t pos = start;
        std::vector<float> got;
        // The first read stops at 50 values and sets more. The second read returns the remaining
        // 40 with more cleared, and a third read from next returns nothing.
        Read r = read(signal, pos, t);
        EXPECT_TRUE(r.more);
        ASSERT_EQ(r.values.size(), 50u);
        EXPECT_EQ(r.next, static_cast<std::uint16_t>(start + 50));
        got = r.values;
        r = read(signal, r.next, t);
        EXPECT_FALSE(r.more);
        got.insert(got.end(), r.values.begin(), r.values.end());
        ASSERT_EQ(got.size(), 90u) << signal;
        // With start 100, k 3 and signal 2, the expected value is 103.2.
        for (std::size_t k = 0; k < got.size(); ++k)
            ASSERT_FLOAT_EQ(got[k], static_cast<float>((start + k) % 65536) + static_cast<float>(signal) / 10.0f);
        EXPECT_TRUE(read(signal, r.next, t).values.empty());
    }
}

TEST_F(SimSamples, IndexWrapsAt65536)
{
    device.setSampleCounterPattern(true);
    setSpeed(1, t0);
    const std::uint16_t start = pointer(t0 + 1ms);
    // 65536000 / 90 is 728177 ms, just enough for 65536 samples at 90 Hz. The extra 500 ms add
    // about 45 more, so the write position has gone once round and ends a little past start.
    const Clock::time_point later = t0 + 1ms + std::chrono::milliseconds(65536 * 1000 / 90 + 500);
    const std::uint16_t end = pointer(later);
    EXPECT_EQ(device.samplesRecorded(later) % 65536, end);
    EXPECT_LT(end, start + 200) << "the write position went round";
    const std::uint16_t near = static_cast<std::uint16_t>(65536 - 20);
    // Starting 20 below the wrap, values 0 to 19 are indices 65516 to 65535 and value 20 is index
    // 0. The 50 values end at index 29, so next is 30.
    const Read r = read(3, near, later);
    ASSERT_EQ(r.values.size(), 50u);
    EXPECT_FLOAT_EQ(r.values[19], 65535.3f);
    EXPECT_FLOAT_EQ(r.values[20], 0.3f);
    EXPECT_EQ(r.next, 30);
}

TEST_F(SimSamples, WithoutThePatternTheSignalsAreTheModels)
{
    const Clock::time_point t = t0 + 2s;
    // At the default 10 Hz, two seconds after the pointer query give 20 samples. The object
    // temperature query answers with raw float bits, hence the bit_cast.
    const std::uint16_t p = pointer(t0);
    const Read r = read(1, p, t);
    ASSERT_EQ(r.values.size(), 20u);
    const float objectTemp =
        std::bit_cast<float>(link::HexToUl(client.ask(test::parQuery("?PR", par::kObjectTemperature, 1), t)));
    EXPECT_NEAR(r.values.back(), objectTemp, 0.5);
}

TEST_F(SimSamples, MalformedReadsAreRefused)
{
    struct Case {
        std::string payload;
        DeviceError error;
    };
    const Case cases[] = {
        {"?RSCC56010000", DeviceError::MalformedRequest},             // pointer query with extra digits
        {"?RSCC56070100000032", DeviceError::MalformedRequest},       // signal 7
        {"?RSCC560701", DeviceError::MalformedRequest},               // data read without position and count
        {"?RSCC5601", DeviceError::MalformedRequest},                 // mode missing
        {payload::RSpointer(2), DeviceError::MalformedRequest},       // pointer of instance 2
        {"?RSCC55010000000032", DeviceError::ParameterNotAvailable},  // not the sample buffer
    };
    // Each payload is sent as it stands and must produce exactly one decoded reply: an error
    // answer whose code matches the case.
    for (const Case& c : cases) {
        const auto ex = client.send(c.payload, t0);
        ASSERT_EQ(ex.decoded.size(), 1u) << c.payload;
        EXPECT_TRUE(ex.decoded[0].isErrorAnswer()) << c.payload;
        EXPECT_EQ(ex.decoded[0].errorCode(), static_cast<std::uint8_t>(c.error)) << c.payload;
    }
}

}  // namespace
}  // namespace kelvix::sim
