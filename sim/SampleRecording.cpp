// The device's sample buffer inside the simulated controller: samples are recorded at the
// control rate CH1's "Control Speed" selects while the model advances, and read with "?RS".

#include "SimDevice.h"

#include "link/HexCodec.h"

#include <cctype>

namespace kelvix::sim {

namespace {

// A read that names any other identifier is refused as ParameterNotAvailable.
constexpr std::uint32_t kSampleBufferId = 0xCC56;
constexpr std::uint8_t kPointerMode = 0;
constexpr std::uint8_t kDataMode = 1;
constexpr std::int32_t kNinetyHertzType = 7320;

// Reads digits hex characters from pos. A missing or non-hex character clears ok and yields 0.
// Nothing sets ok back to true, so several calls can share one flag and be checked once.
std::uint32_t hexField(std::string_view text, std::size_t pos, std::size_t digits, bool& ok)
{
    std::uint32_t v = 0;
    for (std::size_t i = pos; i < pos + digits; ++i) {
        if (i >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            ok = false;
            return 0;
        }
        v = (v << 4) | link::HEXtoNr(text[i]);
    }
    return v;
}

}  // namespace

// Control speed 1 gives 80 Hz (90 Hz for the one device type), 2 gives 1 Hz and any other value
// gives 10 Hz.
int SimDevice::sampleRateHz() const
{
    switch (model_.settings().channels[0].controlSpeed) {
    case 1: return identity_.deviceType == kNinetyHertzType ? 90 : 80;
    case 2: return 1;
    default: return 10;
    }
}

void SimDevice::advanceRecording(Clock::time_point end)
{
    // Sample k lies k·1e9/rate ns after the epoch, computed afresh each time so rounding never
    // accumulates. At 80 Hz, sample 3 lies 37 500 000 ns after the epoch.
    auto sampleTime = [this](std::uint64_t k) {
        return sampleEpoch_ + std::chrono::nanoseconds(static_cast<std::int64_t>(
                                  k * 1'000'000'000ull / static_cast<std::uint64_t>(sampleRate_)));
    };
    for (;;) {
        const int rate = sampleRateHz();
        // A new rate, or the model skipped ahead (a long idle stretch): count from here.
        if (rate != sampleRate_ || sampleTime(samplesSinceEpoch_) + std::chrono::seconds(1) < modelTime_) {
            sampleRate_ = rate;
            sampleEpoch_ = modelTime_;
            samplesSinceEpoch_ = 0;
        }
        const Clock::time_point next = sampleTime(samplesSinceEpoch_ + 1);
        // Samples due after end wait for a later call. The model is advanced to each sample's time
        // before that sample is taken.
        if (next > end)
            break;
        if (next > modelTime_) {
            model_.advance(next - modelTime_);
            modelTime_ = next;
        }
        const ChannelReadings a = model_.channel(0);
        const ChannelReadings b = model_.channel(1);
        samples_.record({static_cast<float>(a.objectTemperature), static_cast<float>(a.current),
                         static_cast<float>(a.controlVariable), static_cast<float>(b.objectTemperature),
                         static_cast<float>(b.current), static_cast<float>(b.controlVariable)});
        ++samplesSinceEpoch_;
    }
    // Whatever time remains after the last sample still advances the model, so modelTime_ reaches
    // end either way.
    if (end > modelTime_) {
        model_.advance(end - modelTime_);
        modelTime_ = end;
    }
}

void SimDevice::setSampleCounterPattern(bool on)
{
    std::lock_guard lock(mutex_);
    samples_.setCounterPattern(on);
}

void SimDevice::setSampleWritePosition(std::uint16_t position)
{
    std::lock_guard lock(mutex_);
    samples_.setWritePosition(position);
}

// Catches the model and the recording up to now before counting, so the count includes every
// sample due by then.
std::uint64_t SimDevice::samplesRecorded(Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    advance(now);
    return samples_.recorded();
}

// Pointer query: id (4), instance 1 (2), mode 0 (2). Data read: id (4), signal 1..6 (2),
// mode 1 (2), start position (4), count (4).
SimDevice::Outcome SimDevice::cmdSampleRead(std::string_view args, const Request&, Clock::time_point)
{
    bool ok = true;
    const std::uint32_t id = hexField(args, 0, 4, ok);
    const std::uint32_t instance = hexField(args, 4, 2, ok);
    const std::uint32_t mode = hexField(args, 6, 2, ok);
    if (!ok)
        return refuse(DeviceError::MalformedRequest);
    if (id != kSampleBufferId)
        return refuse(DeviceError::ParameterNotAvailable);
    if (mode == kPointerMode) {
        // A pointer query must be exactly the 8 characters with instance 1. Its answer is the
        // write position as 4 hex digits.
        if (args.size() != 8 || instance != 1)
            return refuse(DeviceError::MalformedRequest);
        std::string s;
        link::AddUiHex(s, samples_.writePosition());
        return answer(s);
    }
    // In data mode the instance field selects the signal, 1 to 6, and the request must be exactly
    // 16 characters.
    if (mode != kDataMode || args.size() != 16 || instance < 1 || instance > SampleBuffer::kSignals)
        return refuse(DeviceError::MalformedRequest);
    const auto start = static_cast<std::uint16_t>(hexField(args, 8, 4, ok));
    const std::uint32_t count = hexField(args, 12, 4, ok);
    if (!ok)
        return refuse(DeviceError::MalformedRequest);
    // read() limits count to 50 and to the samples waiting after start.
    return answer(samples_.read(static_cast<int>(instance), start, count));
}

}  // namespace kelvix::sim
