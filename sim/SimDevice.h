#pragma once
// The simulated controller's logic: one request in, one reply out. It owns the device's
// identity, its parameters (the program's whole catalogue, see CatalogueParameters.h), the
// thermal model that feeds the measured values, its device state (including the silence
// after a reset) and the fault plan. It does no I/O: front ends (SimServer) move the bytes
// and follow the delivery hints of each reply. All public members may be called from any
// thread: each takes the device's one lock, which a server's thread also holds while it
// handles a request, so a test may steer a device that a running SimServer serves.
//
// Time: the device lives on the time points handed to it. Every request (and every state
// query) first brings the thermal model up to that time and publishes its values, so a
// test that passes its own time points controls the simulated time completely.

#include "AnswerMangler.h"
#include "AutoTuneSim.h"
#include "Bootloader.h"
#include "DeviceIdentity.h"
#include "LookupTableDevice.h"
#include "ParameterStore.h"
#include "RequestParser.h"
#include "SampleBuffer.h"
#include "ThermalModel.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Answers to a settings-dump line ("?SD"), one hex digit.
enum class DumpVerdict : std::uint8_t {
    Accepted = 0,
    CrcWrong = 1,
    Malformed = 2,  // not 26 hex characters
    Refused = 3,    // a correct line for a parameter the device does not have or a value beyond its limits
};

// Device state codes answered to "?DS".
enum class DeviceState : std::uint8_t { Init = 0, Ready = 1, Run = 2, Error = 3, Bootloader = 4, Resetting = 5 };

enum class ReplyKind : std::uint8_t { None, Ack, Answer, ErrorAnswer };

// What to do with the TCP connection around a reply.
enum class CloseMode : std::uint8_t { Keep, Instead, AfterReply };

struct Reply {
    ReplyKind kind = ReplyKind::None;
    std::string payload;  // Answer: its payload; ErrorAnswer: "+XX"; otherwise empty
    std::string wire;     // the bytes to send, faults applied; empty: send nothing
    std::string note;     // why nothing is sent / which faults were applied (for traces)
    milliseconds delay{0};
    int segments = 1;  // > 1: send the wire bytes in this many pieces, apart in time
    CloseMode close = CloseMode::Keep;
};

// A count of coming replies a fault applies to; kAlways keeps it on until cleared.
inline constexpr int kAlways = -1;

enum class MergeOrder : std::uint8_t {
    DuplicateAfter,  // the reply, then a copy of it, in one segment
    StaleBefore,     // the previous reply frame, then the reply, in one segment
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
    int manglePercent = 0;  // share of answers rewritten (AnswerMangler.h), 0..100
    std::uint64_t mangleSeed = 1;
    int mangleSamplesPercent = 0;  // the same for the answers of sample-buffer reads ("?RS") only
    std::uint64_t mangleSamplesSeed = 1;
};

class SimDevice {
public:
    // Powered up now, with the identity, the catalogue's parameters at their power-up values
    // and the thermal model at ambient temperature; `seed` makes the measurement noise.
    explicit SimDevice(DeviceIdentity identity = {}, std::uint64_t seed = 1);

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
    // Resetting during the silence after a reset, Init for the init time after a start, Error
    // while an error is latched, Run while an output is enabled, else Ready.
    DeviceState state(Clock::time_point now = Clock::now());
    // Fixed state for "?DS"; nullopt: derived as state() tells.
    void setStateOverride(std::optional<DeviceState> state);
    // A power cycle at `at`: boot count 1, power-up speed, Init for the init time, no error,
    // temperatures back at ambient. Parameter values stay (they live in flash).
    void powerUp(Clock::time_point at);
    // A restart of the device's own (watchdog, brown-out): silent for the reset silence from
    // `now`, then it starts again as after the reset command.
    void restart(Clock::time_point now = Clock::now());
    // How long the device stays silent after a reset, and how long it reports Init after a start.
    void setResetSilence(milliseconds silence);
    void setInitTime(milliseconds initTime);
    // Close the TCP connection when the device resets (as a rebooting controller does).
    void setResetClosesConnection(bool close);

