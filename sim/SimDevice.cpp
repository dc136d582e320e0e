/*
 * Simulates one device answering link requests and lets tests inject faults into its replies.
 * handle takes the mutex, advances the model to the request time, filters out requests during
 * reset silence, the silent fault, other addresses and the close fault, then dispatches the
 * payload through commandTable. The outcome is encoded and turned into a wire frame by buildWire,
 * which applies the per-reply fault counters kept in faults_. Every public method locks mutex_,
 * and those given a time point call advance first so that results reflect that moment. Parameters
 * live in two stores, store32_ and store16_.
 */
#include "SimDevice.h"

#include "link/FrameCodec.h"
#include "link/HexCodec.h"

#include <algorithm>
#include <cstdio>

namespace kelvix::sim {

namespace {

// Uses one reply of a fault counter; true when the fault applies to this reply.
bool take(int& counter)
{
    // kAlways is never decremented, so the fault stays on until cleared. A counter of 2 applies to
    // two replies, then take returns false.
    if (counter == kAlways)
        return true;
    if (counter > 0) {
        --counter;
        return true;
    }
    return false;
}

void addNote(std::string& note, std::string_view text)
{
    // Several fault notes on one reply are joined with ", ".
    if (!note.empty())
        note += ", ";
    note += text;
}

std::string errorPayload(std::uint8_t code)
{
    // An error answer is "+" followed by the code as written by link::AddUcHex.
    std::string payload = "+";
    link::AddUcHex(payload, code);
    return payload;
}

}  // namespace

// lineSpeed_ reads identity_ because the argument has already been moved from, which needs
// identity_ declared before lineSpeed_. Built-in parameters are added before readModelSettings so
// the model is configured from them.
SimDevice::SimDevice(DeviceIdentity identity, std::uint64_t seed)
    : identity_(std::move(identity)), lineSpeed_(identity_.lineSpeed), model_(seed)
{
    addBuiltInParameters();
    const Clock::time_point now = Clock::now();
    startedAt_ = modelTime_ = now;
    model_.setSettings(readModelSettings());
    publish(now);
}

Reply SimDevice::handle(const Request& request, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    // Every request is counted, including ones that get no reply.
    ++requests_;
    advance(now);

    Reply reply;
    // During reset silence nothing is answered, and when resetClosesConnection_ is set the
    // connection is closed instead of replying.
    if (silentUntil_) {
        reply.note = "restarting";
        if (resetClosesConnection_)
            reply.close = CloseMode::Instead;
        return reply;
    }
    if (faults_.silent) {
        reply.note = "silent";
        return reply;
    }
    const bool broadcast = request.address == link::kBroadcastAddress;
    if (!broadcast && request.address != identity_.address) {
        char note[48];
        std::snprintf(note, sizeof note, "not for this device (address %u)", identity_.address);
        reply.note = note;
        return reply;
    }
    // Broadcasts are exempt, so they never consume this counter.
    if (!broadcast && take(faults_.closeConnection)) {
        reply.note = "fault: connection closed";
        reply.close = CloseMode::Instead;
        return reply;
    }

    // Only requests that reach the device update lastRequest_.
    lastRequest_ = now;
    const std::uint8_t replyAddress = identity_.address;
    Outcome outcome;
    std::string faultNote;
    // When the error fault fires, the command handler is not run at all, so the request has no
    // side effects.
    if (!broadcast && take(faults_.errorAnswer)) {
        outcome = refuse(static_cast<DeviceError>(faults_.errorCode));
        faultNote = "fault: error answer";
    } else {
        outcome = dispatch(request, now);
    }

    // A broadcast is still dispatched, so its effects happen, but it never gets an answer.
    if (broadcast) {
        reply.note = "broadcast";
        return reply;
    }
    reply = encode(outcome);
    reply.note = faultNote;
    // The reply carries the address the request reached, even when it changed the address.
    buildWire(request, replyAddress, reply);
    // If buildWire produced no bytes, for example because the reply was dropped or did not fit,
    // the connection is closed instead of after the reply.
    if (outcome.closeAfter)
        reply.close = reply.wire.empty() ? CloseMode::Instead : CloseMode::AfterReply;
    return reply;
}

SimDevice::Outcome SimDevice::dispatch(const Request& request, Clock::time_point now)
{
    const std::string_view payload = request.payload;
    // Queries use a three-character mnemonic and other requests two, so "?RS..." is looked up as
    // "?RS". The handler receives only the text after the mnemonic.
    const std::size_t length = request.isQuery() ? 3 : 2;
    if (payload.size() >= length) {
        const std::string_view mnemonic = payload.substr(0, length);
        for (const CommandRow& row : commandTable()) {
            if (row.mnemonic == mnemonic)
                return (this->*row.handler)(payload.substr(length), request, now);
        }
    }
    // A payload too short for a mnemonic, or one not in the table, gets the UnknownCommand error.
    return refuse(DeviceError::UnknownCommand);
}

Reply SimDevice::encode(const Outcome& outcome)
{
    Reply reply;
    reply.kind = outcome.kind;
    switch (outcome.kind) {
    case ReplyKind::None: return reply;
    case ReplyKind::Ack: break;
    case ReplyKind::Answer: reply.payload = outcome.payload; break;
    case ReplyKind::ErrorAnswer: reply.payload = errorPayload(static_cast<std::uint8_t>(outcome.error)); break;
    }
    return reply;
}

void SimDevice::buildWire(const Request& request, std::uint8_t address, Reply& reply)
{
    // Nothing is sent for ReplyKind::None, and no fault counter is consumed.
    if (reply.kind == ReplyKind::None)
        return;
    // Dropping happens first, so a dropped reply consumes none of the later counters.
    if (take(faults_.drop)) {
        addNote(reply.note, "fault: dropped");
        return;
    }
    // A set acknowledgement turned into an "00" answer then goes through the mangling below like
    // any answer.
    if (reply.kind == ReplyKind::Ack && take(faults_.plainAnswerForSet)) {
        reply.kind = ReplyKind::Answer;
        reply.payload = "00";
        addNote(reply.note, "fault: plain answer");
    }
    // The sample mangler is tried only for "?RS" requests and only when the general mangler left
    // the answer alone.
    if (reply.kind != ReplyKind::Ack) {
        if (const auto mangled = mangler_.apply(reply.payload, faults_.manglePercent))
            addNote(reply.note, "fault: mangled (" + std::string(manglingName(*mangled)) + ")");
        else if (request.payload.starts_with("?RS"))
            if (const auto sample = samplesMangler_.apply(reply.payload, faults_.mangleSamplesPercent))
                addNote(reply.note, "fault: sample answer mangled (" + std::string(manglingName(*sample)) + ")");
    }
    std::uint16_t seq = request.sequenceNr;
    if (take(faults_.staleSequence)) {
        // The sequence number wraps, so 0 becomes 65535.
        seq = static_cast<std::uint16_t>(seq - 1);
        addNote(reply.note, "fault: stale sequence nr");
    }
    const bool corrupt = take(faults_.corruptCrc);
    link::BuiltFrame frame;
    if (reply.kind == ReplyKind::Ack) {
        // For an acknowledgement the CRC field carries the request CRC, and inverting all of its
        // bits makes it wrong.
        frame = link::BuildAckFrame(address, seq, static_cast<std::uint16_t>(request.crc ^ (corrupt ? 0xFFFFu : 0u)));
    } else {
        frame = link::BuildAnswerFrame(address, seq, reply.payload);
        if (frame.ok() && corrupt)
            link::AddUiHex(std::span(frame.data).subspan(frame.length - 5, 4), frame.crc ^ 0xFFFFu);
    }
    if (!frame.ok()) {
        addNote(reply.note, "reply does not fit in a frame");
        return;
    }
    if (corrupt)
        addNote(reply.note, "fault: bad CRC");
    reply.wire = std::string(frame.bytes());

    // lastWire_ always stores the unmerged frame, so the next merge works with a single earlier
    // reply.
    const std::string previous = lastWire_;
    lastWire_ = reply.wire;
    if (take(faults_.merge)) {
        // DuplicateAfter sends this frame twice, because lastWire_ now equals it. StaleBefore puts
        // the previous reply's frame in front of it.
        if (faults_.mergeOrder == MergeOrder::DuplicateAfter)
            reply.wire += lastWire_;
        else
            reply.wire = previous + reply.wire;
        addNote(reply.note, "fault: merged");
    }
    if (take(faults_.split)) {
        reply.segments = faults_.splitSegments;
        addNote(reply.note, "fault: split");
    }
    // The delay applies to every reply that reaches this point, not just counted ones.
    reply.delay = faults_.delay;
}

DeviceState SimDevice::stateLocked(Clock::time_point now) const
{
    // Checked in priority order and needs mutex_ held. Reset silence beats an override, an
    // override beats the bootloader, and Init hides a model error until the init time has passed.
    if (silentUntil_)
        return DeviceState::Resetting;
    if (stateOverride_)
        return *stateOverride_;
    if (bootloader_.active())
        return DeviceState::Bootloader;
    if (now < startedAt_ + initTime_)
        return DeviceState::Init;
    if (model_.error())
        return DeviceState::Error;
    if (model_.outputRequested(0) || model_.outputRequested(1))
        return DeviceState::Run;
    return DeviceState::Ready;
}

// --- identity and state ------------------------------------------------------------------

DeviceIdentity SimDevice::identity() const
{
    std::lock_guard lock(mutex_);
    return identity_;
}

std::uint8_t SimDevice::address() const
{
    std::lock_guard lock(mutex_);
    return identity_.address;
}

void SimDevice::setAddress(std::uint8_t address)
{
    std::lock_guard lock(mutex_);
    identity_.address = address;
    // The stored parameter 0x00010012, instance 1, is kept equal to the identity address.
    store32_.force(0x00010012, 1, address);
}

std::uint32_t SimDevice::lineSpeed(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    // advance may change the line speed or the silence before it is read, which is why these
    // getters are not const.
    advance(now);
    return lineSpeed_;
}

int SimDevice::bootCount(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    advance(now);
    return bootCount_;
}

bool SimDevice::resetting(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    advance(now);
    // True exactly while a reset silence is pending.
    return silentUntil_.has_value();
}

DeviceState SimDevice::state(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    advance(now);
    return stateLocked(now);
}

void SimDevice::setStateOverride(std::optional<DeviceState> state)
{
    std::lock_guard lock(mutex_);
    stateOverride_ = state;
}

void SimDevice::restart(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    // Model time is brought up to now before the silence starts; silentUntil_ is cleared by later
    // code that runs through advance.
    advance(now);
    silentUntil_ = now + resetSilence_;
}

void SimDevice::powerUp(Clock::time_point at)
{
    std::lock_guard lock(mutex_);
    // A cold start: the boot count goes back to 1, the line speed returns to the identity's value,
    // and the bootloader, model and timers start again at the given time.
    silentUntil_.reset();
    bootCount_ = 1;
    lineSpeed_ = identity_.lineSpeed;
    startedAt_ = modelTime_ = at;
    lastRequest_.reset();
    flashBusyUntil_ = at;
    selfCheckUntil_ = {at, at};
    bootloader_.restart();
    installingVersion_.reset();
    model_.powerUp();
    model_.restart();
    model_.setSettings(readModelSettings());
    publish(at);
}

void SimDevice::setResetSilence(milliseconds silence)
{
    std::lock_guard lock(mutex_);
    resetSilence_ = silence;
}

void SimDevice::setInitTime(milliseconds initTime)
{
    std::lock_guard lock(mutex_);
    initTime_ = initTime;
}

void SimDevice::setResetClosesConnection(bool close)
{
    std::lock_guard lock(mutex_);
    resetClosesConnection_ = close;
}

// --- thermal model and device errors -----------------------------------------------------

void SimDevice::update(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    advance(now);
}

Environment SimDevice::environment() const
{
    std::lock_guard lock(mutex_);
    return model_.environment();
}

void SimDevice::setEnvironment(const Environment& environment)
{
    std::lock_guard lock(mutex_);
    model_.setEnvironment(environment);
}

void SimDevice::setSeed(std::uint64_t seed)
{
    std::lock_guard lock(mutex_);
    model_.setSeed(seed);
}

std::optional<ModelError> SimDevice::deviceError(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    advance(now);
    return model_.error();
}

void SimDevice::raiseDeviceError(const ModelError& error, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    advance(now);
    model_.raiseError(error);
    publish(now);
}

void SimDevice::clearDeviceError()
{
    std::lock_guard lock(mutex_);
    // Unlike raiseDeviceError, this neither advances the model nor publishes.
    model_.clearError();
}

void SimDevice::setFlashBusyTime(milliseconds busy)
{
    std::lock_guard lock(mutex_);
    flashBusyTime_ = busy;
}

void SimDevice::setAutoTuneTiming(const AutoTuneTiming& timing)
{
    std::lock_guard lock(mutex_);
    tuneTiming_ = timing;
}

// --- parameters --------------------------------------------------------------------------

void SimDevice::addParameter(const Parameter& parameter)
{
    std::lock_guard lock(mutex_);
    store32_.addParameter(parameter);
}

void SimDevice::addParameter16(const Parameter& parameter)
{
    std::lock_guard lock(mutex_);
    store16_.addParameter(parameter);
}

void SimDevice::addBytes16(std::uint32_t id, std::uint8_t instance, std::string_view initial, std::size_t capacity)
{
    std::lock_guard lock(mutex_);
    store16_.addBytes(id, instance, initial, capacity);
}

std::optional<Parameter> SimDevice::parameter(std::uint32_t id, std::uint8_t instance) const
{
    std::lock_guard lock(mutex_);
    const Parameter* p = store32_.find(id, instance);
    return p ? std::optional(*p) : std::nullopt;
}

std::optional<Parameter> SimDevice::parameter16(std::uint32_t id, std::uint8_t instance) const
{
    std::lock_guard lock(mutex_);
    const Parameter* p = store16_.find(id, instance);
    return p ? std::optional(*p) : std::nullopt;
}

std::optional<std::string> SimDevice::bytes16(std::uint32_t id, std::uint8_t instance) const
{
    std::lock_guard lock(mutex_);
    const auto* b = store16_.bytes(id, instance);
    return b ? std::optional(std::string(b->begin(), b->end())) : std::nullopt;
}

bool SimDevice::forceValue(std::uint32_t id, std::uint8_t instance, std::uint32_t raw)
{
    std::lock_guard lock(mutex_);
    return store32_.force(id, instance, raw);
}

bool SimDevice::forceValue16(std::uint32_t id, std::uint8_t instance, std::uint32_t raw)
{
    std::lock_guard lock(mutex_);
    return store16_.force(id, instance, raw);
}

bool SimDevice::applySettings(const std::vector<Setting>& values, const std::vector<TextSetting>& texts,
                              Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    // Every id and text capacity is checked before anything is written, so an invalid entry leaves
    // the device unchanged.
    for (const Setting& s : values)
        if (!store32_.find(s.id, s.instance))
            return false;
    for (const TextSetting& t : texts)
        if (!store16_.bytes(t.id, t.instance) || t.bytes.size() > store16_.bytesCapacity(t.id, t.instance))
            return false;
    for (const Setting& s : values) {
        store32_.force(s.id, s.instance, s.raw);
        // onWritten lets each value take effect as a device write would.
        onWritten(s.id, s.instance, s.raw, now);
    }
    for (const TextSetting& t : texts)
        store16_.setBytes(t.id, t.instance, 0, t.bytes);
    return true;
}

// --- faults ------------------------------------------------------------------------------

void SimDevice::dropReplies(int n)
{
    std::lock_guard lock(mutex_);
    faults_.drop = n;
}
void SimDevice::corruptCrc(int n)
{
    std::lock_guard lock(mutex_);
    faults_.corruptCrc = n;
}
void SimDevice::staleSequence(int n)
{
    std::lock_guard lock(mutex_);
    faults_.staleSequence = n;
}
void SimDevice::answerSetsPlainly(int n)
{
    std::lock_guard lock(mutex_);
    faults_.plainAnswerForSet = n;
}

void SimDevice::errorAnswers(std::uint8_t code, int n)
{
    std::lock_guard lock(mutex_);
    faults_.errorCode = code;
    faults_.errorAnswer = n;
}

void SimDevice::splitReplies(int segments, int n)
{
    std::lock_guard lock(mutex_);
    // Fewer than two segments is raised to two.
    faults_.splitSegments = segments < 2 ? 2 : segments;
    faults_.split = n;
}

void SimDevice::mergeReplies(int n, MergeOrder order)
{
    std::lock_guard lock(mutex_);
    faults_.merge = n;
    faults_.mergeOrder = order;
}

void SimDevice::closeConnectionOnRequest(int n)
{
    std::lock_guard lock(mutex_);
    faults_.closeConnection = n;
}
void SimDevice::mangleAnswers(int percent, std::uint64_t seed)
{
    std::lock_guard lock(mutex_);
    // The percentage is clamped to 0–100. Reseeding restarts the mangler's sequence, so the same
    // seed repeats the same manglings.
    faults_.manglePercent = std::clamp(percent, 0, 100);
    faults_.mangleSeed = seed;
    mangler_.reseed(seed);
}

void SimDevice::mangleSampleAnswers(int percent, std::uint64_t seed)
{
    std::lock_guard lock(mutex_);
    faults_.mangleSamplesPercent = std::clamp(percent, 0, 100);
    faults_.mangleSamplesSeed = seed;
    samplesMangler_.reseed(seed);
}

void SimDevice::setReplyDelay(milliseconds delay)
{
    std::lock_guard lock(mutex_);
    faults_.delay = delay;
}
void SimDevice::setSilent(bool silent)
{
    std::lock_guard lock(mutex_);
    faults_.silent = silent;
}
void SimDevice::clearFaults()
{
    std::lock_guard lock(mutex_);
    // Every fault field, including silent, delay and the mangle percentages, returns to
    // FaultPlan's defaults; the manglers are not reseeded.
    faults_ = FaultPlan{};
}

FaultPlan SimDevice::faults() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers cannot change the plan without the lock.
    return faults_;
}

std::uint64_t SimDevice::requestsHandled() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace kelvix::sim
