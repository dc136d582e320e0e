/*
 * Checks a frame the parser has just decoded against the waiting request's address and sequence
 * number, and for sets against its checksum too. Each slot it looks at is cleared, so the same
 * frame is never judged twice. A rejected frame is traced and the caller keeps waiting.
 */
#include "link/ReplyJudge.h"

#include "link/HexCodec.h"

namespace kelvix::link {

namespace {

bool isErrorAnswer(std::string_view payload)
{
    // A payload that begins with '+' is the device's error answer; an empty payload is not.
    return !payload.empty() && payload[0] == '+';
}

QString errorCodeText(std::string_view payload)
{
    return QStringLiteral("Error Code: %1").arg(HexToUc(payload, 1));
}

}  // namespace

ReplyVerdict judgeQueryReply(FrameParser& parser, const PendingRequest& request, const TraceFn& trace)
{
    if (!parser.answerReceived)
        return ReplyVerdict::KeepWaiting;
    // Cleared before the checks, so an answer rejected for its sequence number or address is
    // dropped and not judged again on the next step.
    parser.answerReceived = false;
    if (parser.answerSequenceNr != request.sequenceNr) {
        trace(QStringLiteral("Wrong Sequence Nr"));
    } else if (parser.answerAddress != request.address) {
        trace(QStringLiteral("Wrong Address Nr"));
    } else if (isErrorAnswer(parser.answerPayload())) {
        trace(errorCodeText(parser.answerPayload()));
        return ReplyVerdict::ErrorAnswer;
    } else {
        return ReplyVerdict::Answered;
    }
    return ReplyVerdict::KeepWaiting;
}

ReplyVerdict judgeSetReply(FrameParser& parser, const PendingRequest& request, const TraceFn& trace)
{
    // The acknowledge slot is judged first. When its frame is rejected, the answer slot is still
    // looked at in the same call.
    if (parser.ackReceived) {
        parser.ackReceived = false;
        if (parser.ackAddress != request.address)
            trace(QStringLiteral("Wrong Address"));
        else if (parser.ackSequenceNr != request.sequenceNr)
            trace(QStringLiteral("Wrong Sequence Nr"));
        else if (parser.ackChecksum == request.crc)
            return ReplyVerdict::Acknowledged;
        else
            trace(QStringLiteral("Wrong CRC"));
    }
    if (parser.answerReceived) {
        parser.answerReceived = false;
        // A valid acknowledgement returns above before this slot is looked at, so an answer
        // arriving with it keeps its slot flag set.
        if (parser.answerAddress != request.address) {
            trace(QStringLiteral("Wrong Address"));
        } else if (parser.answerSequenceNr != request.sequenceNr) {
            trace(QStringLiteral("Wrong Sequence Nr"));
        } else if (isErrorAnswer(parser.answerPayload())) {
            trace(errorCodeText(parser.answerPayload()));
            return ReplyVerdict::ErrorAnswer;
        }
        // Any other answer is no acknowledgement: ignored.
    }
    return ReplyVerdict::KeepWaiting;
}

QString payloadTooLongText(std::size_t size)
{
    // A size of 300 gives "Payload too long: 300 characters (at most …)", with the limit taken
    // from kMaxRequestPayload.
    return QStringLiteral("Payload too long: %1 characters (at most %2)").arg(size).arg(kMaxRequestPayload);
}

}  // namespace kelvix::link
