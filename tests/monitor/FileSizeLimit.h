#pragma once
// Makes writes of this process fail beyond a file size, as on a full disk, while it lives:
// lowers the soft RLIMIT_FSIZE and ignores SIGXFSZ, so an over-long write fails with EFBIG
// instead of ending the process. Both are restored at the end.

#include <csignal>

#include <sys/resource.h>

namespace kelvix::monitor::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = nullptr;
};

}  // namespace kelvix::monitor::testing
