#pragma once
// What the link allows right now. Only the connection management sets these and the common
// link-failure handler clears them; every other component only reads them.

#include <cstdint>

namespace kelvix::link {

struct LinkState {
    bool linkOpen = false;               // a transport link is open (USB or TCP)
    bool serviceComOk = false;           // identified device with supported firmware
    bool bootloaderComOk = false;        // the firmware update may run
    bool wrongVersionConnected = false;  // USB: firmware version not supported
    bool ethernetSelected = false;       // Ethernet selected, else USB
    std::int32_t deviceAddress = 0;      // device address put into every request, 0..255
    bool resetPending = false;           // a reset was sent; the link is expected to drop
    bool queryBranchId = false;          // USB identification also asks for the branch id
    bool noScanDelay = false;            // every scan and retry wait is 1 ms (test stands)
    bool serviceComDisabled = false;     // service requests of the maintenance paths go out as control frames

    // A reset was started and the service link has not been initialised since. Unlike
    // resetPending (which the USB identification consumes early), it holds until the device
    // is fully back; the remote "Is Connected" answers from it.
    bool resetAwaitingService = false;

    // Clears the four link flags, as a link failure or new settings do.
    void dropLink()
    {
        linkOpen = false;
        serviceComOk = false;
        wrongVersionConnected = false;
        bootloaderComOk = false;
    }
};

}  // namespace kelvix::link
