/*
 * Opens the path read-only at the POSIX level, checks its type and size on the descriptor itself,
 * and only then hands that descriptor to the QFile. Each refusal closes the descriptor it opened
 * and leaves the QFile closed.
 */
#include "link/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvix::link {

std::optional<FileRefusal> openRegularFile(QFile& file, const QString& path, std::int64_t maxSize)
{
    using Kind = FileRefusal::Kind;
    // Closed first, so that a refusal below leaves the QFile closed even when it held another file
    // before.
    if (file.isOpen())
        file.close();
    if (path.isEmpty())
        return FileRefusal{Kind::Missing, QStringLiteral("No file was named.")};
    const QByteArray native = QFile::encodeName(path);
    // A NUL byte would cut the path short for open(), which would then name a different file.
    if (native.contains('\0'))
        return FileRefusal{Kind::Missing, QStringLiteral("The path holds a NUL character: %1").arg(path)};
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved before strerror or any other call can change it. ENOENT and ENOTDIR count
        // as missing; anything else, such as a denied permission, counts as unreadable.
        const int error = errno;
        const Kind kind = error == ENOENT || error == ENOTDIR ? Kind::Missing : Kind::Unreadable;
        return FileRefusal{kind, QStringLiteral("The file cannot be opened: %1 (%2)")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(error)))};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileRefusal{Kind::NotRegular, QStringLiteral("This is not a regular file: %1").arg(path)};
    }
    // A negative maxSize means no bound; with maxSize 0 only an empty file passes.
    if (maxSize >= 0 && info.st_size > maxSize) {
        ::close(fd);
        return FileRefusal{Kind::TooLarge, QStringLiteral("The file is too large (%1 bytes, at most %2): %3")
                                               .arg(static_cast<qint64>(info.st_size))
                                               .arg(static_cast<qint64>(maxSize))
                                               .arg(path)};
    }
    // A regular file never blocks; the flag is cleared so the descriptor reads as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile owns the descriptor from here on; only when it refuses to
    // take it is the descriptor closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileRefusal{Kind::Unreadable,
                           QStringLiteral("The file cannot be read: %1 (%2)").arg(path, file.errorString())};
    }
    return std::nullopt;
}

}  // namespace kelvix::link
