// The simulated controller's logic: commands, errors, limits, address rules, reset.

#include "SimTestClient.h"

#include "RequestParser.h"
#include "SimDevice.h"

#include "link/Crc16.h"
#include "link/HexCodec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using namespace kelvix;
using namespace kelvix::sim;
using namespace std::chrono_literals;
using link::DecodedReply;

namespace {

// The width only picks the encoder: 2 keeps just the low byte of v, 4 uses AddUiHex, and any other
// width falls through to AddUlHex, which is how the 8-digit ids and raw values here are written.
std::string hex(std::uint32_t v, int digits)
{
    std::string s;
    if (digits == 2)
        link::AddUcHex(s, static_cast<std::uint8_t>(v));
    else if (digits == 4)
        link::AddUiHex(s, v);
    else
        link::AddUlHex(s, v);
    return s;
}

// Float parameters travel as their raw IEEE bit pattern, so tests compare raw words rather than
// floats; for example bits(1.0f) is 0x3F800000.
std::uint32_t bits(float f)
{
    return std::bit_cast<std::uint32_t>(f);
}

// Builds a command with an 8-digit id and a 2-digit instance, e.g. par("?PR", kObjectTemp, 1)
// gives "?PR0102005801"; with an empty command it yields a bare 10-character record for "?PX".
std::string par(std::string_view cmd, std::uint32_t id, std::uint8_t inst)
{
    return std::string(cmd) + hex(id, 8) + hex(inst, 2);
}
// A set is the addressed parameter followed by all eight hex digits of the raw value; sending
// fewer digits is refused as malformed.
std::string parSet(std::uint32_t id, std::uint8_t inst, std::uint32_t raw)
{
    return par("PS", id, inst) + hex(raw, 8);
}
// The V-commands address a 16-bit id, so the id takes only 4 digits: val("?VR", 0x4321, 2) gives
// "?VR432102".
std::string val(std::string_view cmd, std::uint32_t id, std::uint8_t inst)
{
    return std::string(cmd) + hex(id, 4) + hex(inst, 2);
}

// Read-only: a set is refused with ReadOnly, and instance 3 is not available.
constexpr std::uint32_t kObjectTemp = 0x01020058;
constexpr std::uint32_t kTargetTemp = 0x00020014;      // float, -100..200 (a temperature setting), writable
constexpr std::uint32_t kInputSelection = 0x00020000;  // int, 0..2, writable
constexpr std::uint32_t kOutputEnable = 0x00020002;    // int, 0..3, writable
// Read-only; its value matches the version reported by "?VI".
constexpr std::uint32_t kFirmwareVersion = 0x01010023;
// Writing this moves the device to a new bus address, with effect after the acknowledgement.
constexpr std::uint32_t kDeviceAddress = 0x00010012;

// Each test gets a fresh device and a client bound to it; t0 is one fixed instant, so
// time-dependent behaviour only moves when a test passes a later time.
class SimDeviceTest : public ::testing::Test {
protected:
    SimDevice device;
    test::SimClient client{device};
    Clock::time_point t0 = Clock::now();
};

}  // namespace

