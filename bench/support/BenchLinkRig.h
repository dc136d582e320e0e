#pragma once
// A link with its environment, as the program builds it, connected to a peer over loopback
// TCP or a serial port (a pseudo-terminal) at 1,000,000 baud. Shared by the benchmarks.

#include "link/EthTransport.h"
#include "link/Link.h"
#include "link/LinuxSerialBridge.h"
#include "link/UsbTransport.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace kelvix::bench {

struct LinkRig {
    link::SilentLinkObserver observer;
    link::LinkState state;
    std::unique_ptr<link::Link> link;

    LinkRig()
    {
        link = std::make_unique<link::Link>(state, observer);
        link->CommSetTimeout(link::STimeout::Normal);
    }
    bool connectTcp(std::uint16_t port)
    {
        state.ethernetSelected = true;
        if (!link->eth().startConnect("127.0.0.1", port))
            return false;
        for (int k = 0; k < 2000 && !link->eth().isConnected(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.linkOpen = link->eth().isConnected() && link->eth().drainInput();
        return state.linkOpen;
    }
    bool openPort(const std::string& path)
    {
        state.ethernetSelected = false;
        link->usb().driver().addPort(path);
        const auto count = link->usb().deviceCount();
        if (count.count == 0)
            return false;
        state.linkOpen = link->usb().open(count.count - 1, 1000000);  // extra ports come last
        return state.linkOpen;
    }
};

}  // namespace kelvix::bench
