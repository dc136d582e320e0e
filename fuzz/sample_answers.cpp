// Fuzz target: sample-buffer answers through the strict readings (parsePointerAnswer,
// parseChunkAnswer) into the sample cache service that consumes them (SampleRecorder, with
// its real-time log writing to /dev/null), over a number of main cycles.
//
// Input: one control byte per cycle (bit 0: the control speed shows "10Hz" instead of
// "80Hz/90Hz"; the byte also moves the clock), then per request of the cycle a mode byte.
// Pointer: mode bit 0 set takes up to 11 raw characters, else 4 hex digits of a 16-bit value.
// Data read: mode bit 0 set takes raw characters (length from the next byte), else an answer
// is built for the request: count (next byte, up to 55), "more" from mode bits 1-2, the next
// position start + count plus a signed offset when mode bit 7 is set, the values as raw 32-bit
// patterns. The input running out fails the request as a lost link would, and the run ends.
//
// Invariants: a read starts where the answers so far put it (start + count after an answer
// the reader could use, the same start after one it could not, or a write position the device
// reported), and never behind the previous read of that signal; one cycle reads each signal at
// most kMaxReadRounds times; every value the cache holds is, bit for bit, the last one the
// device sent for that sample and signal; the time stamps of the handed-out points never go
// backwards.

#include "FuzzCheck.h"
#include "app/MainWindowLayout.h"
#include "link/HexCodec.h"
#include "link/LinkState.h"
#include "monitor/SampleBuffer.h"
#include "monitor/SampleRecorder.h"
#include "params/ParameterModel.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

namespace {

using namespace kelvix;
using namespace kelvix::monitor;
using fuzz::require;

constexpr int kMaxCycles = 300;

class FuzzDevice final : public SampleBufferAccess {
public:
    FuzzDevice(fuzz::Input& in, link::LinkState& link) : in_(in), link_(link) {}

    PointerRead writePosition() override
    {
        if (in_.size() == 0)
            return fail<PointerRead>();
        const std::uint8_t mode = in_.byte();
        std::string text;
        if (mode & 1)
            text = std::string(in_.take(mode >> 4));
        else
            link::AddUiHex(text, in_.u16());
        const std::optional<std::uint16_t> p = parsePointerAnswer(text);
        if (!p)
            return {ReadStatus::Malformed, 0};
        for (Track& t : tracks_)
            t.pointer = *p;
        return {ReadStatus::Ok, *p};
    }

    ChunkRead read(int signal, std::uint16_t start) override
    {
        require(signal >= 1 && signal <= kSignals, "signal number 1..6");
        ++readsThisCycle;
        Track& t = tracks_[static_cast<std::size_t>(signal - 1)];
        if (t.known) {
            const auto expected = static_cast<std::uint16_t>(t.accepted ? t.start + t.count : t.start);
            require(start == expected || (t.pointer && start == *t.pointer),
                    "a read starts where the answers or the write position put it");
            require(static_cast<std::uint16_t>(start - expected) <= kSampleIndices / 2,
                    "a read position never moves backwards");
        }
        t.pointer.reset();
        if (in_.size() == 0)
            return fail<ChunkRead>();
        const std::uint8_t mode = in_.byte();
        std::string text;
        if (mode & 1) {
            text = std::string(in_.take(in_.byte()));
        } else {
            const std::uint32_t count = in_.byte() % 56;
            const int offset = (mode & 0x80) ? static_cast<std::int8_t>(in_.byte()) : 0;
            link::AddUiHex(text, static_cast<std::uint32_t>(start + count + static_cast<std::uint32_t>(offset)));
            link::AddUcHex(text, static_cast<std::uint8_t>((mode >> 1) & 3));
            link::AddUiHex(text, count);
            for (std::uint32_t k = 0; k < count; ++k)
                link::AddUlHex(text, in_.u32());
        }
        const std::optional<SampleChunk> chunk = parseChunkAnswer(text);
        t.known = true;
        t.start = start;
        t.count = chunk ? static_cast<std::uint32_t>(chunk->count) : 0;
        t.accepted = chunk && chunk->nextPosition == static_cast<std::uint16_t>(start + chunk->count);
        if (!chunk)
            return {ReadStatus::Malformed, {}};
        require(chunk->count <= kSampleReadCount, "no more values than asked for");
        if (t.accepted)
            for (std::size_t k = 0; k < chunk->count; ++k)
                sent[key(signal - 1, static_cast<std::uint16_t>(start + k))] =
                    std::bit_cast<std::uint32_t>(chunk->values[k]);
        return {ReadStatus::Ok, *chunk};
    }

