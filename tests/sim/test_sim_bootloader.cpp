// The simulated bootloader: flags of "?BC" and "?BS", the clear time, the record-by-record
// check of the streamed file, the boot that restarts the device with a new version, the
// injected error bits and their control commands.

#include "SimTestClient.h"

#include "BootControl.h"
#include "SimControl.h"
#include "SimDevice.h"
#include "support/IntelHex.h"

#include "link/HexCodec.h"

#include <gtest/gtest.h>

using namespace kelvix;
using namespace kelvix::sim;
using namespace std::chrono_literals;

namespace {

// "?BC" followed by the command code as 8 hex digits.
std::string bc(std::uint32_t code)
{
    std::string s = "?BC";
    link::AddUlHex(s, code);
    return s;
}

// "?BS" followed by the text length as 8 hex digits, then the text itself.
std::string bs(std::string_view text)
{
    std::string s = "?BS";
    link::AddUlHex(s, static_cast<std::uint32_t>(text.size()));
    return s + std::string(text);
}

class Boot : public ::testing::Test {
protected:
    // Short reset silence and clear time let the tests pass time by advancing `now` by hand.
    Boot()
    {
        device.setResetSilence(100ms);
        device.setResetClosesConnection(false);
        device.withBootloader([](Bootloader& b) { b.setClearTime(200ms); });
    }

    // Each bootloader answer is the flag word as 8 hex digits.
    std::uint32_t flags(std::string_view payload)
    {
        const std::string answer = client.ask(payload, now);
        EXPECT_EQ(answer.size(), 8u) << payload;
        return link::HexToUl(answer, 0);
    }

    // Activates the bootloader and clears the memory; returns with Cleared reported.
    void prepare()
    {
        // Code 1 activates (bit 0x1). Code 2 starts clearing, and 250 ms is more than the 200 ms
        // clear time, so the poll then shows 0x3.
        flags(bc(1));
        ASSERT_EQ(flags(bc(0)) & 0x3, 0x1u);
        flags(bc(2));
        now += 250ms;
        ASSERT_EQ(flags(bc(0)) & 0x3, 0x3u);
    }

    // Sends `text` cut into frames of at most `frame` characters; the last answer's flags.
    std::uint32_t stream(const std::string& text, std::size_t frame = 400)
    {
        // Returns the flags of the last frame. Empty text sends nothing and returns 0.
        std::uint32_t f = 0;
        for (std::size_t pos = 0; pos < text.size(); pos += frame)
            f = flags(bs(text.substr(pos, frame)));
        return f;
    }

    // Removes line ends, so the stream is records back to back.
    static std::string stripped(const std::string& file)
    {
        std::string s;
        for (char c : file)
            if (c != '\r' && c != '\n')
                s += c;
        return s;
    }

    SimDevice device;
    sim::test::SimClient client{device};
    // Simulated time, moved forward only by the tests.
    Clock::time_point now = Clock::now();
};

TEST_F(Boot, ActivationClearingTakesItsTimeAndTheStateReadsBootloader)
{
    EXPECT_EQ(flags(bc(0)), 0u);
    EXPECT_EQ(flags(bc(1)) & 0x1, 0x1u);
    EXPECT_EQ(device.state(now), DeviceState::Bootloader);
    flags(bc(2));
    now += 150ms;
    // 150 ms is less than the 200 ms clear time, so the memory is still being cleared.
    EXPECT_EQ(flags(bc(0)), 0x1u);  // still clearing
    now += 60ms;
    EXPECT_EQ(flags(bc(0)), 0x3u);
}

TEST_F(Boot, AValidFileCutAnywhereIsVerifiedAndTheBootRestartsWithTheNewVersion)
{
    prepare();
    const std::string text = stripped(kelvix::test::intelHexFile(500));
    // 0x1FF8 masks the error bits. 397 does not divide the record length evenly, so frames end
    // partway through records.
    EXPECT_EQ(stream(text, 397) & 0x1FF8, 0u);  // frames end inside records
    EXPECT_EQ(flags(bc(0)), 0x7u);
    device.withBootloader([](Bootloader& b) {
        // 500 data records of 16 bytes each, plus the end record.
        EXPECT_EQ(b.report().records, 501u);
        EXPECT_EQ(b.report().dataBytes, 500u * 16);
    });
    client.ask(bc(4), now);
    EXPECT_TRUE(device.resetting(now));
    now += 150ms;
    EXPECT_EQ(device.bootCount(now), 2);
    EXPECT_EQ(device.identity().version, 502);
    EXPECT_EQ(device.state(now), DeviceState::Ready);
    // 0x01F6 is 502.
    EXPECT_EQ(client.ask("?VI", now).substr(0, 4), "01F6");  // 502
    EXPECT_EQ(flags(bc(0)), 0u);                             // the bootloader is gone
}

TEST_F(Boot, TheDeviceJudgesWhatArrived)
{
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t bit;
        bool atDownload;  // the "?BS" answer already carries the bit (else: the verification)
    };
    const std::string good = stripped(kelvix::test::intelHexFile(40));
    std::string badChecksum = stripped(kelvix::test::intelHexFile(10));
    badChecksum.insert(0, kelvix::test::hexRecord(0x100, 0, {1, 2, 3, 4}, true));
    std::string binary = good;
    // Places a byte above ASCII, and below a NUL, at fixed offsets inside the valid file.
    binary[200] = static_cast<char>(0xC7);
    std::string nul = good;
    nul[90] = '\0';
    std::string tooLong = good;
    tooLong.insert(tooLong.size() - kelvix::test::endRecord().size(), std::string(5000, 'A'));
    const Case cases[] = {
        {"bad record checksum", badChecksum, 0x10, true},
        {"binary byte", binary, 0x8, true},
        {"NUL byte", nul, 0x8, true},
        {"5000 characters of no record", tooLong, 0x8, true},
        {"no end record", good.substr(0, good.size() - kelvix::test::endRecord().size()), 0x10, false},
        {"record cut short at the end", good.substr(0, good.size() - kelvix::test::endRecord().size() - 5), 0x10,
         false},
        {"nothing at all", "", 0x10, false},
        {"data behind the end record", good + kelvix::test::hexRecord(0, 0, {1}), 0x8, true},
    };
    for (const Case& c : cases) {
        // Each case starts again from power-up, with a fresh activation and clearing.
        device.powerUp(now);  // "Reset TEC" after the previous verdict
        prepare();
        // An empty file sends no "?BS" frame, so only the verification can report it.
        const std::uint32_t afterDownload = c.text.empty() ? 0 : stream(c.text);
        EXPECT_EQ(afterDownload & 0x1FF8, c.atDownload ? c.bit : 0u) << c.name;
        const std::uint32_t verdict = flags(bc(0));
        EXPECT_EQ(verdict & 0x1FF8, c.bit) << c.name;
        // Without the verified bit 0x4, code 4 must not start a reboot.
        EXPECT_EQ(verdict & 0x4, 0u) << c.name;
        client.ask(bc(4), now);
        EXPECT_FALSE(device.resetting(now)) << c.name << ": no boot without verification";
    }
}

