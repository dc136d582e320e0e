#pragma once
// The simulated controller's logic: one request in, one reply out. It owns the device's
// identity, its parameters, its device state (including the silence after a reset) and the
// fault plan. It does no I/O: front ends (SimServer) move the bytes and follow the
// delivery hints of each reply. All public members may be called from any thread.

#include "ParameterStore.h"
#include "RequestParser.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvix::sim {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Error codes of the device's error answers ("+" and two hex digits).
enum class DeviceError : std::uint8_t {
    UnknownCommand = 0x01,
    ParameterNotAvailable = 0x02,
    ValueOutOfRange = 0x03,
    MalformedRequest = 0x04,
    ReadOnly = 0x05,
};

// Device state codes answered to "?DS".
enum class DeviceState : std::uint8_t { Init = 0, Ready = 1, Run = 2, Error = 3, Bootloader = 4, Resetting = 5 };

struct DeviceIdentity {
    std::string identification = "4790-TEC SW G01     ";
    std::uint16_t version = 501;     // hundredths: 501 is 5.01
    std::uint16_t build = 1;
    std::uint16_t branch = 0;
    std::uint8_t address = 0;
    std::array<std::uint16_t, 6> uniqueId{0x0012, 0x0034, 0x5678, 0x9ABC, 0xDEF0, 0x0001};
    std::uint32_t lineSpeed = 57600;   // the serial speed after power-up and after a reset
};

enum class ReplyKind : std::uint8_t { None, Ack, Answer, ErrorAnswer };

// What to do with the TCP connection around a reply.
enum class CloseMode : std::uint8_t { Keep, Instead, AfterReply };

struct Reply {
    ReplyKind kind = ReplyKind::None;
    std::string payload;   // Answer: its payload; ErrorAnswer: "+XX"; otherwise empty
    std::string wire;      // the bytes to send, faults applied; empty: send nothing
    std::string note;      // why nothing is sent / which faults were applied (for traces)
    milliseconds delay{0};
    int segments = 1;      // > 1: send the wire bytes in this many pieces, apart in time
    CloseMode close = CloseMode::Keep;
};

// A count of coming replies a fault applies to; kAlways keeps it on until cleared.
inline constexpr int kAlways = -1;

enum class MergeOrder : std::uint8_t {
    DuplicateAfter,   // the reply, then a copy of it, in one segment
    StaleBefore,      // the previous reply frame, then the reply, in one segment
};

struct FaultPlan {
    int drop = 0;
    int corruptCrc = 0;
    int staleSequence = 0;
    int plainAnswerForSet = 0;
    int errorAnswer = 0;
    std::uint8_t errorCode = static_cast<std::uint8_t>(DeviceError::MalformedRequest);
    int split = 0;
    int splitSegments = 2;
    int merge = 0;
    MergeOrder mergeOrder = MergeOrder::DuplicateAfter;
    int closeConnection = 0;
    milliseconds delay{0};
    bool silent = false;
};

class SimDevice {
public:
    // Starts with the identity and the built-in parameter set.
    explicit SimDevice(DeviceIdentity identity = {});

    // Handles one request received at `now`.
    Reply handle(const Request& request, Clock::time_point now);
    Reply handle(const Request& request) { return handle(request, Clock::now()); }

    // --- identity and state ---
    DeviceIdentity identity() const;
    std::uint8_t address() const;
    void setAddress(std::uint8_t address);
    // Serial speed the device listens at now ("CS" changes it, a reset restores it).
    std::uint32_t lineSpeed(Clock::time_point now = Clock::now());
    // Number of completed (re)starts: 1 after power-up, +1 per reset.
    int bootCount(Clock::time_point now = Clock::now());
    bool resetting(Clock::time_point now = Clock::now());
    DeviceState state(Clock::time_point now = Clock::now());
    // Fixed state for "?DS"; nullopt: derived (Init after a start, Run with an output on, else Ready).
    void setStateOverride(std::optional<DeviceState> state);
    // How long the device stays silent after a reset, and how long it reports Init after a start.
    void setResetSilence(milliseconds silence);
    void setInitTime(milliseconds initTime);
    // Close the TCP connection when the device resets (as a rebooting controller does).
    void setResetClosesConnection(bool close);

