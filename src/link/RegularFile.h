#pragma once
// Opening a file the program reads (firmware, configuration, lookup table, settings dump):
// only a regular file is opened. A named pipe, a device or a directory is refused without
// waiting, so a path chosen by a user or a remote client can never block the program in
// open() or in a read that has no end.

#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>

namespace kelvix::link {

struct FileRefusal {
    enum class Kind : std::uint8_t { Missing, Unreadable, NotRegular, TooLarge };
    Kind kind;
    QString text;  // one line that names the path and the reason
};

// Opens `path` read-only into `file` when it names a regular file of at most `maxSize` bytes
// (no bound when negative). The open itself does not block (a pipe without a writer opens at
// once) and the file type is taken from the opened descriptor, so the path cannot be swapped
// for something else between the check and the read. On refusal `file` stays closed.
std::optional<FileRefusal> openRegularFile(QFile& file, const QString& path, std::int64_t maxSize = -1);

}  // namespace kelvix::link
