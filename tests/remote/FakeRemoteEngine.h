#pragma once
// A remote engine that records what the commands asked of it and answers as configured.

#include "remote/RemoteEngine.h"

#include <QStringList>

#include <map>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kelvix::test {

class FakeRemoteEngine final : public remote::RemoteEngine {
public:
    // State the fake reports.
    bool linkUp = true;
    bool wrongVersion = false;
    bool resetPending = false;
    bool flashReady = true;
    // Text fields: the ones whose staged text counts as out of range.
    QStringList outOfRangeTexts{QStringLiteral("99")};
    QStringList limitsUnknownTexts{QStringLiteral("unchecked")};
    // Drop-downs: the entries every drop-down has, and what each has selected.
    QStringList entries{QString(), QStringLiteral("Static OFF"), QStringLiteral("Static ON")};
    std::map<QString, QString> selected;
    std::map<QString, QString> raw;
    std::vector<remote::SamplePoint> samples;
    std::optional<remote::ParameterMeta> meta;
    remote::FirmwareUpdateStatus update;
    // When set, every file and firmware operation fails with this description.
    QString failure;

    // What the commands did.
    std::vector<remote::RemoteFlag> flags;
    std::map<QString, QString> staged;  // text fields
    QStringList log;                    // other operations, one line each

    bool serviceComOk() const override { return linkUp; }
    bool wrongVersionConnected() const override { return wrongVersion; }
    bool resetIsPending() const override { return resetPending; }
    void raiseFlag(remote::RemoteFlag flag) override { flags.push_back(flag); }

    void importIniConfig(const QString& path) override
    {
        failIfAsked();
        log << "import " + path;
    }
    void exportIniConfig(const QString& path) override
    {
        failIfAsked();
        log << "export " + path;
    }
    Staged stageText(const QString& field, const QString& text) override
    {
        staged[field] = text;
        if (limitsUnknownTexts.contains(text))
            return Staged::LimitsUnknown;
        return outOfRangeTexts.contains(text) ? Staged::OutOfRange : Staged::Accepted;
    }
    bool selectEntry(const QString& field, const QString& text) override
    {
        if (entries.contains(text))
            selected[field] = text;
        return selected.count(field) && selected[field] == text;
    }
    QString rawValue(const QString& field) override { return raw.count(field) ? raw[field] : QString(); }
    bool loadHardwareDefaults(const QString& entry) override
    {
        const bool found = entries.contains(entry);
        log << "defaults " + entry;
        return found;
    }
    void setImportExpertOnlySameSerial(bool checked) override
    {
        log << QStringLiteral("same serial only %1").arg(checked ? "on" : "off");
    }
    bool resetButtonEnabled() override { return flashReady; }
    void writeRecordMode(std::int32_t mode) override { log << QStringLiteral("record mode %1").arg(mode); }
    std::vector<remote::SamplePoint> newestSamples(int maxPoints) override
    {
        log << QStringLiteral("samples %1").arg(maxPoints);
        return samples;
    }
    std::optional<remote::ParameterMeta> readParameterMeta(std::uint16_t id, std::uint8_t instance) override
    {
        log << QStringLiteral("meta %1 %2").arg(id).arg(instance);
        return meta;
    }
    void bootloaderStart(const QString& path) override
    {
        failIfAsked();
        log << "bootloader " + path;
    }
    remote::FirmwareUpdateStatus bootloaderStatus() override { return update; }

private:
    void failIfAsked()
    {
        if (!failure.isEmpty())
            throw remote::RemoteFailure(failure);
    }
};

}  // namespace kelvix::test