    // --- parameters ---
    void addParameter(const Parameter& parameter);     // 32-bit identifiers
    void addParameter16(const Parameter& parameter);   // 16-bit identifiers
    void addBytes16(std::uint32_t id, std::uint8_t instance, std::string_view initial, std::size_t capacity = 232);
    std::optional<Parameter> parameter(std::uint32_t id, std::uint8_t instance) const;
    std::optional<Parameter> parameter16(std::uint32_t id, std::uint8_t instance) const;
    std::optional<std::string> bytes16(std::uint32_t id, std::uint8_t instance) const;
    bool forceValue(std::uint32_t id, std::uint8_t instance, std::uint32_t raw);
    bool forceValue16(std::uint32_t id, std::uint8_t instance, std::uint32_t raw);

    // --- fault injection: each applies to the next n replies (kAlways: until cleared) ---
    void dropReplies(int n);
    void corruptCrc(int n);
    void staleSequence(int n);
    void answerSetsPlainly(int n);                  // a plain answer where an ack belongs
    void errorAnswers(std::uint8_t code, int n);    // refuse the next n requests with this code
    void splitReplies(int segments, int n);         // TCP: send each reply in pieces
    void mergeReplies(int n, MergeOrder order = MergeOrder::DuplicateAfter);
    void closeConnectionOnRequest(int n);           // TCP: close instead of replying
    void setReplyDelay(milliseconds delay);
    void setSilent(bool silent);
    void clearFaults();
    FaultPlan faults() const;

    // --- counters ---
    std::uint64_t requestsHandled() const;

private:
    struct Outcome {
        ReplyKind kind = ReplyKind::None;   // None: processed, nothing to answer
        std::string payload;                // Answer
        DeviceError error = DeviceError::UnknownCommand;   // ErrorAnswer
        bool closeAfter = false;            // the device restarts after this reply
    };
    static Outcome ack() { return {ReplyKind::Ack, {}, {}, false}; }
    static Outcome answer(std::string payload) { return {ReplyKind::Answer, std::move(payload), {}, false}; }
    static Outcome refuse(DeviceError error) { return {ReplyKind::ErrorAnswer, {}, error, false}; }

    using Handler = Outcome (SimDevice::*)(std::string_view args, const Request& request, Clock::time_point now);
    struct CommandRow {
        std::string_view mnemonic;
        Handler handler;
    };
    static std::span<const CommandRow> commandTable();

    // Command handlers (SimCommands.cpp); args are the characters after the mnemonic.
    Outcome cmdIdentification(std::string_view, const Request&, Clock::time_point);
    Outcome cmdVersionInfo(std::string_view, const Request&, Clock::time_point);
    Outcome cmdBranchInfo(std::string_view, const Request&, Clock::time_point);
    Outcome cmdChangeSpeed(std::string_view, const Request&, Clock::time_point);
    Outcome cmdParRead(std::string_view, const Request&, Clock::time_point);
    Outcome cmdParSet(std::string_view, const Request&, Clock::time_point);
    Outcome cmdParLimits(std::string_view, const Request&, Clock::time_point);
    Outcome cmdParBulk(std::string_view, const Request&, Clock::time_point);
    Outcome cmdValueRead(std::string_view, const Request&, Clock::time_point);
    Outcome cmdValueSet(std::string_view, const Request&, Clock::time_point);
    Outcome cmdValueLimits(std::string_view, const Request&, Clock::time_point);
    Outcome cmdValueMeta(std::string_view, const Request&, Clock::time_point);
    Outcome cmdBigRead(std::string_view, const Request&, Clock::time_point);
    Outcome cmdBigSet(std::string_view, const Request&, Clock::time_point);
    Outcome cmdDeviceStatus(std::string_view, const Request&, Clock::time_point);
    Outcome cmdUniqueId(std::string_view, const Request&, Clock::time_point);
    Outcome cmdReset(std::string_view, const Request&, Clock::time_point);

    Outcome dispatch(const Request& request, Clock::time_point now);
    static Reply encode(const Outcome& outcome);
    // Frames the reply and applies the fault plan to its wire bytes and delivery.
    void buildWire(const Request& request, std::uint8_t address, Reply& reply);
    void advance(Clock::time_point now);
    DeviceState stateLocked(Clock::time_point now) const;
    void addBuiltInParameters();

    mutable std::mutex mutex_;
    DeviceIdentity identity_;
    ParameterStore store32_;
    ParameterStore store16_;
    FaultPlan faults_;
    std::optional<DeviceState> stateOverride_;
    milliseconds resetSilence_{2000};
    milliseconds initTime_{0};
    bool resetClosesConnection_ = true;
    std::uint32_t lineSpeed_;
    int bootCount_ = 1;
    std::optional<Clock::time_point> silentUntil_;
    Clock::time_point startedAt_{};
    std::string lastWire_;
    std::uint64_t requests_ = 0;
};

}  // namespace kelvix::sim