    static std::uint32_t key(int signal, std::uint16_t id) { return static_cast<std::uint32_t>(signal) << 16 | id; }

    int readsThisCycle = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> sent;  // (signal, sample) -> value bits

private:
    struct Track {
        bool known = false;
        bool accepted = false;
        std::uint16_t start = 0;
        std::uint32_t count = 0;
        std::optional<std::uint16_t> pointer;
    };

    template <typename R>
    R fail()
    {
        link_.serviceComOk = false;
        return {};
    }

    fuzz::Input& in_;
    link::LinkState& link_;
    std::array<Track, kSignals> tracks_{};
};

ui::WindowModel& window()
{
    static ui::WindowModel* w = [] {
        auto* m = new ui::WindowModel;
        app::buildMainWindow(*m);
        return m;
    }();
    return *w;
}

// The device values the recorder reads: the device type, and the control rate by its entry.
params::ParameterModel& parameters()
{
    static params::ParameterModel* p = [] {
        auto* m = new params::ParameterModel(params::NumberFormat(QLocale::c()));
        m->setShown(params::ParameterModel::seqOf("label_Mon_PAR_DEVICE_TYPE"), QStringLiteral("7320"), 7320);
        return m;
    }();
    return *p;
}

void showControlRate(const QString& entry)
{
    const int seq = params::ParameterModel::seqOf("label_PAR_TCTRL_CYCLE1");
    const auto k = static_cast<int>(parameters()[seq].entries.indexOf(entry));
    parameters().setEntryValue(seq, params::rowBySeq(seq)->deviceValueOfIndex(k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    link::LinkState link;
    link.linkOpen = link.serviceComOk = true;
    FuzzDevice device(in, link);
    qint64 now = 1'700'000'000'000;
    ui::WindowModel& w = window();
    SampleRecorder recorder(w, parameters(), device, link, {}, QLocale::c(), [&now] { return now; });
    recorder.startLogging(QStringLiteral("/dev/null"));

    for (int cycle = 0; cycle < kMaxCycles && link.serviceComOk && in.size() > 0; ++cycle) {
        const std::uint8_t control = in.byte();
        showControlRate((control & 1) ? QStringLiteral("10Hz") : QStringLiteral("80Hz/90Hz"));
        now += 20 + (control >> 1) * 4;
        device.readsThisCycle = 0;
        recorder.DSO_Run();
        require(device.readsThisCycle <= kSignals * SampleRecorder::kMaxReadRounds, "reads of one cycle are bounded");
    }
    recorder.DSO_CsvStopLogging();

    const SampleCache& cache = recorder.cache();
    for (int k = 0; k < kCacheSlots; ++k) {
        const CachePoint& p = cache.slot(k);
        for (int s = 0; s < kSignals; ++s) {
            if (!p.hasValue[static_cast<std::size_t>(s)])
                continue;
            require(p.id >= 0 && p.id < kSampleIndices, "a filled slot has a sample index");
            const auto it = device.sent.find(FuzzDevice::key(s, static_cast<std::uint16_t>(p.id)));
            require(it != device.sent.end(), "every value held was sent for that sample");
            require(std::bit_cast<std::uint32_t>(p.value[static_cast<std::size_t>(s)]) == it->second,
                    "every value held is the last one sent for that sample");
        }
    }
    std::vector<const CachePoint*> points;
    const int n = recorder.DSO_GetNewestData(points, kCacheSlots);
    for (int k = 1; k < n; ++k) {
        const CachePoint& a = *points[static_cast<std::size_t>(k - 1)];
        const CachePoint& b = *points[static_cast<std::size_t>(k)];
        if (a.hasTime && b.hasTime)
            require(b.timeMs >= a.timeMs, "time stamps never go backwards");
    }
    return 0;
}
