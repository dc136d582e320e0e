/*
 * Turns the device's "?RS" answers into checked values. The two parsers test the text strictly and
 * decode its hex fields. LinkSampleBuffer sends the control query, calls CommError when no reply
 * came, and reports Ok or Malformed depending on the parse.
 */
#include "monitor/SampleBuffer.h"

#include "link/HexCodec.h"
#include "link/Link.h"

#include <algorithm>
#include <cctype>

namespace kelvix::monitor {

namespace {

constexpr std::size_t kPositionDigits = 4;
constexpr std::size_t kValuesStart = 10;  // next position (4), more (2), count (4)
constexpr std::size_t kValueDigits = 8;

bool allHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::optional<std::uint16_t> parsePointerAnswer(std::string_view answer)
{
    if (answer.size() < kPositionDigits || !allHex(answer.substr(0, kPositionDigits)))
        return std::nullopt;
    // Only the first four characters are tested; any text after them is neither checked nor
    // refused.
    return static_cast<std::uint16_t>(link::HexToUi(answer, 0));
}

std::optional<SampleChunk> parseChunkAnswer(std::string_view answer)
{
    // allHex spans the whole answer, so every value field is tested before any decoding.
    if (answer.size() < kValuesStart || !allHex(answer))
        return std::nullopt;
    const std::uint8_t more = link::HexToUc(answer, 4);
    const std::size_t count = link::HexToUi(answer, 6);
    // A count above kSampleReadCount is refused before the loop uses it as a bound. Example: count
    // 3 needs exactly 10 + 8 * 3 = 34 characters.
    if (more > 1 || count > kSampleReadCount || answer.size() != kValuesStart + kValueDigits * count)
        return std::nullopt;
    SampleChunk out;
    out.nextPosition = static_cast<std::uint16_t>(link::HexToUi(answer, 0));
    out.more = more == 1;
    out.count = count;
    for (std::size_t k = 0; k < count; ++k)
        out.values[k] = link::HexToFloat(answer, kValuesStart + kValueDigits * k);
    return out;
}

PointerRead LinkSampleBuffer::writePosition()
{
    const link::Answer reply = link_.Control_Query(params::payload::RSpointer(1));
    if (!reply) {
        link_.CommError();
        // The default PointerRead carries LinkFailed, which tells the caller the link is down.
        return {};
    }
    const std::optional<std::uint16_t> position = parsePointerAnswer(*reply);
    return position ? PointerRead{ReadStatus::Ok, *position} : PointerRead{ReadStatus::Malformed, 0};
}

ChunkRead LinkSampleBuffer::read(int signal, std::uint16_t start)
{
    const link::Answer reply = link_.Control_Query(params::payload::RSdata(static_cast<std::uint32_t>(signal), start));
    if (!reply) {
        link_.CommError();
        return {};
    }
    const std::optional<SampleChunk> chunk = parseChunkAnswer(*reply);
    return chunk ? ChunkRead{ReadStatus::Ok, *chunk} : ChunkRead{ReadStatus::Malformed, {}};
}

}  // namespace kelvix::monitor
