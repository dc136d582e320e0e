#pragma once
// What the link allows right now. Only the connection managers set these and the common
// link-failure handler clears them; every other component only reads them.

#include <cstdint>

namespace kelvix::link {

struct LinkState {
    bool FTDI_Connected = false;          // a transport link is open (USB or TCP)
    bool gbServiceComOK = false;          // identified device with supported firmware
    bool gbBootloaderComOK = false;       // the firmware update may run
    bool gbWrongVersionConnected = false; // USB: firmware version not supported
    bool ConETH = false;                  // Ethernet selected, else USB
    std::int32_t ServiceSWAddress = 0;    // device address put into every request, 0..255
    bool RimoTCP_ResetIsPending = false;  // a reset was sent; the link is expected to drop
    bool QueryDummyBranchId = false;      // USB identification also asks for the branch id
    bool RimoTCP_NoUSBDelay = false;      // every scan and retry wait is 1 ms

    // Clears the four link flags, as a link failure or new settings do.
    void dropLink() {
        FTDI_Connected = false;
        gbServiceComOK = false;
        gbWrongVersionConnected = false;
        gbBootloaderComOK = false;
    }
};

}  // namespace kelvix::link