TEST(RequestParserTest, FramesAndDroppedInput)
{
    // A frame is type, 2-digit address, 4-digit sequence, payload, 4-digit CRC and the end
    // character, so it is payload size + 12 characters long.
    const std::string good = std::string(link::BuildRequestFrame('#', 7, "?DS", 0x1234).bytes());
    std::string lowerCrc = good;
    // Lower-cases the four CRC digits just before the end character; the parser must still accept
    // the frame.
    for (std::size_t i = good.size() - 5; i < good.size() - 1; ++i)
        lowerCrc[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerCrc[i])));
    std::string badCrc = good;
    // Index 8 is the second payload character, so the CRC no longer matches and the frame counts
    // as dropped.
    badCrc[8] = 'X';
    struct Case {
        const char* name;
        std::string bytes;
        int requests;
        std::uint64_t dropped;
    };
    const Case cases[] = {
        {"plain", good, 1, 0},
        {"lower-case CRC", lowerCrc, 1, 0},
        {"noise first", "xx\r\r" + good, 1, 0},
        {"bad CRC", badCrc, 0, 1},
        {"another device's reply interrupts", good.substr(0, 6) + "!" + good.substr(6), 0, 0},
        {"restart inside a frame", good.substr(0, 5) + good, 1, 1},
        {"too short", "%0001\r", 0, 1},
        {"too long", "%" + std::string(700, 'A') + "\r", 0, 1},
        {"empty payload", std::string(link::BuildRequestFrame('%', 1, "", 1).bytes()), 1, 0},
    };
    for (const auto& c : cases) {
        RequestParser parser;
        int requests = 0;
        for (char ch : c.bytes) {
            if (auto r = parser.feed(ch)) {
                ++requests;
                // Finds the start of the last frame from the end of the input: with "?DS" alone
                // the frame is 15 characters, so the CRC covers the first 10; leading noise or an
                // aborted partial frame is skipped by the same arithmetic.
                EXPECT_EQ(r->crc,
                          link::crc16(c.bytes.substr(c.bytes.size() - r->payload.size() - 12, r->payload.size() + 7)))
                    << c.name;
            }
        }
        // A '!' inside a request aborts it without counting a drop, while a restart, a bad CRC or
        // a wrong length each count one.
        EXPECT_EQ(requests, c.requests) << c.name;
        EXPECT_EQ(parser.droppedFrames(), c.dropped) << c.name;
    }
    // A second pass checks the decoded header fields, not just that a request was produced.
    RequestParser parser;
    std::optional<Request> r;
    for (char ch : good)
        r = parser.feed(ch);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, '#');
    EXPECT_EQ(r->address, 7);
    EXPECT_EQ(r->sequenceNr, 0x1234);
    EXPECT_EQ(r->payload, "?DS");
}

TEST(SimDeviceIdentity, AnswersFollowTheIdentity)
{
    // The identification is served as given, trailing character included, with no trimming to the
    // default width.
    DeviceIdentity id;
    id.identification = "OTHER FIRMWARE      x";
    id.version = 450;
    id.build = 0x1234;
    id.branch = 77;
    id.uniqueId = {0x0012, 0x0034, 0x5678, 0x9ABC, 0xDEF0, 0x0001};
    SimDevice device(id);
    test::SimClient client(device);
    const auto t = Clock::now();
    EXPECT_EQ(client.ask("?IF", t), "OTHER FIRMWARE      x");
    // Version 450 is 0x01C2 as four digits, followed by the build 0x1234.
    EXPECT_EQ(client.ask("?VI", t), "01C21234");
    // Branch 77 is 0x004D.
    EXPECT_EQ(client.ask("?BI", t), "004D");
    // The six unique-id words are joined as four hex digits each.
    EXPECT_EQ(client.ask("?ID", t), "0012003456789ABCDEF00001");
    // The firmware-version parameter agrees with "?VI".
    EXPECT_EQ(client.ask(par("?PR", kFirmwareVersion, 1), t), "000001C2");
}

TEST_F(SimDeviceTest, DefaultIdentification)
{
    EXPECT_EQ(client.ask("?IF", t0), "4790-TEC SW G01     ");
    // The default identity reports version 501.
    EXPECT_EQ(link::HexToUi(client.ask("?VI", t0)), 501u);
}

