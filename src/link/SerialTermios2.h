#pragma once
// Line settings of a Linux serial port through termios2, which takes any baud rate
// (1,000,000 included). The kernel header behind it clashes with <termios.h>, so it is
// kept to SerialTermios2.cpp; callers see only these plain functions.

#include <cstdint>

namespace kelvix::link::serial {

// Raw mode, 8 data bits, 1 stop bit, no parity; reads return at once (VMIN 0, VTIME 0).
bool setRaw8N1(int fd);
// No hardware and no software flow control.
bool setFlowControlNone(int fd);
// Any baud rate; false when the port refuses it (a pseudo-terminal may).
bool setBaudRate(int fd, std::uint32_t baud);
// The output baud rate the port is set to; 0 when it cannot be read.
std::uint32_t baudRate(int fd);
// Empties the receive and/or the transmit queue.
bool flush(int fd, bool rx, bool tx);

}  // namespace kelvix::link::serial
