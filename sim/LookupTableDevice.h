#pragma once
// The simulated controller's lookup-table side: the record memory written page by page
// ("?LT" sub-command 1, with busy answers while it erases or writes), the analysis that
// checks the table CRC ("?LT" sub-command 2), and per channel the table status and the
// record being executed (values 52002 and 52003), driven by the start / cancel values.
//
// Execution runs on the device's time: every record takes the step time, a linear ramp its
// ramp time, "WAIT TIME" its wait time; "WAIT FOREVER" waits until cancelled. The repetition
// field between REPEAT_MARK START and END runs the number of executions asked for (at
// least once); the sub table ends at its TABLE_INFO END, and the channel is ready again.
// Not thread-safe: SimDevice calls it under its lock.

#include "ParameterStore.h"
#include "params/LutRecords.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvix::sim {

namespace lutval {
inline constexpr std::uint32_t kStart = 52000;
inline constexpr std::uint32_t kCancel = 52001;
inline constexpr std::uint32_t kStatus = 52002;
inline constexpr std::uint32_t kRecordIndex = 52003;
inline constexpr std::uint32_t kTableId = 52010;
inline constexpr std::uint32_t kRepetitions = 52012;
}  // namespace lutval

// Table status values (52002).
enum class LutStatus : std::int32_t {
    NotInitialized = 0,
    NotValid = 1,
    Analyzing = 2,
    Ready = 3,
    Executing = 4,
    TooManySubTables = 5,
    SubTableNotFound = 6,
};

class LookupTableDevice {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        int eraseBusyAnswers = 2;     // busy answers before page 0 is taken (the memory is erased)
        int pageBusyAnswers = 1;      // busy answers before each further page is taken
        int analysisBusyAnswers = 2;  // busy answers to the analysis query before its verdict
        std::chrono::milliseconds stepTime{50};
        std::size_t maxSubTables = 32;
    };

    // "?LT" answer digits.
    static constexpr std::uint8_t kAnswerDone = 0;
    static constexpr std::uint8_t kAnswerBusy = 1;
    static constexpr std::uint8_t kAnswerPageTaken = 2;
    static constexpr std::uint8_t kAnswerTableInvalid = 3;

    // The values the device serves for the table control, both channels.
    static std::vector<Parameter> parameters();

    // "?LT" with the characters after the mnemonic: the answer digit, or nothing when the
    // request is malformed.
    std::optional<std::uint8_t> request(std::string_view args);
    // A table-control value was written (after the store took it).
    void written(std::uint32_t id, std::uint8_t instance, std::uint32_t value, Clock::time_point now);
    // Brings execution up to `now` and publishes status and record index into `store`.
    void advance(Clock::time_point now, ParameterStore& store);

    void setSettings(const Settings& settings) { settings_ = settings; }
    Settings settings() const { return settings_; }
    LutStatus tableStatus() const { return table_; }
    LutStatus channelStatus(int instance) const;
    std::uint32_t recordIndex(int instance) const;
    const params::lut::RecordMemory& memory() const { return memory_; }
    int pagesTaken() const { return pagesTaken_; }
    // Records passed by execution on a channel since power-up (to see it run).
    std::uint64_t recordsExecuted(int instance) const;

private:
    struct Channel {
        std::int32_t tableId = 0;
        std::int32_t repetitions = 1;
        std::optional<LutStatus> status;  // nothing: the table's status
        std::uint32_t index = 0;          // record being executed
        Clock::time_point nextAt{};       // when the current record is done
        bool waitsForCancel = false;      // waiting until cancelled
        std::uint32_t repeatStart = 0;    // record after REPEAT_MARK START
        std::int32_t executionsDone = 0;
        std::uint64_t executed = 0;
    };

    std::optional<std::uint8_t> writePage(std::string_view args);
    std::uint8_t analyse();
    void start(Channel& ch, Clock::time_point now);
    void enter(Channel& ch, std::uint32_t index, Clock::time_point at);
    // The record `ch` has finished; moves on. False when the sub table ended.
    bool step(Channel& ch, Clock::time_point at);

    Settings settings_;
    params::lut::RecordMemory memory_;
    std::uint32_t eofIndex_ = 0;  // records before the EOF record of the analysed table
    LutStatus table_ = LutStatus::NotInitialized;
    std::optional<std::uint32_t> busyPage_;  // page the busy answers are counted for
    int busyLeft_ = 0;
    bool analysing_ = false;
    int pagesTaken_ = 0;
    std::array<Channel, 2> channels_{};
};

}  // namespace kelvix::sim