TEST_F(SimDeviceTest, SetIsAcknowledgedWithTheRequestCrc)
{
    // Both request types, '%' and '#', are answered the same way for a set.
    for (char type : {'%', '#'}) {
        const auto ex = client.send(parSet(kTargetTemp, 2, bits(-12.5f)), t0, 0, type);
        ASSERT_EQ(ex.decoded.size(), 1u);
        EXPECT_EQ(ex.decoded[0].kind, DecodedReply::Kind::Ack);
        // An acknowledgement carries no payload; it echoes the CRC of the request and its sequence
        // number, which is how a client ties it to the set.
        EXPECT_EQ(ex.decoded[0].echoedCrc, ex.requestCrc);
        EXPECT_EQ(ex.decoded[0].sequenceNr, ex.seq);
        EXPECT_EQ(ex.decoded[0].address, 0);
        // 12 characters is the size of a frame with an empty payload.
        EXPECT_EQ(ex.reply.wire.size(), 12u);
    }
    // The stored value is the raw word that was sent, read back on the same instance.
    EXPECT_EQ(client.ask(par("?PR", kTargetTemp, 2), t0), hex(bits(-12.5f), 8));
}

// Every case yields exactly one error answer carrying the specific code and the request's own
// sequence number.
TEST_F(SimDeviceTest, ErrorAnswers)
{
    struct Case {
        std::string payload;
        DeviceError error;
    };
    // "?" and the empty payload are unknown commands rather than malformed ones; known commands
    // with wrong lengths, non-hex digits, extra characters or a bad record count are malformed.
    const Case cases[] = {
        {"?XX", DeviceError::UnknownCommand},
        {"ZZ", DeviceError::UnknownCommand},
        {"?", DeviceError::UnknownCommand},
        {"", DeviceError::UnknownCommand},
        {par("?PR", 0x0DEAD000, 1), DeviceError::ParameterNotAvailable},
        {par("?PR", kObjectTemp, 3), DeviceError::ParameterNotAvailable},
        {par("?PL", 0x0DEAD000, 1), DeviceError::ParameterNotAvailable},
        {val("?VR", 0x9999, 1), DeviceError::ParameterNotAvailable},
        {val("?VB", 0x1788, 9) + "00000000" + "00E8", DeviceError::ParameterNotAvailable},
        {parSet(kInputSelection, 1, 3), DeviceError::ValueOutOfRange},
        {parSet(kObjectTemp, 1, bits(20.0f)), DeviceError::ReadOnly},
        {parSet(kFirmwareVersion, 1, 600), DeviceError::ReadOnly},
        {"?PR01020058", DeviceError::MalformedRequest},     // instance missing
        {"?PR0102005801X", DeviceError::MalformedRequest},  // trailing character
        {"?PR01020G5801", DeviceError::MalformedRequest},   // not hex
        {"PS" + hex(kTargetTemp, 8) + "01" + "3F80", DeviceError::MalformedRequest},
        {"?IFX", DeviceError::MalformedRequest},
        {"CS0000", DeviceError::MalformedRequest},
        {"?PX00", DeviceError::MalformedRequest},
        {"?PX33" + std::string(510, '0'), DeviceError::MalformedRequest},       // 51 records
        {"?PX02" + hex(kObjectTemp, 8) + "01", DeviceError::MalformedRequest},  // one pair short
    };
    for (const auto& c : cases) {
        const auto ex = client.send(c.payload, t0);
        ASSERT_EQ(ex.decoded.size(), 1u) << c.payload;
        EXPECT_EQ(ex.reply.kind, ReplyKind::ErrorAnswer) << c.payload;
        EXPECT_TRUE(ex.decoded[0].isErrorAnswer()) << c.payload;
        EXPECT_EQ(ex.decoded[0].errorCode(), static_cast<std::uint8_t>(c.error)) << c.payload;
        EXPECT_EQ(ex.decoded[0].sequenceNr, ex.seq) << c.payload;
    }
}

