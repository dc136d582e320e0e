#include "params/IniFileStore.h"

#include "link/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kelvix::params {
namespace {

// The first line longer than the limit (1-based), or 0.
qsizetype overlongLine(const QByteArray& bytes)
{
    qsizetype line = 1;
    qsizetype length = 0;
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
    for (QChar c : path)
        if (c.unicode() > 0xFF || c.isNull())
            return fail(QStringLiteral("The path holds a character that cannot be used here: %1").arg(path));

    const QFileInfo info(path);
    if (!info.exists()) {
        if (purpose == Purpose::Import)
            return fail(QStringLiteral("The file does not exist: %1").arg(path));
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
    if (!refusal.isEmpty())
        refused_ << refusal;
}

bool IniFileStore::save()
{
    const auto fail = [this](const QString& reason) {
        error_ = QStringLiteral("The file cannot be written: %1 (%2)").arg(path_, reason);
        return false;
    };
    const QFileInfo info(path_);
    // A file marked read-only is never replaced, not even by a user whose rights would allow it.
    if (info.exists() &&
        !(info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)))
        return fail(QStringLiteral("the file is read-only"));
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("this is not a file"));
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = text_.bytes();
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

QString ReadIniFile(const IniStore& store, const QString& Group, const QString& KeyName, const QString& Default)
{
    const QString value = store.read(Group, KeyName).value_or(Default);
    return value.isEmpty() ? QStringLiteral("ERROR") : value;
}

}  // namespace kelvix::params