TEST_F(Boot, MoreDataThanTheUpdateMemoryHoldsIsRefused)
{
    // Room for 100 records of 16 bytes; 101 records overflow it and give error bit 0x8.
    device.withBootloader([](Bootloader& b) { b.setCapacity(100 * 16); });
    prepare();
    EXPECT_EQ(stream(stripped(kelvix::test::intelHexFile(101))) & 0x1FF8, 0x8u);
}

TEST_F(Boot, InjectedBitsAppearOnceAtTheirStep)
{
    struct Case {
        const char* command;
        std::uint32_t bits;
        int pollsBefore;  // where the bits show: 0 activation poll, 1 clear poll, 2 download, 3 verification
    };
    const Case cases[] = {
        {"boot-error 0x20 activate", 0x20, 0},   {"boot-error 0x40 clear", 0x40, 1},
        {"boot-error 0x100 download", 0x100, 2}, {"boot-error 0x1000 verify", 0x1000, 3},
        {"boot-error 0x1000", 0x1000, 3},
    };
    const std::string file = stripped(kelvix::test::intelHexFile(5));
    for (const Case& c : cases) {
        // The injected bits appear at one step only; the cases for activation and clearing stop
        // there and power up again.
        SimControl control(device);
        ASSERT_EQ(control.execute(c.command), "ok") << c.command;
        const std::uint32_t bits = c.bits;
        flags(bc(1));
        EXPECT_EQ(flags(bc(0)) & bits, c.pollsBefore == 0 ? bits : 0u) << c.command;
        flags(bc(2));
        now += 250ms;
        EXPECT_EQ(flags(bc(0)) & bits, c.pollsBefore == 1 ? bits : 0u) << c.command;  // clearing starts afresh
        if (c.pollsBefore <= 1) {
            device.powerUp(now);
            continue;
        }
        EXPECT_EQ(flags(bs(file)) & bits, c.pollsBefore == 2 ? bits : 0u) << c.command;
        EXPECT_EQ(flags(bc(0)) & bits, bits) << c.command;
        device.powerUp(now);
        // Once only: the next update runs clean.
        prepare();
        flags(bs(file));
        EXPECT_EQ(flags(bc(0)), 0x7u) << c.command;
        device.powerUp(now);
    }
}

TEST(BootControl, CommandsSetTheBootloaderAndReportIt)
{
    SimDevice device;
    SimControl control(device);
    EXPECT_EQ(control.execute("boot-clear-time 0"), "ok");
    EXPECT_EQ(control.execute("boot-version 777"), "ok");
    EXPECT_EQ(control.execute("boot-capacity 4096"), "ok");
    EXPECT_EQ(control.execute("boot-error 0x118 verify"), "ok");
    // `rfind("error", 0)` tests whether the answer begins with "error": an unknown step, an
    // out-of-range version and an unknown command are refused.
    EXPECT_NE(control.execute("boot-error 0x10 later").rfind("error", 0), std::string::npos);
    EXPECT_NE(control.execute("boot-version 70000").rfind("error", 0), std::string::npos);
    EXPECT_NE(control.execute("boot-nonsense").rfind("error", 0), std::string::npos);
    device.withBootloader([](Bootloader& b) { EXPECT_EQ(b.installVersion(), 777); });
    // The settings above change no counters, so the status still shows zeros.
    EXPECT_EQ(control.execute("boot-status"), "ok flags 0x0 frames 0 records 0 data 0 longest 0 boots 0");
    EXPECT_NE(control.execute("help").find("boot-error"), std::string::npos);
}

}  // namespace
