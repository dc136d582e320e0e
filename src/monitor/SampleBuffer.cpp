#include "monitor/SampleBuffer.h"

#include "link/Link.h"
#include "params/Payloads.h"

namespace kelvix::monitor {

std::optional<std::uint16_t> LinkSampleBuffer::writePosition()
{
    const link::Answer reply = link_.Control_Query(params::payload::RSpointer(1));
    if (!reply) {
        link_.CommError();
        return std::nullopt;
    }
    return params::answer::sampleWritePosition(*reply);
}

std::optional<SampleChunk> LinkSampleBuffer::read(int signal, std::uint16_t start)
{
    const link::Answer reply = link_.Control_Query(params::payload::RSdata(static_cast<std::uint32_t>(signal), start));
    if (!reply) {
        link_.CommError();
        return std::nullopt;
    }
    return params::answer::sampleChunk(*reply);
}

}  // namespace kelvix::monitor
