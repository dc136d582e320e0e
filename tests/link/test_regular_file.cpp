// Opening the files the program reads: only regular files open, and nothing else makes the
// open wait (a named pipe without a writer, a device).

#include "link/RegularFile.h"
#include "support/FifoWithRescue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

namespace kelvix::link {
namespace {

// openRegularFile returns nullopt with the file left open, or a FileRefusal whose kind gives the
// reason and whose text names the path. A maxSize of -1 sets no bound. The file holds 14 bytes, so
// a bound of 14 passes and 13 gives TooLarge.
TEST(RegularFile, OpensRegularFilesOnlyAndSaysWhyNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath("a.txt");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("line 1\nline 2\n");
    }
    // A named pipe with no writer must be refused as NotRegular rather than opened.
    kelvix::test::FifoWithRescue fifo;
    ASSERT_TRUE(fifo.created());
    const QString unreadable = dir.filePath("locked.txt");
    {
        QFile f(unreadable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Only the owner's write bit is left, so reading fails unless the process runs as root.
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    const bool runsAsRoot = ::geteuid() == 0;  // root reads any file

    using Kind = FileRefusal::Kind;
    struct Case {
        const char* name;
        QString path;
        std::int64_t maxSize;
        std::optional<Kind> refusal;
    };
    const Case cases[] = {
        {"regular file", text, -1, std::nullopt},
        {"regular file at the size bound", text, 14, std::nullopt},
        {"regular file over the size bound", text, 13, Kind::TooLarge},
        {"named pipe without a writer", fifo.path(), -1, Kind::NotRegular},
        {"directory", dir.path(), -1, Kind::NotRegular},
        {"character device", QStringLiteral("/dev/null"), -1, Kind::NotRegular},
        {"missing file", dir.filePath("none.txt"), -1, Kind::Missing},
        {"missing directory", dir.filePath("none/a.txt"), -1, Kind::Missing},
        {"empty path", QString(), -1, Kind::Missing},
        {"file without read permission", unreadable, -1,
         runsAsRoot ? std::nullopt : std::optional<Kind>(Kind::Unreadable)},
    };
    // For every case, having a refusal and the file being open must be exact opposites.
    for (const Case& c : cases) {
        QFile file;
        const std::optional<FileRefusal> refusal = openRegularFile(file, c.path, c.maxSize);
        ASSERT_EQ(refusal.has_value(), c.refusal.has_value()) << c.name;
        EXPECT_EQ(file.isOpen(), !c.refusal) << c.name;
        if (refusal) {
            EXPECT_EQ(refusal->kind, *c.refusal) << c.name;
            // The refusal text must name the path so the reader can tell which file failed. An
            // empty path gives nothing to look for.
            if (!c.path.isEmpty()) {
                EXPECT_TRUE(refusal->text.contains(c.path)) << c.name << ": " << refusal->text.toStdString();
            }
        }
    }

    // Without a size bound the regular file opens and reads in full.
    QFile file;
    ASSERT_FALSE(openRegularFile(file, text).has_value());
    EXPECT_EQ(file.readAll(), "line 1\nline 2\n");
    // A second open through the same object closes the first.
    ASSERT_TRUE(openRegularFile(file, fifo.path()).has_value());
    // The failed second open leaves the object closed, not still holding the first file.
    EXPECT_FALSE(file.isOpen());
}

}  // namespace
}  // namespace kelvix::link
