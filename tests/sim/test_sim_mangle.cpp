// The answer-mangling fault: malformed payloads in frames the program's parser accepts,
// at a seeded, settable share, with acknowledgements left alone.

#include "SimTestClient.h"

#include "AnswerMangler.h"
#include "SimControl.h"
#include "SimDevice.h"

#include "link/Crc16.h"
#include "link/HexCodec.h"

#include <gtest/gtest.h>

#include <map>

using namespace kelvix;
using namespace kelvix::sim;
using link::DecodedReply;

namespace {

// Queries whose answers do not depend on time: text, hex numbers, a two-character state and
// an error answer.
const std::vector<std::string> kQueries = {"?IF", "?VI", "?DS", "?PL0002001401", "?ZZ"};
// The longest payload an answer frame may carry; overlong mangling is capped at this size.
constexpr std::size_t kMaxPayload = link::kMaxAnswerPayload;

bool isHex(char c)
{
    // Both cases count as hex, so a case change alone does not pass as a non-hex rewrite.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Which rewrite turns `original` into `got`; nullopt when it is none of them.
std::optional<Mangling> classify(const std::string& original, const std::string& got)
{
    // Tested in order: Empty keeps just the first character of a longer original, Truncated keeps
    // a shorter prefix of at least 2 characters, Overlong appends only hex up to kMaxPayload, and
    // NonHex changes characters without changing the length; for example "01" cut to "0" is Empty,
    // not Truncated.
    if (got.size() == 1 && got[0] == original[0] && original.size() > 1)
        return Mangling::Empty;
    if (got.size() >= 2 && got.size() < original.size() && original.starts_with(got))
        return Mangling::Truncated;
    if (got.size() > original.size() && got.size() <= kMaxPayload && got.starts_with(original) &&
        std::all_of(got.begin() + static_cast<std::ptrdiff_t>(original.size()), got.end(), isHex))
        return Mangling::Overlong;
    if (got.size() == original.size() && got != original) {
        // NonHex means every changed character is outside hex; a change to another hex digit
        // matches no kind.
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] != original[i] && isHex(got[i]))
                return std::nullopt;
        return Mangling::NonHex;
    }
    return std::nullopt;
}

// The CRC the answer frame carries is the one of everything before it.
bool crcMatches(std::string_view wire)
{
    // The CRC is the four hex digits before the end character, so the covered body is everything
    // except the last 5 characters.
    if (wire.size() < 6 || wire.back() != link::kFrameEnd)
        return false;
    const std::string_view body = wire.substr(0, wire.size() - 5);
    return link::crc16(body) == link::HexToUi(wire, wire.size() - 5);
}

class MangledAnswers : public ::testing::Test {
protected:
    // The answers of an untouched device to kQueries.
    std::map<std::string, std::string> normalAnswers()
    {
        // Baseline answers taken before any fault is armed, one per query.
        std::map<std::string, std::string> out;
        for (const auto& q : kQueries) {
            const auto ex = client.send(q, t0);
            EXPECT_EQ(ex.decoded.size(), 1u) << q;
            if (!ex.decoded.empty())
                out[q] = ex.decoded[0].payload;
        }
        return out;
    }

    SimDevice device;
    test::SimClient client{device};
    Clock::time_point t0 = Clock::now();
};

}  // namespace