// Each refused write must leave the stored value unchanged, and each accepted one must store
// exactly the raw word sent.
TEST_F(SimDeviceTest, WritesOutsideTheLimitsAreRefusedAndChangeNothing)
{
    struct Case {
        std::uint32_t id;
        std::uint32_t raw;
        bool accepted;
    };
    // Both ends of a range are accepted; NaN and infinity are refused like any value outside it,
    // and integer limits are checked on the signed value, so 0x80000000 is the most negative int
    // and below 0.
    const Case cases[] = {
        {kTargetTemp, bits(-100.0f), true},  // limits are inclusive
        {kTargetTemp, bits(200.0f), true},    {kTargetTemp, bits(200.01f), false},
        {kTargetTemp, bits(-1e9f), false},    {kTargetTemp, bits(std::nanf("")), false},
        {kTargetTemp, bits(INFINITY), false}, {kInputSelection, 0, true},
        {kInputSelection, 2, true},           {kInputSelection, 3, false},
        {kInputSelection, 0xFFFFFFFF, false},  // -1 as a signed integer
        {kInputSelection, 0x80000000, false},
    };
    for (const auto& c : cases) {
        // Records the value before the attempt so a refusal can be shown to change nothing.
        const std::uint32_t before = device.parameter(c.id, 1)->value;
        const bool acked = client.acknowledged(parSet(c.id, 1, c.raw), t0);
        EXPECT_EQ(acked, c.accepted) << std::hex << c.id << " " << c.raw;
        EXPECT_EQ(device.parameter(c.id, 1)->value, c.accepted ? c.raw : before) << std::hex << c.raw;
    }
}

TEST_F(SimDeviceTest, LimitsAndMetadataLayout)
{
    const std::string limits = client.ask(par("?PL", kTargetTemp, 1), t0);
    // The limits answer is a 2-digit type, then the 8-digit minimum and 8-digit maximum; type 00
    // is float and 01 is int.
    ASSERT_EQ(limits.size(), 18u);
    EXPECT_EQ(link::HexToUc(limits, 0), 0);  // float
    EXPECT_FLOAT_EQ(link::HexToFloat(limits, 2), -100.0f);
    EXPECT_FLOAT_EQ(link::HexToFloat(limits, 10), 200.0f);
    EXPECT_EQ(client.ask(par("?PL", kInputSelection, 2), t0), "01" + hex(0, 8) + hex(2, 8));

    // Adds a 16-bit-id int parameter with range -5..5 and value -3; negatives appear as two's
    // complement, -5 as FFFFFFFB and -3 as FFFFFFFD.
    device.addParameter16(intParameter(0x4321, 2, -5, 5, -3));
    EXPECT_EQ(client.ask(val("?VL", 0x4321, 2), t0), "01FFFFFFFB00000005");
    EXPECT_EQ(client.ask(val("?VR", 0x4321, 2), t0), "FFFFFFFD");
    const std::string meta = client.ask(val("?VM", 0x4321, 2), t0);
    // The metadata answer starts with the type and ends with the current value.
    ASSERT_EQ(meta.size(), 38u);
    EXPECT_EQ(meta.substr(0, 2), "01");         // characters 1 to 2: type
    EXPECT_EQ(meta.substr(30, 8), "FFFFFFFD");  // characters 31 to 38: value
    // 5 is the inclusive upper limit and is taken; 6 is refused and leaves 5 in place.
    EXPECT_TRUE(client.acknowledged(val("VS", 0x4321, 2) + hex(5, 8), t0));
    EXPECT_FALSE(client.acknowledged(val("VS", 0x4321, 2) + hex(6, 8), t0));
    EXPECT_EQ(device.parameter16(0x4321, 2)->value, 5u);
}

