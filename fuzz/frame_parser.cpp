// Received device bytes through the frame receive parser, as the USB and TCP receive paths
// feed them, and every decoded reply judged as a waiting query and a waiting set would be.
//
// Invariants: a decoded answer's payload fits the answer limit and holds neither a frame
// start nor a frame end; an answer rebuilt from what was decoded decodes to the same reply
// again, and so does an acknowledgement.

#include "FuzzCheck.h"

#include "link/FrameCodec.h"
#include "link/FrameText.h"
#include "link/ReplyJudge.h"

#include <string>

using namespace kelvix;
using kelvix::fuzz::require;

namespace {

void checkRebuilt(const link::DecodedReply& reply)
{
    link::BuiltFrame frame;
    if (reply.kind == link::DecodedReply::Kind::Answer) {
        if (reply.payload.empty())
            return;  // an answer cut at a NUL in its first character cannot be built again
        frame = link::BuildAnswerFrame(reply.address, reply.sequenceNr, reply.payload);
    } else {
        frame = link::BuildAckFrame(reply.address, reply.sequenceNr, reply.echoedCrc);
    }
    require(frame.ok(), "a decoded reply can be built again");
    link::FrameParser again;
    const std::vector<link::DecodedReply> decoded = link::decodeReplies(again, frame.bytes());
    require(decoded.size() == 1, "a rebuilt reply decodes to one reply");
    const link::DecodedReply& d = decoded.front();
    require(d.kind == reply.kind && d.address == reply.address && d.sequenceNr == reply.sequenceNr,
            "a rebuilt reply keeps kind, address and sequence number");
    require(d.payload == reply.payload && d.echoedCrc == reply.echoedCrc, "a rebuilt reply keeps its content");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    // What the judges wait for: address and sequence number of the pending request.
    link::PendingRequest pending{};
    pending.address = in.byte();
    pending.sequenceNr = in.u16();
    pending.crc = in.u16();
    const std::string_view bytes = in.rest();

    // The whole stream at once, every slot emptied as soon as it fills.
    link::FrameParser parser;
    const std::vector<link::DecodedReply> replies = link::decodeReplies(parser, bytes);
    for (const link::DecodedReply& reply : replies) {
        if (reply.kind == link::DecodedReply::Kind::Answer) {
            require(reply.payload.size() <= link::kMaxAnswerPayload, "answer payload within its limit");
            require(reply.payload.find(link::kReplyFrame) == std::string::npos &&
                        reply.payload.find(link::kFrameEnd) == std::string::npos,
                    "answer payload holds no frame start or end");
        }
        (void)link::describe(reply);
        (void)reply.errorCode();
        checkRebuilt(reply);
    }

    // Byte by byte with the judges taking the slots, as a transport's receive loop does.
    const link::TraceFn trace = [](const QString&) {};
    link::FrameParser queryParser;
    link::FrameParser setParser;
    for (const char byte : bytes) {
        if (queryParser.decode_data_frame(byte)) {
            if (link::judgeQueryReply(queryParser, pending, trace) == link::ReplyVerdict::Answered)
                require(queryParser.answerPayload().size() <= link::kMaxAnswerPayload, "judged answer within limit");
            queryParser.answerReceived = false;
            queryParser.ackReceived = false;
        }
        if (setParser.decode_data_frame(byte)) {
            (void)link::judgeSetReply(setParser, pending, trace);
            setParser.answerReceived = false;
            setParser.ackReceived = false;
        }
    }
    return 0;
}
