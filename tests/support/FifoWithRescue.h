#pragma once
// A named pipe in a temporary directory, for the tests that a reader refuses anything but a
// regular file. While it lives, a helper thread stands by to open the pipe for writing and close
// it again: a reader that wrongly blocks in open() is released (and then reads nothing), so a
// faulty reader fails the test instead of hanging it.

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvix::test {

class FifoWithRescue {
public:
    explicit FifoWithRescue(const QString& name = QStringLiteral("pipe.hex"))
        : path_(dir_.filePath(name)), native_(path_.toLocal8Bit())
    {
        created_ = ::mkfifo(native_.constData(), 0600) == 0;
        rescuer_ = std::thread([this] {
            while (!stop_) {
                // Succeeds only while some reader has the pipe open (blocked or not).
                const int fd = ::open(native_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FifoWithRescue()
    {
        stop_ = true;
        rescuer_.join();
    }
    FifoWithRescue(const FifoWithRescue&) = delete;
    FifoWithRescue& operator=(const FifoWithRescue&) = delete;

    bool created() const { return created_; }
    const QString& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
    QByteArray native_;
    bool created_ = false;
    std::atomic<bool> stop_{false};
    std::thread rescuer_;
};

}  // namespace kelvix::test
