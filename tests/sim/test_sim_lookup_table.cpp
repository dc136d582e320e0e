// The simulated controller's lookup-table side: page writes with busy answers, the analysis
// that checks the table CRC, and execution of a sub table on the device's own time.

#include "LookupTableDevice.h"
#include "SimControl.h"
#include "SimDevice.h"

#include "link/HexCodec.h"
#include "params/LutTable.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvix::sim {
namespace {

using namespace std::chrono_literals;
using params::lut::LutTable;
using Clock = LookupTableDevice::Clock;

// Locale passed to the CSV loader when the sample table is compiled.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// A page write is "1", the 8-digit page number and the page's bytes in hex.
std::string pageRequest(const params::lut::RecordMemory& memory, std::uint32_t page)
{
    std::string s = "1";
    link::AddUlHex(s, page);
    link::AddScArrayHex(s, memory.page(page));
    return s;
}

// A load failure is reported as a test failure, but the table is still returned.
LutTable compiled(const char* csv)
{
    LutTable t;
    const params::lut::LoadResult r = t.loadBytes(csv, kEnglish);
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
    return t;
}

// Sends every page until taken and asks for the analysis until it has a verdict.
std::uint8_t download(LookupTableDevice& d, const LutTable& t)
{
    // Rounds the record count up to whole 32-record pages: 33 records need 2 pages.
    const std::uint32_t pages = (t.LUT_NrOfRecords + 31) / 32;
    for (std::uint32_t p = 0; p < pages; ++p) {
        // Repeats each page until it is answered as taken, at most 100 times; busy answers and
        // refusals both lead to another try.
        for (int i = 0; i < 100 && d.request(pageRequest(t.memory(), p)) != LookupTableDevice::kAnswerPageTaken; ++i) {
        }
    }
    for (int i = 0; i < 100; ++i) {
        // "2" starts or polls the analysis; no answer becomes 255, and 255 is also returned if
        // every try is busy.
        const std::uint8_t a = d.request("2").value_or(255);
        if (a != LookupTableDevice::kAnswerBusy)
            return a;
    }
    return 255;
}

// Records are numbered from 0, so EOF is record 9; sub table 5 ramps for 1000 ms and then repeats
// a 200 ms wait, and sub table 6 waits until cancelled.
constexpr const char* kTable =
    "Instruction;Field 1;Field 2\n"
    "TABLE_INFO;START;5\n"     // record 0
    "LIN_RAMP_TIME;1000;30\n"  // 1: 1000 ms
    "REPEAT_MARK;START;\n"     // 2
    "WAIT;TIME;200\n"          // 3: 200 ms
    "REPEAT_MARK;END;\n"       // 4
    "TABLE_INFO;END;5\n"       // 5
    "TABLE_INFO;START;6\n"     // 6
    "WAIT;FOREVER;\n"          // 7
    "TABLE_INFO;END;6\n"       // 8
    "EOF;;\n";

TEST(SimLookupTable, PagesAnswerBusyWhileErasingAndWriting)
{
    LookupTableDevice d;
    // Page 0 is answered busy twice while erasing and is then taken; page 1 is busy once and then
    // taken, giving "11212".
    d.setSettings({.eraseBusyAnswers = 2, .pageBusyAnswers = 1, .analysisBusyAnswers = 1});
    LutTable t = compiled(kTable);
    std::string answers;
    for (std::uint32_t p : {0u, 0u, 0u, 1u, 1u})
        answers += static_cast<char>('0' + *d.request(pageRequest(t.memory(), p)));
    EXPECT_EQ(answers, "11212");
    EXPECT_EQ(d.pagesTaken(), 2);
    // All pages are taken, but the table is not valid until the analysis has run.
    EXPECT_EQ(d.tableStatus(), LutStatus::NotValid);
    EXPECT_EQ(*d.request("2"), LookupTableDevice::kAnswerBusy);
    EXPECT_EQ(d.tableStatus(), LutStatus::Analyzing);
    EXPECT_EQ(*d.request("2"), LookupTableDevice::kAnswerDone);
    EXPECT_EQ(d.tableStatus(), LutStatus::Ready);
    // The device's memory holds the same first 80 bytes as the compiled table.
    EXPECT_TRUE(std::ranges::equal(d.memory().bytes().first(80), t.memory().bytes().first(80)));
}

TEST(SimLookupTable, MalformedRequestsAreRefused)
{
    LookupTableDevice d;
    LutTable t = compiled(kTable);
    const std::string good = pageRequest(t.memory(), 0);
    // Each of these gets no answer at all: empty, unknown subcommand "3", an analysis request with
    // an extra character, a page one character short or long, page 256, and a non-hex digit.
    for (const std::string& bad :
         {std::string(), std::string("3"), std::string("21"), good.substr(0, good.size() - 1), good + "0",
          "1" + std::string("00000100") + good.substr(9),  // page 256 does not exist
          good.substr(0, 20) + "G" + good.substr(21)})
        EXPECT_FALSE(d.request(bad).has_value()) << bad.substr(0, 24);
}

TEST(SimLookupTable, AnalysisRefusesAWrongCrcOrAMissingEof)
{
    LookupTableDevice d;
    d.setSettings({.eraseBusyAnswers = 0, .pageBusyAnswers = 0, .analysisBusyAnswers = 0});
    LutTable t = compiled(kTable);
    EXPECT_EQ(download(d, t), LookupTableDevice::kAnswerDone);

    // Flipping one bit of the EOF record's second field makes the analysis refuse the table, and
    // the status falls back to NotValid.
    auto eof = params::lut::fieldsOf(t.memory().record(9));
    t.memory().setRecord(9, params::lut::makeRecord(eof.code, 0, eof.field2 ^ 1));
    EXPECT_EQ(download(d, t), LookupTableDevice::kAnswerTableInvalid);
    EXPECT_EQ(d.tableStatus(), LutStatus::NotValid);

    // A table whose last record is no EOF is refused as well.
    t.memory().setRecord(9, params::lut::makeRecord(0x99, 0, 0));  // unknown code, no EOF
    EXPECT_EQ(download(d, t), LookupTableDevice::kAnswerTableInvalid);
}

// The sample table downloaded and analysed, with the values the device serves.
class SimLookupTableRun : public ::testing::Test {
protected:
    SimLookupTableRun()
    {
        // Every record that is neither a ramp nor a wait takes stepTime, 10 ms here.
        d.setSettings({.eraseBusyAnswers = 0, .pageBusyAnswers = 0, .analysisBusyAnswers = 0, .stepTime = 10ms});
        EXPECT_EQ(download(d, compiled(kTable)), LookupTableDevice::kAnswerDone);
        // The store needs the device's parameters so that advance can publish status and record
        // index into it.
        for (const Parameter& p : LookupTableDevice::parameters())
            store.addParameter(p);
    }