TEST_F(SimDeviceTest, BulkReadOfFiftyRecordsKeepsRequestOrder)
{
    std::string request = "?PX" + hex(50, 2);
    for (std::uint32_t i = 0; i < 50; ++i) {
        // Ids are added in descending order, so the answer must follow the order of the request,
        // not the order of the store.
        const std::uint32_t id = 0x7F000000 + (49 - i) * 3;  // not in store order
        // Values i * 1000 - 7 start at -7, which also checks that negative values come back as
        // two's complement.
        device.addParameter(intParameter(id, 1, INT32_MIN, INT32_MAX, static_cast<std::int32_t>(i * 1000 - 7)));
        request += hex(id, 8) + "01";
    }
    // "?PX" plus a 2-digit count plus 50 records of 10 characters each: 3 + 2 + 500 = 505.
    ASSERT_EQ(request.size(), 505u);
    const std::string values = client.ask(request, t0);
    // Each of the 50 values is 8 hex digits, 400 in all, concatenated in request order.
    ASSERT_EQ(values.size(), 400u);
    for (std::uint32_t i = 0; i < 50; ++i)
        EXPECT_EQ(static_cast<std::int32_t>(link::HexToUl(values, 8 * i)), static_cast<std::int32_t>(i * 1000 - 7));

    // One unknown record spoils the whole request.
    const auto ex = client.send("?PX02" + par("", kObjectTemp, 1) + par("", 0x0DEAD000, 1), t0);
    ASSERT_EQ(ex.decoded.size(), 1u);
    EXPECT_EQ(ex.decoded[0].errorCode(), static_cast<std::uint8_t>(DeviceError::ParameterNotAvailable));
}

TEST_F(SimDeviceTest, ByteStringValues)
{
    const std::string text = "Hello";
    // Snapshot of instance 1 so the write to instance 2 can be shown not to touch it.
    const auto lineOne = device.bytes16(6024, 1);
    ASSERT_TRUE(lineOne);
    // A byte-string write is the addressed value, an 8-digit offset, a 4-digit byte count, "01"
    // and then each byte as two hex digits.
    std::string write = val("VB", 6024, 2) + "00000000" + hex(static_cast<std::uint32_t>(text.size()), 4) + "01";
    for (char c : text)
        write += hex(static_cast<std::uint8_t>(c), 2);
    ASSERT_TRUE(client.acknowledged(write, t0));
    EXPECT_EQ(device.bytes16(6024, 2), text);

    const std::string read = val("?VB", 6024, 2) + "00000000";
    // A read gives an 8-digit offset and a 4-digit maximum length; the answer is the 4-digit
    // length actually returned, "00" and the bytes, so asking for 0xE8 bytes of a 5-byte string
    // returns 5.
    EXPECT_EQ(client.ask(read + "00E8", t0),
              "0005"
              "00"
              "48656C6C6F");
    // A smaller maximum cuts the answer: 3 bytes of "Hello".
    EXPECT_EQ(client.ask(read + "0003", t0),
              "0003"
              "00"
              "48656C");
    EXPECT_EQ(device.bytes16(6024, 1), lineOne);  // other lines untouched

    // 233 bytes, one more than the 0xE8 read length above, is refused as out of range.
    const std::string tooLong = val("VB", 6024, 2) + "00000000" + hex(233, 4) + "01" + std::string(466, '4');
    EXPECT_EQ(client.send(tooLong, t0).decoded.at(0).errorCode(),
              static_cast<std::uint8_t>(DeviceError::ValueOutOfRange));
    // The count says 3 bytes but only 2 follow, so the request is malformed.
    const std::string lengthMismatch = val("VB", 6024, 2) + "00000000" + hex(3, 4) + "01" + "4142";
    EXPECT_EQ(client.send(lengthMismatch, t0).decoded.at(0).errorCode(),
              static_cast<std::uint8_t>(DeviceError::MalformedRequest));
    // Neither refused write altered the stored text.
    EXPECT_EQ(device.bytes16(6024, 2), text);
}

TEST_F(SimDeviceTest, OnlyOwnAddressIsAnsweredAndBroadcastsActSilently)
{
    // A request for another address gets no frame at all and no reply kind.
    const auto foreign = client.send("?IF", t0, 5);
    EXPECT_TRUE(foreign.reply.wire.empty());
    EXPECT_EQ(foreign.reply.kind, ReplyKind::None);

    // A broadcast set is applied but never answered.
    const auto broadcast = client.send(parSet(kOutputEnable, 1, 1), t0, link::kBroadcastAddress);
    EXPECT_TRUE(broadcast.reply.wire.empty());
    EXPECT_EQ(device.parameter(kOutputEnable, 1)->value, 1u);

    // Changing the device address: the acknowledgement still carries the old address.
    const auto ex = client.send(parSet(kDeviceAddress, 1, 9), t0, 0);
    ASSERT_EQ(ex.decoded.size(), 1u);
    EXPECT_EQ(ex.decoded[0].kind, DecodedReply::Kind::Ack);
    EXPECT_EQ(ex.decoded[0].address, 0);
    // After the move, address 0 is ignored and only address 9 answers.
    EXPECT_TRUE(client.send("?IF", t0, 0).reply.wire.empty());
    const auto moved = client.send("?IF", t0, 9);
    ASSERT_EQ(moved.decoded.size(), 1u);
    EXPECT_EQ(moved.decoded[0].address, 9);
}

