#pragma once
// Drives a SimDevice the way the program does: builds a request frame, lets the device-side
// parser read it, hands it to the device and decodes the reply bytes with the program's
// receive parser.

#include "RequestParser.h"
#include "SimDevice.h"

#include "link/FrameCodec.h"
#include "link/FrameText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvix::sim::test {

struct Exchange {
    std::uint16_t seq = 0;
    std::uint16_t requestCrc = 0;
    Reply reply;
    std::vector<link::DecodedReply> decoded;
};

class SimClient {
public:
    explicit SimClient(SimDevice& device) : device_(device) {}

    Exchange send(std::string_view payload, Clock::time_point at, std::uint8_t address = 0, char type = '%')
    {
        Exchange ex;
        ex.seq = ++seq_;
        const link::BuiltFrame frame = link::BuildRequestFrame(type, address, payload, ex.seq);
        EXPECT_TRUE(frame.ok());
        ex.requestCrc = frame.crc;
        RequestParser parser;
        std::optional<Request> request;
        for (char c : frame.bytes()) {
            if (auto r = parser.feed(c))
                request = std::move(r);
        }
        EXPECT_TRUE(request.has_value()) << payload;
        if (!request)
            return ex;
        ex.reply = device_.handle(*request, at);
        link::FrameParser replyParser;
        ex.decoded = link::decodeReplies(replyParser, ex.reply.wire);
        return ex;
    }

    // A query that must get a plain answer to this very request; returns its payload.
    std::string ask(std::string_view payload, Clock::time_point at)
    {
        const Exchange ex = send(payload, at);
        if (ex.decoded.size() != 1 || ex.decoded[0].kind != link::DecodedReply::Kind::Answer ||
            ex.decoded[0].sequenceNr != ex.seq) {
            ADD_FAILURE() << "no answer to " << payload << " (" << ex.reply.note << ")";
            return {};
        }
        return ex.decoded[0].payload;
    }

    // A set that must be acknowledged with this request's CRC.
    bool acknowledged(std::string_view payload, Clock::time_point at)
    {
        const Exchange ex = send(payload, at);
        return ex.decoded.size() == 1 && ex.decoded[0].kind == link::DecodedReply::Kind::Ack &&
               ex.decoded[0].echoedCrc == ex.requestCrc && ex.decoded[0].sequenceNr == ex.seq;
    }

private:
    SimDevice& device_;
    std::uint16_t seq_ = 0x0100;
};

}  // namespace kelvix::sim::test