    // --- thermal model and device errors ---
    // Brings the device up to `now`: restart, thermal model and the published values. Every
    // request and every query taking a time point does this on its own.
    void update(Clock::time_point now = Clock::now());
    Environment environment() const;
    void setEnvironment(const Environment& environment);  // ambient, supply, wired sensors
    void setSeed(std::uint64_t seed);
    // The latched error (number, instance, parameter), brought up to `now`.
    std::optional<ModelError> deviceError(Clock::time_point now = Clock::now());
    void raiseDeviceError(const ModelError& error, Clock::time_point now = Clock::now());
    void clearDeviceError();
    // How long the flash status reads busy after a write (0: never busy).
    void setFlashBusyTime(milliseconds busy);
    // Phase lengths of the PID auto tuning.
    void setAutoTuneTiming(const AutoTuneTiming& timing);

    // --- parameters ---
    // Adds a parameter or replaces the one with the same identifier and instance. A value
    // the thermal model feeds (ParameterIds.h) is overwritten by the model on every request.
    void addParameter(const Parameter& parameter);    // 32-bit identifiers
    void addParameter16(const Parameter& parameter);  // 16-bit identifiers
    void addBytes16(std::uint32_t id, std::uint8_t instance, std::string_view initial, std::size_t capacity = 232);
    std::optional<Parameter> parameter(std::uint32_t id, std::uint8_t instance) const;
    std::optional<Parameter> parameter16(std::uint32_t id, std::uint8_t instance) const;
    std::optional<std::string> bytes16(std::uint32_t id, std::uint8_t instance) const;
    bool forceValue(std::uint32_t id, std::uint8_t instance, std::uint32_t raw);
    bool forceValue16(std::uint32_t id, std::uint8_t instance, std::uint32_t raw);
    // Takes a whole set of settings at once, as if each had been written by the protocol
    // (identity values and the address included), without limit checks: the caller has
    // checked them. Display texts (16-bit identifiers) are stored as given. False, with nothing
    // changed, when one of them does not exist or a text does not fit.
    struct Setting {
        std::uint32_t id = 0;
        std::uint8_t instance = 1;
        std::uint32_t raw = 0;
    };
    struct TextSetting {
        std::uint32_t id = 0;
        std::uint8_t instance = 1;
        std::vector<std::uint8_t> bytes;
    };
    bool applySettings(const std::vector<Setting>& values, const std::vector<TextSetting>& texts,
                       Clock::time_point now = Clock::now());

    // --- fault injection: each applies to the next n replies (kAlways: until cleared) ---
    void dropReplies(int n);
    void corruptCrc(int n);
    void staleSequence(int n);
    void answerSetsPlainly(int n);                // a plain answer where an ack belongs
    void errorAnswers(std::uint8_t code, int n);  // refuse the next n requests with this code
    void splitReplies(int segments, int n);       // TCP: send each reply in pieces
    void mergeReplies(int n, MergeOrder order = MergeOrder::DuplicateAfter);
    void closeConnectionOnRequest(int n);  // TCP: close instead of replying
    // Rewrites `percent` in 100 of the answers and error answers (acknowledgements stay
    // intact) into malformed payloads framed with a correct CRC; the choice follows `seed`
    // from this call on. 0 turns it off.
    void mangleAnswers(int percent, std::uint64_t seed = 1);
    // The same for the answers of sample-buffer reads ("?RS") only, with a sequence of its own.
    void mangleSampleAnswers(int percent, std::uint64_t seed = 1);
    void setReplyDelay(milliseconds delay);
    void setSilent(bool silent);
    void clearFaults();
    FaultPlan faults() const;

    // --- lookup tables ---
    // Runs `f` on the lookup-table side (LookupTableDevice.h) under the device's lock.
    template <typename F>
    auto withLookupTable(F&& f)
    {
        std::lock_guard lock(mutex_);
        return f(lut_);
    }
    // --- sample buffer ("?RS") ---
    // Signal k of sample i reports i + k/10 instead of the model's value (a test pattern).
    void setSampleCounterPattern(bool on);
    // The device's sample index goes on from `position` (a wrap of the 16-bit index comes soon).
    void setSampleWritePosition(std::uint16_t position);
    // Samples recorded since power-up, brought up to `now`.
    std::uint64_t samplesRecorded(Clock::time_point now = Clock::now());
    // --- firmware update (Bootloader.h) ---
    // Runs `f` on the bootloader under the device's lock (settings, faults, reports).
    void withBootloader(const std::function<void(Bootloader&)>& f);

