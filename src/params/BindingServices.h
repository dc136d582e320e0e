#pragma once
// What the binding walk hands to other components: INI keys (import/export), settings-dump
// lines, monitor-logger values, and the hooks that run after every completed walk. Each is
// optional; a walk in a mode whose service is missing binds nothing for it.

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace kelvix::params {

// Key/value access to the INI file the current import or export works on.
class IniStore {
public:
    virtual ~IniStore() = default;
    // The stored value, or nothing when the key is missing.
    virtual std::optional<QString> read(const QString& section, const QString& key) const = 0;
    virtual void write(const QString& section, const QString& key, const QString& value) = 0;
};

// An INI file held in memory: for tests, and for remote commands that carry a file's content.
class InMemoryIniStore final : public IniStore {
public:
    std::optional<QString> read(const QString& section, const QString& key) const override
    {
        auto it = values_.find({section, key});
        if (it == values_.end())
            return std::nullopt;
        return it->second;
    }
    void write(const QString& section, const QString& key, const QString& value) override
    {
        values_[{section, key}] = value;
    }
    const std::map<std::pair<QString, QString>, QString>& values() const { return values_; }
    void clear() { values_.clear(); }

private:
    std::map<std::pair<QString, QString>, QString> values_;
};

// Mode 10: one settings-dump line (identifier, instance, value bits).
using ZoparLineSink = std::function<void(std::uint32_t ParID, std::uint8_t Inst, std::uint32_t Value)>;

// Mode 7: one value of the monitor logger's current row.
using MonitorValueSink = std::function<void(const QString& ColumnName, const QString& value)>;

// Run in this order at the end of every walk that was not aborted.
struct WalkEndHooks {
    std::function<void()> showGpioInputStates;
    std::function<void()> sendRequestedAdsSelfTests;
    std::function<void()> sendRequestedSinkFilterReset;
};

}  // namespace kelvix::params