TEST_F(MangledAnswers, EveryKindAppearsInAFrameWithACorrectCrc)
{
    const auto normal = normalAnswers();
    // At 100 % every answer is rewritten; seed 42 fixes which rewrites occur.
    device.mangleAnswers(100, 42);

    std::map<Mangling, int> seen;
    bool reachedTheLimit = false;
    // 60 rounds of the five queries give 300 mangled answers, enough for every kind to occur.
    for (int round = 0; round < 60; ++round) {
        for (const auto& q : kQueries) {
            SCOPED_TRACE(q);
            const auto ex = client.send(q, t0);
            // Mangling changes the payload but the frame's CRC is still computed over it, so the
            // frame checks out.
            ASSERT_TRUE(crcMatches(ex.reply.wire)) << ex.reply.wire;
            ASSERT_EQ(ex.decoded.size(), 1u) << "the program's parser takes it: " << ex.reply.wire;
            EXPECT_EQ(ex.decoded[0].kind, DecodedReply::Kind::Answer);
            EXPECT_EQ(ex.decoded[0].sequenceNr, ex.seq);
            const std::string& original = normal.at(q);
            const std::string& got = ex.decoded[0].payload;
            const auto kind = classify(original, got);
            ASSERT_TRUE(kind.has_value()) << "'" << original << "' became '" << got << "'";
            // The reply note names the kind that was applied, and the reply payload is the
            // rewritten one.
            EXPECT_NE(ex.reply.note.find("mangled (" + std::string(manglingName(*kind)) + ")"), std::string::npos)
                << ex.reply.note;
            EXPECT_EQ(ex.reply.payload, got) << "the reply tells what was sent";
            ++seen[*kind];
            reachedTheLimit = reachedTheLimit || got.size() == kMaxPayload;
        }
    }
    for (Mangling kind : {Mangling::Truncated, Mangling::Empty, Mangling::NonHex, Mangling::Overlong})
        EXPECT_GT(seen[kind], 0) << manglingName(kind);
    EXPECT_TRUE(reachedTheLimit) << "some overlong answers are as long as a frame allows";
}

TEST_F(MangledAnswers, AcknowledgementsStayIntact)
{
    // Even at 100 % a set is acknowledged normally.
    device.mangleAnswers(100, 3);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(
            client.acknowledged("PS0002000201"
                                "00000001",
                                t0))
            << i;
}

TEST_F(MangledAnswers, ShareFollowsThePercentageAndTheSeed)
{
    const auto normal = normalAnswers();
    // Each run asks the five queries in turn 1000 times with a fresh client and counts answers
    // that differ from the baseline.
    auto run = [&](SimDevice& d, int percent, std::uint64_t seed) {
        d.mangleAnswers(percent, seed);
        test::SimClient c(d);
        // Taken after the device was built, so the request times do not fall before its power-up.
        const auto at = Clock::now();  // after each device's power-up
        std::vector<std::string> payloads;
        int mangled = 0;
        for (int i = 0; i < 1000; ++i) {
            const std::string& q = kQueries[static_cast<std::size_t>(i) % kQueries.size()];
            const auto ex = c.send(q, at);
            EXPECT_EQ(ex.decoded.size(), 1u);
            if (ex.decoded.empty())
                continue;
            payloads.push_back(ex.decoded[0].payload);
            mangled += ex.decoded[0].payload != normal.at(q);
        }
        return std::pair(mangled, payloads);
    };
    const auto [none, _] = run(device, 0, 1);
    EXPECT_EQ(none, 0);
    // At 30 % the count must lie between 200 and 400.
    const auto [share, first] = run(device, 30, 9);
    EXPECT_GT(share, 200);
    EXPECT_LT(share, 400);
    const auto [all, __] = run(device, 100, 9);
    EXPECT_EQ(all, 1000);

    SimDevice twin;
    // The twin gets the same list even though `device` had already served 2000 answers before its
    // 30 % run.
    EXPECT_EQ(run(twin, 30, 9).second, first) << "the same seed rewrites the same answers alike";
    SimDevice other;
    EXPECT_NE(run(other, 30, 10).second, first);
}

TEST_F(MangledAnswers, ControlCommandSetsAndClearRestoresNormalAnswers)
{
    const auto normal = normalAnswers();
    SimControl control(device);
    // Sets a share and a seed.
    EXPECT_EQ(control.execute("mangle 80 7"), "ok");
    EXPECT_EQ(device.faults().manglePercent, 80);
    EXPECT_EQ(device.faults().mangleSeed, 7u);
    int mangled = 0;
    for (int i = 0; i < 20; ++i)
        mangled += client.ask("?IF", t0) != normal.at("?IF");
    EXPECT_GT(mangled, 0);

    // Clearing sets the share back to 0, and every query returns to its baseline.
    EXPECT_EQ(control.execute("clear"), "ok");
    EXPECT_EQ(device.faults().manglePercent, 0);
    for (int i = 0; i < 20; ++i)
        for (const auto& q : kQueries)
            EXPECT_EQ(client.send(q, t0).decoded.at(0).payload, normal.at(q)) << q;

    EXPECT_EQ(control.execute("mangle 100"), "ok");
    // Without a seed the seed is 1.
    EXPECT_EQ(device.faults().mangleSeed, 1u) << "the seed defaults to 1";
    EXPECT_EQ(control.execute("mangle 0"), "ok");
    EXPECT_EQ(client.ask("?IF", t0), normal.at("?IF"));
    // A missing share, a share above 100, a non-number, an extra argument or a negative seed each
    // get a reply starting with "error".
    for (const char* bad : {"mangle", "mangle 101", "mangle x", "mangle 5 1 2", "mangle 5 -1"})
        EXPECT_EQ(control.execute(bad).rfind("error", 0), 0u) << bad;
    EXPECT_NE(SimControl::help().find("mangle PERCENT [SEED]"), std::string_view::npos);
}

