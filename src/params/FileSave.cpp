#include "params/FileSave.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace kelvix::params {
namespace {

// How many symbolic links are followed before a path counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;
// Written text is handed to the system in pieces of this size.
constexpr qsizetype kChunk = 64 * 1024;

QString systemError(int code)
{
    return qt_error_string(code);
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

int createNewFile(const QByteArray& path)
{
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// Best effort: the rename itself reaches the disk with the folder.
void syncFolder(const QByteArray& file)
{
    const int fd = ::open(folderOf(file).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes all of `size` bytes at `offset` (or at the current position when offset < 0);
// 0 or the errno of the failure.
int writeAll(int fd, const char* data, qsizetype size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, static_cast<std::size_t>(size))
                                     : ::pwrite(fd, data, static_cast<std::size_t>(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= n;
        if (offset >= 0)
            offset += n;
    }
    return 0;
}

}  // namespace

QString pathRefusal(const QString& path)
{
    if (path.contains(QChar(0)))
        return QStringLiteral("the path holds a NUL character");
    if (QFile::decodeName(QFile::encodeName(path)) != path)
        return QStringLiteral("the path holds characters that the file system's encoding cannot represent");
    return {};
}

FileSaver::System& FileSaver::system()
{
    static System calls{createNewFile};
    return calls;
}

FileSaver::FileSaver(QString path) : path_(std::move(path)) {}

FileSaver::~FileSaver()
{
    if (!done_)
        discard();
}

bool FileSaver::fail(const QString& reason)
{
    if (!failed_)
        error_ = reason;
    failed_ = true;
    discard();
    return false;
}

void FileSaver::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(temp_.constData());
        temp_.clear();
    }
    pending_.clear();
}

bool FileSaver::open()
{
    if (const QString refusal = pathRefusal(path_); !refusal.isEmpty())
        return fail(refusal);
    if (path_.isEmpty())
        return fail(QStringLiteral("the path is empty"));

    // Follow symbolic links to the file that is finally written, so that the link stays a link.
    QByteArray target = QFile::encodeName(path_);
    struct stat st {};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        if (::lstat(target.constData(), &st) != 0) {
            if (errno != ENOENT)
                return fail(systemError(errno));
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (hops == kMaxLinks)
            return fail(QStringLiteral("the path is a symbolic link that leads round in a loop"));
        QByteArray link(static_cast<qsizetype>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(target.constData(), link.data(), static_cast<std::size_t>(link.size()));
        if (n < 0)
            return fail(systemError(errno));
        link.truncate(n);
        target = link.startsWith('/') ? link : folderOf(target) + '/' + link;
    }
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return fail(QStringLiteral("this is not a file"));
        // A file marked read-only is never replaced, not even by a user whose rights would allow it.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return fail(QStringLiteral("the file is read-only"));
    }
    target_ = target;

    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temp =
            target_ + ".kelvix-" + QByteArray::number(QRandomGenerator::global()->generate() % 0x1000000u, 16);
        fd_ = system().createNew(temp);
        if (fd_ >= 0) {
            temp_ = temp;
            break;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    if (fd_ < 0) {
        // A folder that takes no new files, around a file that may be edited: write that file in place.
        if (exists && (error == EACCES || error == EPERM) && ::access(target_.constData(), W_OK) == 0) {
            inPlace_ = true;
            return true;
        }
        return fail(systemError(error));
    }
    if (exists) {
        // The new file keeps the old one's permissions and, where allowed, its owner.
        ::fchmod(fd_, st.st_mode & 07777);
        if (::geteuid() == 0)
            static_cast<void>(::fchown(fd_, st.st_uid, st.st_gid));
    }
    return true;
}

bool FileSaver::writeOut(const char* data, qsizetype size)
{
    if (const int error = writeAll(fd_, data, size, -1))
        return fail(systemError(error));
    return true;
}

bool FileSaver::write(QByteArrayView bytes)
{
    if (failed_ || done_)
        return false;
    if (fd_ < 0 && !inPlace_)
        return fail(QStringLiteral("the file is not open"));
    pending_.append(bytes.data(), bytes.size());
    if (inPlace_ || pending_.size() < kChunk)
        return true;
    const bool ok = writeOut(pending_.constData(), pending_.size());
    pending_.clear();
    return ok;
}

bool FileSaver::commit()
{
    if (failed_ || done_)
        return false;
    if (inPlace_)
        return commitInPlace();
    if (fd_ < 0)
        return fail(QStringLiteral("the file is not open"));
    if (!writeOut(pending_.constData(), pending_.size()))
        return false;
    pending_.clear();
    if (::fsync(fd_) != 0)
        return fail(systemError(errno));
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        return fail(systemError(errno));
    if (::rename(temp_.constData(), target_.constData()) != 0)
        return fail(systemError(errno));
    temp_.clear();
    syncFolder(target_);
    done_ = true;
    return true;
}

bool FileSaver::commitInPlace()
{
    fd_ = ::open(target_.constData(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0)
        return fail(systemError(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return fail(systemError(errno));
    const auto oldSize = static_cast<off_t>(st.st_size);
    const auto newSize = static_cast<off_t>(pending_.size());
    if (newSize > oldSize) {
        // Reserve the whole size first: a full disk is found before the old text is touched.
        const int error = ::posix_fallocate(fd_, 0, newSize);
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
            static_cast<void>(::ftruncate(fd_, oldSize));
            return fail(systemError(error));
        }
    }
    if (const int error = writeAll(fd_, pending_.constData(), pending_.size(), 0))
        return fail(
            QStringLiteral("%1; the file was being written in place and may be damaged").arg(systemError(error)));
    if (newSize < oldSize && ::ftruncate(fd_, newSize) != 0)
        return fail(QStringLiteral("%1; the file was written in place and may hold old text at its end")
                        .arg(systemError(errno)));
    if (::fsync(fd_) != 0)
        return fail(systemError(errno));
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        return fail(systemError(errno));
    pending_.clear();
    done_ = true;
    return true;
}

QString saveFile(const QString& path, QByteArrayView bytes)
{
    FileSaver saver(path);
    if (saver.open() && saver.write(bytes) && saver.commit())
        return {};
    return saver.error();
}

}  // namespace kelvix::params
