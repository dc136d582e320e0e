// The parameter commands over a real link to a scripted device: which answers they decode,
// that a garbled answer is a failed read like a missing one, which failures tear the link
// down, and how often a refused byte-string write is repeated.

#include "link/LinkFixture.h"
#include "link/UsbTransport.h"
#include "params/DeviceCommands.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvix::params {
namespace {

using link::test::answerTo;
using link::test::parseRequest;
using link::test::Req;

class Commands : public link::test::LinkFixture {
protected:
    Commands()
    {
        EXPECT_TRUE(link->usb().open(0, 57600));
        state.serviceComOk = state.bootloaderComOk = true;
    }

    // The device answers every query with `payload` and every set with `setReply`
    // ("" acknowledges, "+05" is an error answer, nullopt: no reply at all).
    void device(std::string payload, std::optional<std::string> setReply = std::string())
    {
        bridge->onWrite = [payload, setReply, this](link::test::FakeBridge& b, std::string_view frame) {
            const Req r = parseRequest(frame);
            payloads.push_back(r.payload);
            if (r.payload.starts_with('?'))
                b.queue(answerTo(r, payload));
            else if (setReply && setReply->empty())
                b.queue(link::test::ackTo(r));
            else if (setReply)
                b.queue(answerTo(r, *setReply));
        };
    }
    bool linkTornDown() const
    {
        return !state.linkOpen && !observer.losses.empty() && observer.losses.back() == link::LinkLoss::Failure;
    }
    int sent(std::string_view prefix) const
    {
        int n = 0;
        for (const std::string& p : payloads)
            n += p.starts_with(prefix) ? 1 : 0;
        return n;
    }

    std::vector<std::string> payloads;
    std::vector<QString> debug;
    DeviceCommands commands{*link, [] { return false; }, [this](const QString& s) { debug.push_back(s); }};
};

TEST_F(Commands, ByteStringsTakeWhatTheAnnouncedLengthAndTheAnswerAgreeOn)
{
    device("000000");  // a byte-string answer with nothing after its length
    const std::optional<ParBytes> text = commands.PAR_GetBytes(6024, 1);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->length, 0u);

    device("000A00414243");  // announces 10 bytes, carries 3
    const std::optional<ParBytes> abc = commands.PAR_GetBytes(6024, 1);
    ASSERT_TRUE(abc.has_value());
    ASSERT_EQ(abc->length, 3u);
    EXPECT_EQ(std::string(abc->bytes.begin(), abc->bytes.begin() + 3), "ABC");

    EXPECT_TRUE(state.linkOpen) << "no answer above was a failure";
    EXPECT_EQ(sent("?VB"), 2);
    EXPECT_TRUE(debug.empty());

    // An unreadable length is a failed read, reported like a lost answer.
    for (const char* garbled : {"0000", "00G300414243", "+3"}) {
        debug.clear();
        device(garbled);
        EXPECT_FALSE(commands.PAR_GetBytes(6024, 1).has_value()) << garbled;
        EXPECT_EQ(debug, std::vector<QString>{"BIG_PAR_Get Error"}) << garbled;
        EXPECT_TRUE(state.linkOpen) << garbled;
    }
}

// A read whose answer does not fit its layout must not become a value (a short answer used to
// read as zeros): the command reports a failed read and, where a failed query tears the link
// down, so does a garbled answer. The bulk read leaves that to its caller, as for a lost answer.
TEST_F(Commands, AGarbledAnswerIsAFailedRead)
{
    const ParRef pair[] = {{0x01020058, 1}, {0x01020058, 2}};
    struct Command {
        const char* name;
        std::string good;
        std::function<bool(DeviceCommands&)> decoded;  // the call, true when it gave a value
        bool tearsDown;
    } commandsUnderTest[] = {
        {"?PR", "0000001F", [](DeviceCommands& c) { return c.PAR_Get(0x01020058, 1) == 0x1F; }, true},
        {"?PL", "01FFFFFF9C00000064",
         [](DeviceCommands& c) {
             return c.PAR_GetLimit(0x01020058, 1) == sParLimits{kParInt, static_cast<std::uint32_t>(-100), 100};
         },
         true},
        {"?DS", "A5", [](DeviceCommands& c) { return c.GetDeviceStatus() == std::uint8_t{0xA5}; }, true},
        {"?PX", "0000000AFFFFFFFF",
         [&](DeviceCommands& c) {
             const auto v = c.PAR_GetMultiple(pair);
             return v && v->count == 2 && v->values[0] == 10 && v->values[1] == -1;
         },
         false},
    };
    for (const Command& cmd : commandsUnderTest) {
        const std::string& g = cmd.good;
        std::string nonHex = g;
        nonHex[g.size() / 2] = 'G';
        std::string blank = g;
        blank[0] = ' ';
        const std::pair<const char*, std::string> answers[] = {
            {"as laid out", g},
            {"one character short", g.substr(0, g.size() - 1)},
            {"one character long", g + "0"},
            {"a non-hex character", nonHex},
            {"a leading blank", blank},
            {"empty", ""},
        };
        for (const auto& [what, a] : answers) {
            SCOPED_TRACE(std::string(cmd.name) + ", " + what + ": \"" + a + "\"");
            state.linkOpen = state.serviceComOk = true;
            observer.losses.clear();
            EXPECT_TRUE(link->usb().open(0, 57600));
            device(a);
            const bool sound = a == g;
            EXPECT_EQ(cmd.decoded(commands), sound);
            EXPECT_EQ(linkTornDown(), !sound && cmd.tearsDown);
        }
    }
}

