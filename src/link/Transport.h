#pragma once
// What the request pipeline (Link) needs of a transport: write a request frame, and wait for
// reply frames one step at a time until the attempt's time is over. A transport knows nothing
// of sequence numbers, reply judging or attempts; it only states its rules for them.

#include <cstdint>
#include <string_view>

namespace kelvix::link {

class FrameParser;

class Transport {
public:
    struct Rules {
        std::uint32_t attempts = 1;         // requests sent before the request fails
        bool broadcastUnanswered = false;   // a set to the broadcast address gets no reply: do not wait
        bool stopWhenResetPending = false;  // give up after a timed-out attempt while a reset is pending
        bool judgesOneFrame = false;        // only the first frame of a reply is judged
    };

    enum class Step : std::uint8_t {
        Continue,  // a receive step ran (it may or may not have completed a frame): judge the slots
        Over,      // the attempt's time is over
        Broken,    // the connection failed: the link is dropped, then the slots are judged once more
    };

    virtual ~Transport() = default;

    virtual Rules rules() const = 0;
    // Writes one whole request frame; false when the connection is broken.
    [[nodiscard]] virtual bool writeFrame(std::string_view frame) = 0;
    // Starts waiting for the reply of the frame just written.
    virtual void beginWait() = 0;
    // One receive step: delivers at most one decoded frame into the parser's slots.
    [[nodiscard]] virtual Step receiveStep(FrameParser& parser) = 0;
    // Closes the connection after a link failure.
    virtual void closeAfterFailure() = 0;
};

}  // namespace kelvix::link
