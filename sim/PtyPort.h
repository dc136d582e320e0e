#pragma once
// A pseudo-terminal in raw mode: the simulator talks on the master side, the program opens
// the slave path as if it were a serial device. The simulator keeps the slave open itself,
// so the master stays usable while the program closes and reopens its side.

#include <string>

namespace kelvix::sim {

class PtyPort {
public:
    PtyPort() = default;
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    bool open(std::string* error);
    void close();

    int masterFd() const { return master_; }
    int slaveFd() const { return slave_; }
    const std::string& path() const { return path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace kelvix::sim