TEST_F(Commands, AFailedReadOrWriteTearsTheLinkDownExceptForBulkAndByteStringReads)
{
    struct Case {
        const char* name;
        std::function<bool(DeviceCommands&)> failed;  // the call, true when it reported failure
        bool tearsDown;
    } cases[] = {
        {"?PR", [](DeviceCommands& c) { return !c.PAR_Get(1, 1); }, true},
        {"PS", [](DeviceCommands& c) { return c.PAR_Set(1, 1, -1) == CommandResult::Failed; }, true},
        {"?PL", [](DeviceCommands& c) { return !c.PAR_GetLimit(1, 1); }, true},
        {"?PX",
         [](DeviceCommands& c) {
             return !c.PAR_GetMultiple(std::vector<ParRef>{{1, 1}});
         },
         false},
        {"?VB", [](DeviceCommands& c) { return !c.PAR_GetBytes(6024, 1); }, false},
        {"VB",
         [](DeviceCommands& c) {
             return c.PAR_SetBytes(6024, 1, std::vector<std::uint8_t>{0}) == CommandResult::Failed;
         },
         true},
        {"?DS", [](DeviceCommands& c) { return !c.GetDeviceStatus(); }, true},
        {"RS", [](DeviceCommands& c) { return c.ResetTheDevice() == CommandResult::Failed; }, true},
    };
    link->usb().attempts = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.linkOpen = state.serviceComOk = true;
        observer.losses.clear();
        EXPECT_TRUE(link->usb().open(0, 57600));
        bridge->onWrite = nullptr;  // a silent device
        emptySlots();
        debug.clear();
        EXPECT_TRUE(c.failed(commands));
        EXPECT_EQ(linkTornDown(), c.tearsDown);
        EXPECT_EQ(debug, std::string_view(c.name) == "?VB" ? std::vector<QString>{"BIG_PAR_Get Error"}
                                                           : std::vector<QString>{});
    }
}

TEST_F(Commands, AnsweredCommandsSucceed)
{
    device("01", std::string());
    EXPECT_EQ(commands.PAR_Set(0x01020058, 257, -1), CommandResult::Done);
    EXPECT_EQ(commands.ResetTheDevice(), CommandResult::Done);
    const std::uint8_t bytes[] = {'H', 'i', 0};
    EXPECT_EQ(commands.PAR_SetBytes(0x12345, 1, bytes), CommandResult::Done);
    EXPECT_EQ(payloads, (std::vector<std::string>{"PS0102005801FFFFFFFF", "RS", "VB23450100000000000301486900"}));
    EXPECT_TRUE(state.linkOpen);
}

TEST_F(Commands, ARefusedByteStringWriteIsRepeatedUpTo501Times)
{
    const std::uint8_t bytes[] = {'x', 0};
    // Refused three times, then acknowledged.
    int refusals = 3;
    bridge->onWrite = [&](link::test::FakeBridge& b, std::string_view frame) {
        const Req r = parseRequest(frame);
        payloads.push_back(r.payload);
        b.queue(refusals-- > 0 ? answerTo(r, "+05") : link::test::ackTo(r));
    };
    EXPECT_EQ(commands.PAR_SetBytes(6024, 1, bytes), CommandResult::Done);
    EXPECT_EQ(sent("VB"), 4);
    EXPECT_TRUE(state.linkOpen);

    // Refused every time: the 501st attempt fails whatever its answer, and the link goes down.
    payloads.clear();
    device("", std::string("+05"));
    EXPECT_EQ(commands.PAR_SetBytes(6024, 1, bytes), CommandResult::Failed);
    EXPECT_EQ(sent("VB"), DeviceCommands::kBigSetAttempts + 1);
    EXPECT_TRUE(linkTornDown());
}

}  // namespace
}  // namespace kelvix::params
