/*
 * Simulates the lookup-table side of the device. request sends "?LT" arguments to writePage
 * (prefix '1') or analyse (exactly "2"). Each counts busy answers down before it acts. Written
 * pages fill the record memory. analyse checks record codes and the CRC up to the first EOF
 * record, then sets the table status and eofIndex_. written applies table id, repetitions, start
 * and cancel per channel. start looks up the sub table's TABLE_INFO record, and advance walks each
 * executing channel through its records by their durations, publishing status and record index
 * into the store. A write to page 0 invalidates the table and clears every channel's own status,
 * so a new download must be analysed again before start works.
 */
#include "LookupTableDevice.h"

#include "link/HexCodec.h"

#include <algorithm>
#include <cctype>

namespace kelvix::sim {

namespace {

using params::lut::Code;
using params::lut::kMaxRecords;
using params::lut::kPageSize;

// The page number comes first in a page write, as this many hex digits.
constexpr std::size_t kPageDigits = 8;
constexpr std::size_t kPages = kMaxRecords / params::lut::kRecordsPerPage;
// Bound on the records one advance walks through (a repetition of zero-time records).
constexpr int kMaxStepsPerAdvance = 100000;

// An empty view passes, but writePage's exact length check rules that out.
bool allHex(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Shifts in four bits per digit, for example "0A" gives 10. Callers pass only digits checked by
// allHex, and at most eight of them, so the value fits 32 bits.
std::uint32_t hexValue(std::string_view s)
{
    std::uint32_t v = 0;
    for (char c : s)
        v = (v << 4) | link::HEXtoNr(c);
    return v;
}

bool known(std::uint8_t code)
{
    // Depends on the enum order: every code up to TillTempStable is accepted, plus EOF.
    return code <= static_cast<std::uint8_t>(Code::TillTempStable) || code == static_cast<std::uint8_t>(Code::Eof);
}

}  // namespace

std::vector<Parameter> LookupTableDevice::parameters()
{
    std::vector<Parameter> out;
    // Six control values for each of the two channels.
    for (std::uint8_t ch : {1, 2}) {
        out.push_back(intParameter(lutval::kStart, ch, 0, 1, 0));
        out.push_back(intParameter(lutval::kCancel, ch, 0, 1, 0));
        out.push_back(intParameter(lutval::kStatus, ch, 0, 255, 0, false));
        out.push_back(intParameter(lutval::kRecordIndex, ch, 0, static_cast<std::int32_t>(kMaxRecords), 0, false));
        out.push_back(intParameter(lutval::kTableId, ch, INT32_MIN, INT32_MAX, 0));
        out.push_back(intParameter(lutval::kRepetitions, ch, 0, INT32_MAX, 1));
    }
    return out;
}

LutStatus LookupTableDevice::channelStatus(int instance) const
{
    // A channel without its own status reports the table's status. Instances are 1-based, and at()
    // throws for any other instance.
    return channels_.at(static_cast<std::size_t>(instance - 1)).status.value_or(table_);
}

std::uint32_t LookupTableDevice::recordIndex(int instance) const
{
    return channels_.at(static_cast<std::size_t>(instance - 1)).index;
}

std::uint64_t LookupTableDevice::recordsExecuted(int instance) const
{
    return channels_.at(static_cast<std::size_t>(instance - 1)).executed;
}

std::optional<std::uint8_t> LookupTableDevice::request(std::string_view args)
{
    if (args == "2")
        return analyse();
    if (!args.empty() && args.front() == '1')
        return writePage(args.substr(1));
    return std::nullopt;
}

std::optional<std::uint8_t> LookupTableDevice::writePage(std::string_view args)
{
    // The page digits must be followed by two hex digits for every byte of a page, all of them
    // valid hex.
    if (args.size() != kPageDigits + 2 * kPageSize || !allHex(args))
        return std::nullopt;
    const std::uint32_t page = hexValue(args.substr(0, kPageDigits));
    // A page beyond the record memory counts as a malformed request.
    if (page >= kPages)
        return std::nullopt;

    // A new page (or the same page after it was taken) starts its busy answers.
    if (busyPage_ != page) {
        busyPage_ = page;
        // With the default settings, the first two requests for page 0 answer busy and the third
        // is taken. Repeating the same page does not restart the count.
        busyLeft_ = page == 0 ? settings_.eraseBusyAnswers : settings_.pageBusyAnswers;
    }
    // This runs on every request for page 0, busy ones included, so the table is already invalid
    // while the erase is still answering busy.
    if (page == 0) {
        // A new download: the table is no longer valid, execution stops.
        table_ = LutStatus::NotValid;
        analysing_ = false;
        for (Channel& ch : channels_)
            ch.status.reset();
    }
    if (busyLeft_ > 0) {
        --busyLeft_;
        return kAnswerBusy;
    }
    const std::string_view data = args.substr(kPageDigits);
    // Record r starts at hex offset 2 * r * record size within the data, with two digits per byte.
    for (std::size_t r = 0; r < params::lut::kRecordsPerPage; ++r) {
        params::lut::Record rec{};
        for (std::size_t b = 0; b < rec.size(); ++b)
            rec[b] = static_cast<std::uint8_t>(hexValue(data.substr(2 * (r * rec.size() + b), 2)));
        memory_.setRecord(page * params::lut::kRecordsPerPage + r, rec);
    }
    // Clearing this makes a later write of the same page count its busy answers again.
    busyPage_.reset();
    ++pagesTaken_;
    return kAnswerPageTaken;
}

std::uint8_t LookupTableDevice::analyse()
{
    // The first query starts the analysis. With default settings, two busy answers come before the
    // verdict on the third query.
    if (!analysing_) {
        analysing_ = true;
        busyLeft_ = settings_.analysisBusyAnswers;
        table_ = LutStatus::Analyzing;
    }
    if (busyLeft_ > 0) {
        --busyLeft_;
        return kAnswerBusy;
    }
    // The verdict ends the analysis, so the next "2" starts a new one.
    analysing_ = false;

    // The CRC covers the records before the first EOF record; codes must be known ones.
    std::uint32_t crc = 0xFFFFFFFFu;
    std::size_t subTables = 0;
    std::optional<std::size_t> eof;
    // Scans up to the first EOF record. An unknown code before it invalidates the table, and each
    // TABLE_INFO with field1 0 counts as one sub table.
    for (std::size_t i = 0; i < kMaxRecords; ++i) {
        const params::lut::RecordFields f = params::lut::fieldsOf(memory_.record(i));
        if (f.code == static_cast<std::uint8_t>(Code::Eof)) {
            eof = i;
            break;
        }
        if (!known(f.code)) {
            table_ = LutStatus::NotValid;
            return kAnswerTableInvalid;
        }
        if (f.code == static_cast<std::uint8_t>(Code::TableInfo) && f.field1 == 0)
            ++subTables;
        crc = params::lut::LUT_AddCRC(crc, memory_.record(i));
    }
    // No EOF record in the whole memory, or a CRC other than the one stored in the EOF record's
    // field2, leaves the table invalid.
    if (!eof || params::lut::fieldsOf(memory_.record(*eof)).field2 != crc) {
        table_ = LutStatus::NotValid;
        return kAnswerTableInvalid;
    }
    if (subTables > settings_.maxSubTables) {
        table_ = LutStatus::TooManySubTables;
        return kAnswerTableInvalid;
    }
    // The EOF record's index, so execution runs over records 0 to eof - 1.
    eofIndex_ = static_cast<std::uint32_t>(*eof);
    table_ = LutStatus::Ready;
    return kAnswerDone;
}

void LookupTableDevice::written(std::uint32_t id, std::uint8_t instance, std::uint32_t value, Clock::time_point now)
{
    // Only instances 1 and 2 act; other instances are ignored.
    if (instance < 1 || instance > channels_.size())
        return;
    Channel& ch = channels_[instance - 1u];
    switch (id) {
    case lutval::kTableId: ch.tableId = static_cast<std::int32_t>(value); break;
    case lutval::kRepetitions: ch.repetitions = static_cast<std::int32_t>(value); break;
    case lutval::kStart:
        if (value == 1)
            start(ch, now);
        break;
    case lutval::kCancel:
        // Cancel drops the channel's own status, so it reports the table's status again and stops
        // executing.
        if (value == 1) {
            ch.status.reset();
            ch.waitsForCancel = false;
        }
        break;
    default: break;
    }
}

void LookupTableDevice::start(Channel& ch, Clock::time_point now)
{
    // Starting has no effect unless the analysed table is ready.
    if (table_ != LutStatus::Ready)
        return;
    for (std::uint32_t i = 0; i < eofIndex_; ++i) {
        const params::lut::RecordFields f = params::lut::fieldsOf(memory_.record(i));
        // Looks for the sub table whose start record (TABLE_INFO, field1 0) holds the channel's
        // table id in field2.
        if (f.code == static_cast<std::uint8_t>(Code::TableInfo) && f.field1 == 0 &&
            static_cast<std::int32_t>(f.field2) == ch.tableId) {
            ch.status = LutStatus::Executing;
            ch.executionsDone = 0;
            // Until a REPEAT_MARK START is met, a repetition loops back to just after the
            // TABLE_INFO record.
            ch.repeatStart = i + 1;
            // Execution begins on the TABLE_INFO record itself, which takes the step time like any
            // other record.
            enter(ch, i, now);
            return;
        }
    }
    ch.status = LutStatus::SubTableNotFound;
}

void LookupTableDevice::enter(Channel& ch, std::uint32_t index, Clock::time_point at)
{
    ch.index = index;
    ch.waitsForCancel = false;
    const params::lut::RecordFields f = params::lut::fieldsOf(memory_.record(index));
    // Any code other than a linear ramp or a wait takes the configured step time.
    std::chrono::milliseconds duration = settings_.stepTime;
    switch (static_cast<Code>(f.code)) {
    case Code::LinRampTime: duration = std::chrono::milliseconds(f.field1); break;
    case Code::Wait:
        // A wait with field1 0 has no end and only a cancel releases it; otherwise field2 is its
        // time in milliseconds.
        if (f.field1 == 0)
            ch.waitsForCancel = true;
        else
            duration = std::chrono::milliseconds(f.field2);
        break;
    default: break;
    }
    // Timed from `at`, the end of the previous record, not from the wall clock, so a late advance
    // does not stretch the table.
    ch.nextAt = at + duration;
}

bool LookupTableDevice::step(Channel& ch, Clock::time_point at)
{
    // Counts every record finished, including the final one.
    ++ch.executed;
    const params::lut::RecordFields f = params::lut::fieldsOf(memory_.record(ch.index));
    const auto code = static_cast<Code>(f.code);
    std::uint32_t next = ch.index + 1;
    // Reaching TABLE_INFO END ends the sub table.
    if (code == Code::TableInfo && f.field1 == 1)
        return false;  // end of the sub table
    if (code == Code::RepeatMark && f.field1 == 0) {
        ch.repeatStart = next;
        ch.executionsDone = 0;
    }
    // For example, with repetitions 3 the END mark loops back at counts 1 and 2 and continues at
    // 3, so the body runs three times. With 0 or 1 it runs once.
    if (code == Code::RepeatMark && f.field1 == 1 && ++ch.executionsDone < ch.repetitions)
        next = ch.repeatStart;
    // Running into the EOF record also ends execution.
    if (next >= eofIndex_)
        return false;  // ran into the end of the table
    enter(ch, next, at);
    return true;
}

void LookupTableDevice::advance(Clock::time_point now, ParameterStore& store)
{
    for (std::size_t k = 0; k < channels_.size(); ++k) {
        Channel& ch = channels_[k];
        int steps = 0;
        while (ch.status == LutStatus::Executing && !ch.waitsForCancel && ch.nextAt <= now &&
               steps++ < kMaxStepsPerAdvance) {
            // Each record is stepped at its own end time, which keeps the timing exact when
            // advance runs late.
            if (!step(ch, ch.nextAt))
                ch.status.reset();
        }
        const auto instance = static_cast<std::uint8_t>(k + 1);
        // Both values are forced every call, so readers see the current state even when the values
        // are read-only.
        store.force(lutval::kStatus, instance, static_cast<std::uint32_t>(channelStatus(instance)));
        store.force(lutval::kRecordIndex, instance, ch.index);
    }
}

}  // namespace kelvix::sim
