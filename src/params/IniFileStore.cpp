/*
 * Keeps one INI file's text in memory for import and export, and writes it back as a whole. open
 * resets all state, then refuses any path or file that breaks a limit: path length, encoding, not
 * a regular file, size, NUL bytes or an overlong line. The reason goes into error_. A missing file
 * is accepted for export and gives an empty text. read and write go through text_, and write
 * collects refusals in refused_ instead of failing. save serialises text_ and hands it to
 * saveFile, so a refused or failed save leaves the old file as it was.
 */
#include "params/IniFileStore.h"

#include "link/RegularFile.h"
#include "params/FileSave.h"

#include <QFile>
#include <QFileInfo>

namespace kelvix::params {
namespace {

// The first line longer than the limit (1-based), or 0.
qsizetype overlongLine(const QByteArray& bytes)
{
    qsizetype line = 1;
    qsizetype length = 0;
    // A line of kIniMaxLineLength + 1 characters pushes length past the limit on its last
    // character, and that line's number is returned at once.
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            ++line;
            length = 0;
        } else if (++length > kIniMaxLineLength) {
            return line;
        }
    }
    return 0;
}

}  // namespace

bool IniFileStore::open(const QString& path, Purpose purpose)
{
    // State is cleared before any check, so a failed open never leaves the previous file's keys
    // behind.
    path_ = path;
    text_ = IniText();
    error_.clear();
    refused_.clear();
    const auto fail = [this](const QString& text) {
        error_ = text;
        return false;
    };
    if (path.size() > kIniMaxPathLength)
        return fail(QStringLiteral("The path is longer than %1 characters.").arg(kIniMaxPathLength));
    if (const QString refusal = pathRefusal(path); !refusal.isEmpty())
        return fail(QStringLiteral("The path cannot be used: %1 (%2)").arg(path, refusal));

    const QFileInfo info(path);
    if (!info.exists()) {
        if (purpose == Purpose::Import)
            return fail(QStringLiteral("The file does not exist: %1").arg(path));
        // For export, a missing file is accepted with an empty text; save later creates it.
        return true;
    }
    if (!info.isFile())
        return fail(QStringLiteral("This is not a file: %1").arg(path));
    if (info.size() > kIniMaxFileSize)
        return fail(QStringLiteral("The file is too large for a configuration file (%1 bytes, at most %2): %3")
                        .arg(info.size())
                        .arg(kIniMaxFileSize)
                        .arg(path));
    QFile file;
    if (const auto refusal = link::openRegularFile(file, path))
        return fail(refusal->text);
    // One byte beyond the limit is requested, so the check below catches a file that grew after
    // the size check.
    const QByteArray bytes = file.read(kIniMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("The file cannot be read: %1 (%2)").arg(path, file.errorString()));
    if (bytes.size() > kIniMaxFileSize)
        return fail(QStringLiteral("The file is too large for a configuration file: %1").arg(path));
    if (bytes.contains('\0'))
        return fail(QStringLiteral("The file holds NUL bytes and is no configuration file: %1").arg(path));
    if (const qsizetype line = overlongLine(bytes))
        return fail(QStringLiteral("Line %1 of the file is longer than %2 characters; it is no configuration file: %3")
                        .arg(line)
                        .arg(kIniMaxLineLength)
                        .arg(path));
    text_ = IniText(bytes);
    return true;
}

std::optional<QString> IniFileStore::read(const QString& section, const QString& key) const
{
    return text_.value(section, key);
}

void IniFileStore::write(const QString& section, const QString& key, const QString& value)
{
    const QString refusal = text_.setValue(section, key, value);
    // A refused key or value does not stop the export; the reasons gather in refused_.
    if (!refusal.isEmpty())
        refused_ << refusal;
}

bool IniFileStore::save()
{
    const auto fail = [this](const QString& reason) {
        error_ = QStringLiteral("The file cannot be written: %1 (%2)").arg(path_, reason);
        return false;
    };
    const QByteArray bytes = text_.bytes();
    // What the program writes it must be able to read back.
    if (bytes.size() > kIniMaxFileSize)
        return fail(QStringLiteral("with the exported keys it would be %1 bytes, more than the %2 bytes that a "
                                   "configuration file may have; the file was left as it was")
                        .arg(bytes.size())
                        .arg(kIniMaxFileSize));
    if (const QString error = saveFile(path_, bytes); !error.isEmpty())
        return fail(error);
    return true;
}

QString ReadIniFile(const IniStore& store, const QString& Group, const QString& KeyName, const QString& Default)
{
    const QString value = store.read(Group, KeyName).value_or(Default);
    // Both a missing key with an empty default and a key with an empty value come back as "ERROR".
    return value.isEmpty() ? QStringLiteral("ERROR") : value;
}

}  // namespace kelvix::params
