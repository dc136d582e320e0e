#pragma once
// A device sample buffer in memory: the test says how many samples the device has recorded;
// signal k (1..6) of sample index i reads i + k/10, so a lost, doubled or misplaced value
// shows. Reads answer at most 50 values with "more" while more are waiting; positions wrap
// at 65536. A failure plan makes the n-th next request fail (and drops the link, as the link
// does on a failed control query); a tamper hook may rewrite or spoil any answer.

#include "link/LinkState.h"
#include "monitor/SampleBuffer.h"
#include "ui/model/Dialogs.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kelvix::monitor::testing {

inline float patternValue(std::uint32_t index, int signal)
{
    return static_cast<float>(index) + static_cast<float>(signal) / 10.0f;
}

class FakeSampleBuffer final : public SampleBufferAccess {
public:
    explicit FakeSampleBuffer(link::LinkState& link, std::uint32_t start = 0) : link_(link), recorded_(start) {}

    // The device records `n` more samples.
    void record(std::uint32_t n) { recorded_ += n; }
    std::uint16_t writePos() const { return static_cast<std::uint16_t>(recorded_ % 65536); }
    // The request after `requests` more succeed fails.
    void failAfter(int requests) { failIn_ = requests; }

    PointerRead writePosition() override
    {
        ++pointerQueries;
        if (failing())
            return {};
        PointerRead r{ReadStatus::Ok, writePos()};
        if (tamperPointer)
            tamperPointer(r);
        return r;
    }

    ChunkRead read(int signal, std::uint16_t start) override
    {
        ++dataReads;
        if (failing())
            return {};
        ChunkRead r{ReadStatus::Ok, {}};
        SampleChunk& c = r.chunk;
        const std::uint32_t waiting = (writePos() - start + 65536u) % 65536u;
        c.count = std::min<std::uint32_t>(waiting, 50);
        for (std::size_t k = 0; k < c.count; ++k)
            c.values[k] = patternValue(static_cast<std::uint32_t>((start + k) % 65536), signal);
        c.nextPosition = static_cast<std::uint16_t>((start + c.count) % 65536);
        c.more = waiting > 50;
        if (tamper)
            tamper(signal, start, r);
        return r;
    }

    int pointerQueries = 0;
    int dataReads = 0;
    // Called with every answer before it is returned.
    std::function<void(int signal, std::uint16_t start, ChunkRead&)> tamper;
    std::function<void(PointerRead&)> tamperPointer;

private:
    bool failing()
    {
        if (failIn_ < 0)
            return false;
        if (failIn_-- > 0)
            return false;
        link_.dropLink();
        return true;
    }

    link::LinkState& link_;
    std::uint64_t recorded_;
    int failIn_ = -1;
};

// Answers file dialogs with a set path (or cancels) and records message boxes.
class ScriptedDialogs final : public ui::DialogHost {
public:
    std::optional<QString> path;
    std::vector<ui::MessageBoxRequest> boxes;
    std::vector<ui::FileDialogRequest> fileRequests;

    ui::DialogResult messageBox(const ui::MessageBoxRequest& r) override
    {
        boxes.push_back(r);
        return ui::DialogResult::OK;
    }
    std::optional<QString> fileDialog(const ui::FileDialogRequest& r) override
    {
        fileRequests.push_back(r);
        return path;
    }
};

}  // namespace kelvix::monitor::testing