TEST_F(SimDeviceTest, SpeedChangeByBroadcast)
{
    // The device powers up at 57600.
    ASSERT_EQ(device.lineSpeed(t0), 57600u);
    // A speed change sent by broadcast takes effect at once and sends nothing back.
    const auto ex = client.send("CS" + hex(1000000, 8), t0, link::kBroadcastAddress);
    EXPECT_TRUE(ex.reply.wire.empty());
    EXPECT_EQ(device.lineSpeed(t0), 1000000u);
}

TEST_F(SimDeviceTest, DeviceStatusFollowsOutputs)
{
    // Ready is "01"; enabling an output on any instance, here instance 2, turns it into Run "02",
    // and the override forces Error "03".
    EXPECT_EQ(client.ask("?DS", t0), "01");  // Ready
    ASSERT_TRUE(client.acknowledged(parSet(kOutputEnable, 2, 1), t0));
    EXPECT_EQ(client.ask("?DS", t0), "02");  // Run
    device.setStateOverride(DeviceState::Error);
    EXPECT_EQ(client.ask("?DS", t0), "03");
}

TEST_F(SimDeviceTest, ResetIsAcknowledgedThenSilentThenVisibleAsRestart)
{
    // With 2000 ms of silence and 500 ms of init, the device is silent until t0 + 2000 ms, in Init
    // until t0 + 2500 ms, and Ready from then on.
    device.setResetSilence(2000ms);
    device.setInitTime(500ms);
    // Raising the speed first shows that the reset returns it to the power-up speed.
    client.send("CS" + hex(1000000, 8), t0, link::kBroadcastAddress);
    ASSERT_EQ(device.bootCount(t0), 1);

    const auto reset = client.send("RS", t0);
    ASSERT_EQ(reset.decoded.size(), 1u);
    EXPECT_EQ(reset.decoded[0].kind, DecodedReply::Kind::Ack);
    // The reset is acknowledged and the connection is closed after that reply.
    EXPECT_EQ(reset.reply.close, CloseMode::AfterReply);

    // One millisecond before the silence ends there is still no reply, and the connection is
    // closed in place of one.
    const auto during = client.send("?IF", t0 + 1999ms);
    EXPECT_TRUE(during.reply.wire.empty());
    EXPECT_EQ(during.reply.close, CloseMode::Instead);
    EXPECT_TRUE(device.resetting(t0 + 1999ms));
    EXPECT_EQ(device.state(t0 + 1999ms), DeviceState::Resetting);

    // At exactly the end of the silence the device answers again, in Init, with its boot count
    // raised by one.
    EXPECT_EQ(client.ask("?DS", t0 + 2000ms), "00");  // Init
    EXPECT_EQ(device.bootCount(t0 + 2000ms), 2);
    EXPECT_EQ(device.lineSpeed(t0 + 2000ms), 57600u);  // back at the power-up speed
    EXPECT_EQ(client.ask("?DS", t0 + 2500ms), "01");
}

