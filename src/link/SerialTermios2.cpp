/*
 * Each setter reads the port's current termios2 block, changes only its own flags and writes the
 * block back. The setters can therefore be called in any order without undoing one another.
 */
#include "link/SerialTermios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace kelvix::link::serial {

namespace {

template <typename Change>
bool modify(int fd, Change change)
{
    struct termios2 tio {};
    // A negative descriptor or a failed read of the settings fails before anything is written.
    if (fd < 0 || ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    change(tio);
    return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace

bool setRaw8N1(int fd)
{
    return modify(fd, [](struct termios2& tio) {
        tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                              IXANY | INPCK);
        tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
        // CREAD turns the receiver on, and CLOCAL makes the port ignore the modem control lines.
        tio.c_cflag |= CS8 | CREAD | CLOCAL;
        // With both at 0 a read returns at once with whatever bytes are there, possibly none.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
    });
}

bool setFlowControlNone(int fd)
{
    return modify(fd, [](struct termios2& tio) {
        tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    });
}

bool setBaudRate(int fd, std::uint32_t baud)
{
    // Zero is refused before any ioctl, so the port's settings stay unchanged.
    if (baud == 0)
        return false;
    return modify(fd, [baud](struct termios2& tio) {
        // The speed bits are cleared for output and, shifted by IBSHIFT, for input. BOTHER then
        // makes the kernel take both rates from c_ispeed and c_ospeed as plain numbers.
        tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
        tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        tio.c_ispeed = baud;
        tio.c_ospeed = baud;
    });
}

std::uint32_t baudRate(int fd)
{
    struct termios2 tio {};
    if (fd < 0 || ioctl(fd, TCGETS2, &tio) != 0)
        return 0;
    return tio.c_ospeed;
}

bool flush(int fd, bool rx, bool tx)
{
    // Asking for neither queue flushes nothing and only reports whether the descriptor is valid.
    if (fd < 0 || (!rx && !tx))
        return fd >= 0;
    const int queue = rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH);
    return ioctl(fd, TCFLSH, queue) == 0;
}

}  // namespace kelvix::link::serial
