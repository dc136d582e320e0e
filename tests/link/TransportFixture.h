#pragma once
// What the USB and the Ethernet transport tests share: the table form of the reply-judging
// cases (one request, the device's reply to it, the result and the trace lines the
// transport must produce) and a fixture that sends a case's request.

#include "LinkFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace kelvix::link::test {

// How one reply to one request is judged.
struct JudgeCase {
    const char* name;
    bool isSet;  // a set, else a query
    std::function<std::string(const Req&)> reply;
    int result;  // a set's result (0 acknowledged, 1 failed, 2 error answer); a query's is 1 when it fails
    std::vector<const char*> trace;

    QStringList expectedTrace() const
    {
        QStringList lines;
        for (const char* t : trace)
            lines << t;
        return lines;
    }
};

class TransportFixture : public LinkFixture {
protected:
    // Sends the request of `c` ("PS0000" or "?PR") with the trace and both reply slots
    // emptied first, so that one case of a table does not see what the one before left.
    // The device's reply is scripted beforehand.
    int sendJudged(const JudgeCase& c)
    {
        trace.clear();
        emptySlots();
        return c.isSet ? int(link->Service_Set(0, "PS0000")) : int(!link->Service_Query("?PR").has_value());
    }
};

}  // namespace kelvix::link::test
