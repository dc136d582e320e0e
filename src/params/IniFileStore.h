#pragma once
// The INI file an import or export works on, as the binding walk's IniStore. The file is read
// once when it is opened; an export collects its keys in memory and saves the whole text at the
// end (FileSaver), so a failed export leaves the old file as it was. Files beyond what a
// configuration file can be (too large, NUL bytes, very long lines) are refused with a message
// instead of being read or rewritten, and an export that would make the file too large to be
// read again is refused as well.

#include "params/BindingServices.h"
#include "params/IniText.h"

#include <QString>
#include <QStringList>

namespace kelvix::params {

class IniFileStore final : public IniStore {
public:
    enum class Purpose : std::uint8_t {
        Import,  // the file must exist
        Export,  // a missing file is created by save()
    };

    // Reads the file; false with error() set when it cannot be used.
    bool open(const QString& path, Purpose purpose);

    std::optional<QString> read(const QString& section, const QString& key) const override;
    // A key whose name or value is beyond the format is not written; its reason is kept in
    // refused().
    void write(const QString& section, const QString& key, const QString& value) override;

    // Writes the text to the path given to open(); false with error() set on failure, the old
    // file then being untouched.
    bool save();

    const QString& error() const { return error_; }
    const QStringList& refused() const { return refused_; }
    const IniText& text() const { return text_; }

private:
    QString path_;
    IniText text_;
    QString error_;
    QStringList refused_;
};

// The value under the key, the default when the key is missing, and "ERROR" when that leaves
// nothing (an empty value, or a missing key with an empty default).
QString ReadIniFile(const IniStore& store, const QString& Group, const QString& KeyName, const QString& Default);

}  // namespace kelvix::params
