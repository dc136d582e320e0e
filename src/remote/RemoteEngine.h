#pragma once
// The operations of the program that the remote commands use, behind one small interface:
// the command dispatch (RemoteCommands) parses and answers, the engine does the work. The
// composition implements it over the window, the action flags and the link
// (KelvixRemoteEngine); tests and the fuzz target drive the dispatch with a fake.
//
// An operation that cannot be done throws RemoteFailure with a one-line description; the
// dispatch turns it into the command's failure reply.

#include "params/AnswerDecoders.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kelvix::remote {

class RemoteFailure : public std::runtime_error {
public:
    explicit RemoteFailure(const QString& description) : std::runtime_error(description.toStdString()) {}
};

// Requests the main cycle consumes in a later cycle.
enum class RemoteFlag : std::uint8_t {
    ReadConfig,
    WriteConfig,
    Reset,
    AdsSelfTest1,
    AdsSelfTest2,
    SinkFilterReset,
};

// One point of the sample cache: CH1 object temperature, CH1 output current, CH1 control
// variable, then the same three of CH2.
using SamplePoint = std::array<float, 6>;

// A parameter's type (0 float, 1 signed integer, others unsupported) and value bits as the
// device's metadata read reports them.
using ParameterMeta = params::answer::ParameterMeta;

enum class FirmwareUpdateState : std::uint8_t { Idle, Running, Successful, Error };

struct FirmwareUpdateStatus {
    FirmwareUpdateState state = FirmwareUpdateState::Idle;
    int progress = 0;         // the progress bar's value ...
    int progressMaximum = 0;  // ... and its maximum
    QString errorText;        // the last update error, empty if none
};

class RemoteEngine {
public:
    virtual ~RemoteEngine() = default;

    // The link as it is when a reply is sent.
    virtual bool serviceComOk() const = 0;
    virtual bool wrongVersionConnected() const = 0;
    // A device reset was started and the service link has not been set up again yet.
    virtual bool resetIsPending() const = 0;

    virtual void raiseFlag(RemoteFlag flag) = 0;

    // Configuration files (absolute paths): the import stages the file's values in the edit
    // fields, the export writes every shown value.
    virtual void importIniConfig(const QString& absolutePath) = 0;
    virtual void exportIniConfig(const QString& absolutePath) = 0;

    // Stages the text as the field's new value, as if typed, and says whether it may be written:
    // within the device's limits (or empty), outside them or not a number, or not checkable
    // because the device's limits are not known.
    enum class Staged : std::uint8_t { Accepted, OutOfRange, LimitsUnknown };
    virtual Staged stageText(const QString& field, const QString& text) = 0;
    // Selects the drop-down entry with exactly this text (the selection stays when none has
    // it); true when the selected entry's text equals `text` afterwards.
    virtual bool selectEntry(const QString& field, const QString& text) = 0;
    // The raw value of a value field, empty when it never received one.
    virtual QString rawValue(const QString& field) = 0;

    // Selects the hardware-dependent default entry with this text (as selectEntry) and copies
    // the defaults of the entry then selected into the temperature-measurement fields.
    virtual bool loadHardwareDefaults(const QString& entry) = 0;
    // The check box that limits INI imports of the temperature-measurement settings to a
    // device with the INI file's serial number.
    virtual void setImportExpertOnlySameSerial(bool checked) = 0;
    // Whether the "Reset TEC" button is enabled (it is disabled while the parameter flash is busy).
    virtual bool resetButtonEnabled() = 0;

    // Sample cache: writes the record mode to the device; returns the newest fully set
    // points, at most `maxPoints`, oldest first.
    virtual void writeRecordMode(std::int32_t mode) = 0;
    virtual std::vector<SamplePoint> newestSamples(int maxPoints) = 0;

    // The device's metadata read of one parameter; nullopt when the read failed on the link.
    virtual std::optional<ParameterMeta> readParameterMeta(std::uint16_t id, std::uint8_t instance) = 0;

    // Firmware update: starts it from the hex file with its message boxes switched off for the
    // rest of the run; and its state.
    virtual void bootloaderStart(const QString& hexPath) = 0;
    virtual FirmwareUpdateStatus bootloaderStatus() = 0;
};

}  // namespace kelvix::remote