    // --- counters ---
    std::uint64_t requestsHandled() const;

private:
    struct Outcome {
        ReplyKind kind = ReplyKind::None;                 // None: processed, nothing to answer
        std::string payload;                              // Answer
        DeviceError error = DeviceError::UnknownCommand;  // ErrorAnswer
        bool closeAfter = false;                          // the device restarts after this reply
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
    Outcome cmdLookupTable(std::string_view, const Request&, Clock::time_point);  // SimLookupTable.cpp
    Outcome cmdSampleRead(std::string_view, const Request&, Clock::time_point);
    Outcome cmdBootControl(std::string_view, const Request&, Clock::time_point);  // SimBootCommands.cpp
    Outcome cmdBootSend(std::string_view, const Request&, Clock::time_point);
    void installFirmware();
    Outcome cmdSettingsDownload(std::string_view, const Request&, Clock::time_point);  // SettingsDownload.cpp

    // The bodies the 32-bit and 16-bit identifier commands share; idDigits is the width of
    // the identifier. A read answers with `payload` of the addressed parameter; a set stores
    // the value within its limits and then runs the device's reaction to the write.
    using ParameterPayload = std::string (*)(const Parameter&);
    using WriteReaction = void (SimDevice::*)(std::uint32_t id, std::uint8_t instance, std::uint32_t value,
                                              Clock::time_point now);
    static Outcome answerParameter(std::string_view args, std::size_t idDigits, const ParameterStore& store,
                                   ParameterPayload payload);
    Outcome setParameter(std::string_view args, std::size_t idDigits, ParameterStore& store, WriteReaction react,
                         Clock::time_point now);

    Outcome dispatch(const Request& request, Clock::time_point now);
    static Reply encode(const Outcome& outcome);
    // Frames the reply and applies the fault plan to its wire bytes and delivery.
    void buildWire(const Request& request, std::uint8_t address, Reply& reply);
    // Brings the restart, the thermal model and the published values up to `now`.
    void advance(Clock::time_point now);
    void completeRestart(Clock::time_point at);
    // Advances the thermal model to `end`, recording the samples due on the way (SampleRecording.cpp).
    void advanceRecording(Clock::time_point end);
    int sampleRateHz() const;
    DeviceState stateLocked(Clock::time_point now) const;
    void addBuiltInParameters();
    // Model link (ModelLink.cpp): settings from the parameters, readings into them, and the
    // device's reactions to writes.
    ModelSettings readModelSettings() const;
    void publish(Clock::time_point now);
    void publishValue(std::uint32_t id, std::uint8_t instance, double value);
    double number(std::uint32_t id, std::uint8_t instance, double fallback) const;
    std::uint32_t gpioInputStates() const;
    void onWritten(std::uint32_t id, std::uint8_t instance, std::uint32_t raw, Clock::time_point now);
    void onWritten16(std::uint32_t id, std::uint8_t instance, std::uint32_t value, Clock::time_point now);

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
    ThermalModel model_;
    Clock::time_point modelTime_{};
    std::optional<Clock::time_point> lastRequest_;  // for the communication watchdog
    milliseconds flashBusyTime_{200};
    Clock::time_point flashBusyUntil_{};
    std::array<Clock::time_point, 2> selfCheckUntil_{};
    std::array<AutoTuneRun, 2> tuning_{};
    AutoTuneTiming tuneTiming_{};
    void publishTuning(Clock::time_point now);
    AnswerMangler mangler_;
    AnswerMangler samplesMangler_;
    LookupTableDevice lut_;
    SampleBuffer samples_;
    int sampleRate_ = 0;  // Hz the epoch below counts in
    Clock::time_point sampleEpoch_{};
    std::uint64_t samplesSinceEpoch_ = 0;
    Bootloader bootloader_;
    std::optional<std::uint16_t> installingVersion_;  // set by an accepted boot, installed at the restart
    std::string lastWire_;
    std::uint64_t requests_ = 0;
};

}  // namespace kelvix::sim