TEST(AnswerMangler, KindsThatCannotChangeAPayloadGiveWay)
{
    // Each asked kind that cannot change the payload gives way to another: one character cannot be
    // cut or emptied, so it becomes NonHex; "01" has no prefix of 2 or more shorter than itself,
    // so Truncated becomes Empty; a payload already at the maximum cannot grow, so Overlong
    // becomes Truncated.
    AnswerMangler mangler(5);
    struct Case {
        std::string payload;
        Mangling asked;
        Mangling applied;
    };
    const Case cases[] = {
        {"7", Mangling::Truncated, Mangling::NonHex},  // nothing to cut, nothing shorter to send
        {"7", Mangling::Empty, Mangling::NonHex},
        {"01", Mangling::Truncated, Mangling::Empty},
        {std::string(kMaxPayload, 'A'), Mangling::Overlong, Mangling::Truncated},
    };
    for (const Case& c : cases) {
        std::string payload = c.payload;
        EXPECT_EQ(mangler.rewrite(payload, c.asked), c.applied) << c.payload.size();
        EXPECT_NE(payload, c.payload);
        EXPECT_FALSE(payload.empty());
        EXPECT_LE(payload.size(), kMaxPayload);
        // The result always differs, is never empty, fits a frame and holds no frame character.
        EXPECT_EQ(payload.find_first_of("!\r#%"), std::string::npos) << "no frame character inside";
    }
}

TEST_F(MangledAnswers, SampleAnswersAloneCanBeMangled)
{
    const auto normal = normalAnswers();
    // Two sample-read queries whose answers are mangled only by the sample fault.
    const std::string pointer = "?RSCC560100";
    const std::string data = "?RSCC5601010000000A";
    const std::string normalPointer = client.ask(pointer, t0);
    const std::string normalData = client.ask(data, t0);
    SimControl control(device);
    EXPECT_EQ(control.execute("mangle-samples 100 5"), "ok");
    EXPECT_EQ(device.faults().mangleSamplesPercent, 100);
    EXPECT_EQ(device.faults().mangleSamplesSeed, 5u);
    // The sample fault is set apart from the general one, which stays off.
    EXPECT_EQ(device.faults().manglePercent, 0);
    for (int i = 0; i < 20; ++i) {
        // The ordinary queries stay at their baseline while both sample answers are rewritten
        // every time.
        for (const auto& q : kQueries)
            EXPECT_EQ(client.send(q, t0).decoded.at(0).payload, normal.at(q)) << q;
        const auto ex = client.send(pointer, t0);
        EXPECT_NE(ex.decoded.at(0).payload, normalPointer);
        EXPECT_NE(ex.reply.note.find("sample answer mangled"), std::string::npos) << ex.reply.note;
        EXPECT_NE(client.ask(data, t0), normalData);
    }
    EXPECT_EQ(control.execute("mangle-samples 0"), "ok");
    EXPECT_EQ(client.ask(pointer, t0), normalPointer);
    EXPECT_EQ(client.ask(data, t0), normalData);
    // A missing share, a share above 100 or an extra argument each get a reply starting with
    // "error".
    for (const char* bad : {"mangle-samples", "mangle-samples 101", "mangle-samples 5 1 2"})
        EXPECT_EQ(control.execute(bad).rfind("error", 0), 0u) << bad;
    EXPECT_NE(SimControl::help().find("mangle-samples PERCENT [SEED]"), std::string_view::npos);
}