    // Status and record index of a channel as the device serves them at t0 + `ms`.
    std::pair<std::uint32_t, std::uint32_t> at(std::chrono::milliseconds ms, std::uint8_t instance = 1)
    {
        // Runs the device up to the given time, then reads what it published for that channel.
        d.advance(t0 + ms, store);
        return {store.find(lutval::kStatus, instance)->value, store.find(lutval::kRecordIndex, instance)->value};
    }

    LookupTableDevice d;
    ParameterStore store;
    const Clock::time_point t0{};
};

// Timeline: record 0 takes 0..10 ms, the ramp 10..1010, REPEAT_MARK START 1010..1020, then each
// repetition is a 200 ms wait plus 10 ms for the end mark; three repetitions end at 1650 and
// TABLE_INFO END at 1660.
TEST_F(SimLookupTableRun, ExecutesASubTableOnTheDevicesTime)
{
    d.written(lutval::kTableId, 1, 5, t0);
    d.written(lutval::kRepetitions, 1, 3, t0);
    d.written(lutval::kStart, 1, 1, t0);
    // Status 4 is shown while the table runs, together with the record being executed.
    EXPECT_EQ(at(5ms), std::make_pair(4u, 0u));     // TABLE_INFO START, 10 ms
    EXPECT_EQ(at(500ms), std::make_pair(4u, 1u));   // the 1000 ms ramp
    EXPECT_EQ(at(1015ms), std::make_pair(4u, 2u));  // REPEAT_MARK START
    EXPECT_EQ(at(1100ms), std::make_pair(4u, 3u));  // first wait: 1020..1220
    // Three executions of 200 + 10 ms, then TABLE_INFO END: ready at about 1660 ms.
    EXPECT_EQ(at(1500ms), std::make_pair(4u, 3u));
    EXPECT_EQ(at(1700ms).first, 3u);
    // Records 0 to 2 once, the wait and end mark three times each, then TABLE_INFO END: 3 + 6 + 1
    // = 10.
    EXPECT_EQ(d.recordsExecuted(1), 3u + 3u * 2u + 1u);
    EXPECT_EQ(at(1700ms, 2).first, 3u);  // channel 2 untouched
}

TEST_F(SimLookupTableRun, WaitForeverEndsWithCancelAndUnknownIdsAreReported)
{
    d.written(lutval::kTableId, 2, 6, t0);
    d.written(lutval::kStart, 2, 1, t0);
    // Even after an hour the channel is still running and stays on record 7.
    EXPECT_EQ(at(1h, 2), std::make_pair(4u, 7u));
    d.written(lutval::kCancel, 2, 1, t0 + 1h);
    // After the cancel the channel shows 3, the same status an untouched channel reports.
    EXPECT_EQ(at(1h, 2).first, 3u);

    d.written(lutval::kTableId, 1, 99, t0);
    d.written(lutval::kStart, 1, 1, t0);
    // Starting table 99, which is not in the download, shows status 6.
    EXPECT_EQ(at(1h).first, 6u);
}

TEST(SimLookupTable, TheDeviceServesTheTableOverItsCommands)
{
    SimDevice device;
    device.withLookupTable([](LookupTableDevice& lut) {
        lut.setSettings({.eraseBusyAnswers = 1, .pageBusyAnswers = 0, .analysisBusyAnswers = 0});
    });
    LutTable t = compiled(kTable);
    // Feeds a request straight to the device at its own address, without any framing.
    auto ask = [&](const std::string& payload) {
        Request r;
        r.type = '#';
        r.address = device.address();
        r.payload = payload;
        return device.handle(r).payload;
    };
    // "?LT" carries the lookup-table subcommands: with one erase busy answer, the first page write
    // is "1" and the second "2", and with no analysis busy answers the analysis answers "0".
    EXPECT_EQ(ask("?LT" + pageRequest(t.memory(), 0)), "1");
    EXPECT_EQ(ask("?LT" + pageRequest(t.memory(), 0)), "2");
    EXPECT_EQ(ask("?LT2"), "0");
    EXPECT_EQ(ask("?VRCB2201"), "00000003");
    // An unknown subcommand gets an error answer instead of no answer.
    EXPECT_EQ(ask("?LT5"), "+04");
}

TEST(SimLookupTable, BusyAnswersAreSetAtRunTime)
{
    SimDevice device;
    SimControl control(device);
    // Takes three counts: erase, page and analysis busy answers.
    EXPECT_EQ(control.execute("lut-busy 4 0 7"), "ok");
    const auto s = device.withLookupTable([](LookupTableDevice& lut) { return lut.settings(); });
    EXPECT_EQ(s.eraseBusyAnswers, 4);
    EXPECT_EQ(s.pageBusyAnswers, 0);
    EXPECT_EQ(s.analysisBusyAnswers, 7);
    // A wrong number of arguments, a non-number or 1001 each produce a reply that starts with
    // "error".
    for (const char* bad : {"lut-busy", "lut-busy 1 2", "lut-busy 1 2 3 4", "lut-busy 1 x 3", "lut-busy 1 2 1001"})
        EXPECT_EQ(control.execute(bad).rfind("error", 0), 0u) << bad;
    EXPECT_NE(SimControl::help().find("lut-busy ERASE PAGE ANALYSIS"), std::string_view::npos);
}

}  // namespace
}  // namespace kelvix::sim
