#pragma once
// Every file the program writes as a whole (INI exports, settings dumps, CSV exports) goes
// through FileSaver: the new text lands in the file completely, or the old file stays byte for
// byte and the caller gets the reason.
//
// The text is written into a temporary file beside the target; every write is checked, the
// file is synced to the disk, and only then renamed over the target (and the folder synced).
// A full disk, a lost medium or a failing sync therefore report an error and never leave a
// short file behind.
//
// Where the folder does not let the program create the temporary file but the target itself
// is an existing writable file (a shared folder with one editable file in it), the text is
// written into the file in place: its full size is reserved on the disk first, so that a full
// disk is found before the old text is touched; only a failure in the middle of the writing
// itself (a medium that goes away) can then leave the file damaged, and that is said.
//
// A symbolic link is followed to the file it names; a link that leads nowhere (a loop) is
// refused and left as it is. Only regular files are written. A path is taken in the file
// system's encoding; a path that cannot be represented there is refused.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace kelvix::params {

// Why the path cannot name a file to write or read; empty when it can: a path holding a NUL
// character, or a character that the file system's encoding cannot represent.
QString pathRefusal(const QString& path);

class FileSaver {
public:
    explicit FileSaver(QString path);
    ~FileSaver();  // a saver that was not committed leaves the old file and removes its temporary file
    FileSaver(const FileSaver&) = delete;
    FileSaver& operator=(const FileSaver&) = delete;

    // Checks the target and prepares the writing; false with error() set when it cannot be
    // written. Nothing has changed on the disk after a failed open.
    bool open();
    // Appends to the new text; false with error() set once a write failed (later writes and
    // the commit then fail too).
    bool write(QByteArrayView bytes);
    // Makes the written text the file's content; false with error() set when that failed, the
    // old file then being as it was (see above for the one exception of the in-place case).
    bool commit();

    // The reason of the first failure, in words ("the disk is full", "the file is read-only").
    const QString& error() const { return error_; }
    // True when the file is (to be) written in place rather than through a temporary file.
    bool inPlace() const { return inPlace_; }

    // The calls to the system that can fail for reasons outside the program. Tests replace
    // them to play a folder that refuses new files; nothing else does.
    struct System {
        // Creates a new file (O_CREAT | O_EXCL) and returns its descriptor, or -1 with errno set.
        std::function<int(const QByteArray& path)> createNew;
    };
    static System& system();

private:
    bool fail(const QString& reason);
    bool writeOut(const char* data, qsizetype size);
    bool commitInPlace();
    void discard();

    QString path_;
    QByteArray target_;  // the encoded path of the file finally written (links followed)
    QByteArray temp_;    // the temporary file, while it exists
    int fd_ = -1;
    bool inPlace_ = false;
    bool failed_ = false;
    bool done_ = false;
    QByteArray pending_;  // written text not yet handed to the system
    QString error_;
};

// The whole file in one go; empty on success, otherwise the reason.
QString saveFile(const QString& path, QByteArrayView bytes);

}  // namespace kelvix::params