TEST_F(SimDeviceTest, RestartOfItsOwnIsSilentThenStartsAgainWithItsParameters)
{
    device.setResetSilence(2000ms);
    device.setInitTime(500ms);
    ASSERT_TRUE(client.acknowledged(parSet(kTargetTemp, 1, bits(31.5f)), t0));
    ASSERT_EQ(device.bootCount(t0), 1);

    // A restart at t0 + 100 ms shifts the whole timeline: silent until 2100 ms, Init until 2600
    // ms.
    device.restart(t0 + 100ms);
    const auto during = client.send("?IF", t0 + 2099ms);
    EXPECT_TRUE(during.reply.wire.empty());
    EXPECT_EQ(during.reply.close, CloseMode::Instead);
    EXPECT_EQ(device.state(t0 + 2099ms), DeviceState::Resetting);

    EXPECT_EQ(client.ask("?DS", t0 + 2100ms), "00");  // Init
    EXPECT_EQ(device.bootCount(t0 + 2100ms), 2);
    // A parameter written before the restart survives it.
    EXPECT_EQ(client.ask(par("?PR", kTargetTemp, 1), t0 + 2600ms), hex(bits(31.5f), 8));
}

// ---------------------------------------------------------------------------------------

TEST_F(SimDeviceTest, EachFaultHitsTheNextReplyOnly)
{
    // Each case arms a fault for one reply, checks that reply, then checks that the following
    // exchange is normal again.
    const std::string query = "?IF";
    const std::string set = parSet(kTargetTemp, 1, bits(30.0f));
    struct Case {
        const char* name;
        void (*arm)(SimDevice&);
        bool isSet;
        void (*check)(const test::Exchange&);
    };
    // A dropped reply is still built (its kind stays Answer); only its sending is suppressed.
    const Case cases[] = {
        {"drop", [](SimDevice& d) { d.dropReplies(1); }, false,
         [](const test::Exchange& ex) {
             EXPECT_TRUE(ex.reply.wire.empty());
             EXPECT_EQ(ex.reply.kind, ReplyKind::Answer);
         }},
        {"bad CRC on an answer", [](SimDevice& d) { d.corruptCrc(1); }, false,
         [](const test::Exchange& ex) {
             EXPECT_FALSE(ex.reply.wire.empty());
             EXPECT_TRUE(ex.decoded.empty());  // the parser drops it
         }},
        {"bad CRC on an ack", [](SimDevice& d) { d.corruptCrc(1); }, true,
         [](const test::Exchange& ex) {
             ASSERT_EQ(ex.decoded.size(), 1u);
             EXPECT_EQ(ex.decoded[0].kind, DecodedReply::Kind::Ack);
             // The acknowledgement still parses, but the CRC it echoes no longer matches the
             // request.
             EXPECT_NE(ex.decoded[0].echoedCrc, ex.requestCrc);
         }},
        {"stale sequence", [](SimDevice& d) { d.staleSequence(1); }, false,
         [](const test::Exchange& ex) {
             ASSERT_EQ(ex.decoded.size(), 1u);
             // The sequence number is one behind; the cast keeps the wrap from 0 to 0xFFFF.
             EXPECT_EQ(ex.decoded[0].sequenceNr, static_cast<std::uint16_t>(ex.seq - 1));
         }},
        {"plain answer to a set", [](SimDevice& d) { d.answerSetsPlainly(1); }, true,
         [](const test::Exchange& ex) {
             ASSERT_EQ(ex.decoded.size(), 1u);
             EXPECT_EQ(ex.decoded[0].kind, DecodedReply::Kind::Answer);
             EXPECT_FALSE(ex.decoded[0].isErrorAnswer());
         }},
        {"error answer", [](SimDevice& d) { d.errorAnswers(0x2A, 1); }, false,
         [](const test::Exchange& ex) {
             ASSERT_EQ(ex.decoded.size(), 1u);
             // An error answer's payload is '+' followed by the two-digit code.
             EXPECT_EQ(ex.decoded[0].payload, "+2A");
         }},
        {"split", [](SimDevice& d) { d.splitReplies(3, 1); }, false,
         [](const test::Exchange& ex) {
             // The reply is written in three segments, and the client still reassembles one frame.
             EXPECT_EQ(ex.reply.segments, 3);
             EXPECT_EQ(ex.decoded.size(), 1u);
         }},
        {"merge", [](SimDevice& d) { d.mergeReplies(1); }, false,
         [](const test::Exchange& ex) {
             // Two frames arrive together, both carrying the current sequence number.
             ASSERT_EQ(ex.decoded.size(), 2u);
             EXPECT_EQ(ex.decoded[0].sequenceNr, ex.seq);
             EXPECT_EQ(ex.decoded[1].sequenceNr, ex.seq);
         }},
        {"close", [](SimDevice& d) { d.closeConnectionOnRequest(1); }, false,
         [](const test::Exchange& ex) {
             EXPECT_EQ(ex.reply.close, CloseMode::Instead);
             EXPECT_TRUE(ex.reply.wire.empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm(device);
        c.check(client.send(c.isSet ? set : query, t0));
        // The next reply is normal again.
        const auto next = client.send(c.isSet ? set : query, t0);
        ASSERT_EQ(next.decoded.size(), 1u);
        EXPECT_EQ(next.decoded[0].sequenceNr, next.seq);
        EXPECT_EQ(next.reply.segments, 1);
        EXPECT_EQ(next.reply.close, CloseMode::Keep);
        if (c.isSet)
            EXPECT_EQ(next.decoded[0].echoedCrc, next.requestCrc);
        else
            EXPECT_EQ(next.decoded[0].payload, "4790-TEC SW G01     ");
    }
}

TEST_F(SimDeviceTest, RefusedSetIsNotApplied)
{
    // The first two sets are answered with an error code and not applied; the third goes through.
    device.errorAnswers(0x06, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(client.acknowledged(parSet(kOutputEnable, 1, 3), t0));
    EXPECT_EQ(device.parameter(kOutputEnable, 1)->value, 0u);
    EXPECT_TRUE(client.acknowledged(parSet(kOutputEnable, 1, 3), t0));
    EXPECT_EQ(device.parameter(kOutputEnable, 1)->value, 3u);
}

TEST_F(SimDeviceTest, DroppedSetIsStillApplied)
{
    // Dropping the reply does not undo the set, so a client that sees no acknowledgement may find
    // the value already changed.
    device.dropReplies(1);
    EXPECT_TRUE(client.send(parSet(kOutputEnable, 1, 2), t0).reply.wire.empty());
    EXPECT_EQ(device.parameter(kOutputEnable, 1)->value, 2u);
}

TEST_F(SimDeviceTest, MergeWithStaleFrameFirst)
{
    // This earlier answer becomes the stale frame that is merged in ahead of the next one.
    const auto first = client.send("?VI", t0);
    device.mergeReplies(1, MergeOrder::StaleBefore);
    const auto ex = client.send("?IF", t0);
    ASSERT_EQ(ex.decoded.size(), 2u);
    EXPECT_EQ(ex.decoded[0].sequenceNr, first.seq);
    EXPECT_EQ(ex.decoded[1].sequenceNr, ex.seq);
    EXPECT_EQ(ex.decoded[1].payload, "4790-TEC SW G01     ");
}

TEST_F(SimDeviceTest, PermanentFaultsLastUntilCleared)
{
    // kAlways keeps the drop fault active for every reply until faults are cleared.
    device.dropReplies(kAlways);
    device.setReplyDelay(150ms);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(client.send("?IF", t0).reply.wire.empty());
    // Clearing removes the reply delay as well as the drop.
    device.clearFaults();
    const auto ex = client.send("?IF", t0);
    EXPECT_EQ(ex.decoded.size(), 1u);
    EXPECT_EQ(ex.reply.delay, 0ms);

    device.setReplyDelay(150ms);
    EXPECT_EQ(client.send("?IF", t0).reply.delay, 150ms);
    // Silence suppresses replies until it is switched off again.
    device.setSilent(true);
    EXPECT_TRUE(client.send("?IF", t0).reply.wire.empty());
    device.setSilent(false);
    EXPECT_EQ(client.send("?IF", t0).decoded.size(), 1u);
}
