// Saving a file whole or not at all: a disk that fills up, through the temporary file and in
// place; the in-place writing where the folder takes no new file; links, loops, targets that
// are no file, permissions, and paths the file system cannot represent.

#include "params/FileSave.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>

namespace kelvix::params {
namespace {

class FileSave : public ::testing::Test {
protected:
    ~FileSave() override { FileSaver::system() = saved_; }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    static void put(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray contents(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // The folder takes no new file (as one without write permission does for a user who may
    // still edit the files in it).
    void folderTakesNoNewFile()
    {
        FileSaver::system().createNew = [](const QByteArray&) {
            errno = EACCES;
            return -1;
        };
    }
    static ino_t inode(const QString& file)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
    }

    QTemporaryDir dir;
    const FileSaver::System saved_ = FileSaver::system();
};

const QByteArray kOld = QByteArray("[A]\r\n") + QByteArray(3000, 'o') + "\r\n";
const QByteArray kNew = QByteArray("[A]\r\n") + QByteArray(9000, 'n') + "\r\n";

TEST_F(FileSave, AFullDiskFailsTheSaveAndLeavesTheOldFileByteForByte)
{
    struct Case {
        const char* name;
        bool inPlace;
        rlim_t room;  // bytes a file may reach
    } cases[] = {
        {"temporary_file_cut_in_the_middle", false, 4096},
        {"temporary_file_gets_nothing", false, 0},
        {"in_place_longer_text", true, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("full.ini");
        put(file, kOld);
        if (c.inPlace)
            folderTakesNoNewFile();
        QString error;
        {
            kelvix::test::FileSizeLimit full(c.room);
            ASSERT_TRUE(full.active());
            error = saveFile(file, kNew);
        }
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(contents(file), kOld);
        EXPECT_EQ(entries(), QStringList{"full.ini"}) << "no temporary file is left behind";
        FileSaver::system() = saved_;
    }
}

TEST_F(FileSave, StreamedWritesThatFailReportTheFailureAtOnceAndAtTheCommit)
{
    const QString file = path("stream.csv");
    put(file, kOld);
    kelvix::test::FileSizeLimit full(100 * 1024);
    ASSERT_TRUE(full.active());
    FileSaver saver(file);
    ASSERT_TRUE(saver.open()) << saver.error().toStdString();
    bool ok = true;
    for (int k = 0; k < 1000 && ok; ++k)
        ok = saver.write(QByteArray(1000, 'x'));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(saver.commit());
    EXPECT_FALSE(saver.error().isEmpty());
    EXPECT_EQ(contents(file), kOld);
}

TEST_F(FileSave, AFolderThatTakesNoNewFileGetsTheExistingFileWrittenInPlace)
{
    const QString file = path("shared.ini");
    for (const QByteArray& next : {kNew, QByteArray("[A]\r\nshort\r\n")}) {  // longer, then shorter
        put(file, kOld);
        const ino_t before = inode(file);
        folderTakesNoNewFile();
        FileSaver saver(file);
        ASSERT_TRUE(saver.open()) << saver.error().toStdString();
        EXPECT_TRUE(saver.inPlace());
        ASSERT_TRUE(saver.write(next) && saver.commit()) << saver.error().toStdString();
        EXPECT_EQ(contents(file), next);
        EXPECT_EQ(inode(file), before) << "the same file, not a new one";
    }
    // Without a file to edit there is nothing to write in place.
    EXPECT_FALSE(saveFile(path("new.ini"), kNew).isEmpty());
    EXPECT_FALSE(QFile::exists(path("new.ini")));
}

TEST_F(FileSave, ANewFileReplacesTheOldOneWithItsPermissions)
{
    const QString file = path("perm.ini");
    put(file, kOld);
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    ASSERT_EQ(saveFile(file, kNew), QString());
    EXPECT_EQ(contents(file), kNew);
    EXPECT_EQ(QFile::permissions(file).toInt() & 0x7077,
              (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther).toInt());
    EXPECT_EQ(entries(), QStringList{"perm.ini"});
}

TEST_F(FileSave, LinksAreFollowedAndALoopIsRefusedAndLeftAsItIs)
{
    put(path("target.ini"), kOld);
    ASSERT_TRUE(QFile::link("target.ini", path("link.ini")));  // relative to the link's folder
    ASSERT_EQ(saveFile(path("link.ini"), kNew), QString());
    EXPECT_TRUE(QFileInfo(path("link.ini")).isSymLink());
    EXPECT_EQ(contents(path("target.ini")), kNew);

    ASSERT_TRUE(QFile::link(path("loop2.ini"), path("loop1.ini")));
    ASSERT_TRUE(QFile::link(path("loop1.ini"), path("loop2.ini")));
    const QString error = saveFile(path("loop1.ini"), kNew);
    EXPECT_TRUE(error.contains("loop")) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path("loop1.ini")).isSymLink());
    EXPECT_EQ(QFileInfo(path("loop1.ini")).symLinkTarget(), path("loop2.ini"));
}

TEST_F(FileSave, TargetsThatAreNoWritableFileAreRefused)
{
    put(path("readonly.ini"), kOld);
    ASSERT_TRUE(QFile::setPermissions(path("readonly.ini"), QFileDevice::ReadOwner));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    struct Case {
        QString path;
        const char* phrase;
    } cases[] = {
        {path("readonly.ini"), "read-only"},
        {path("folder.ini"), "not a file"},
        {"/dev/null", "not a file"},
        {path("nofolder/x.ini"), "No such file"},
        {QString("a") + QChar(0) + "b", "NUL"},
        {path("x") + QChar(0xD800) + ".ini", "encoding"},  // half a character
    };
    for (const Case& c : cases) {
        const QString error = saveFile(c.path, kNew);
        EXPECT_TRUE(error.contains(QLatin1String(c.phrase))) << c.phrase << ": " << error.toStdString();
    }
    EXPECT_EQ(contents(path("readonly.ini")), kOld);
    EXPECT_TRUE(QFileInfo(path("folder.ini")).isDir());
}

TEST_F(FileSave, PathsAreTakenInTheFileSystemsEncoding)
{
    const QString name = QString::fromUtf8("\u00FCn\u00EF \u20AC \u6E29\u5EA6.ini");
    ASSERT_EQ(saveFile(dir.filePath(name), kNew), QString());
    EXPECT_EQ(entries(), QStringList{name});
    EXPECT_EQ(contents(dir.filePath(name)), kNew);
    EXPECT_EQ(pathRefusal(dir.filePath(name)), QString());
}

}  // namespace
}  // namespace kelvix::params
