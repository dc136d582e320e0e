/*
 * Holds the version rules and the identification steps the connection machines call in order.
 * identify() sends "?IF" and checks the identity, readVersion() sends "?VI", and classifyVersion
 * sorts the result. Then either startService() or showUnsupportedVersion() follows. The service
 * start sets the link-state flags, runs the configured hooks and enables the export and dump-file
 * buttons.
 */
#include "app/DeviceIdentification.h"

#include "link/HexCodec.h"
#include "link/Link.h"
#include "params/Payloads.h"

namespace kelvix::app {

VersionClass classifyVersion(std::uint32_t v)
{
    // The ranges work out as follows: 500..509 is supported, 70..499 can be updated, below 70 is
    // too old, and anything above 509, such as 512, is too new.
    if (v >= 500 && v <= 509)
        return VersionClass::Supported;
    if (v >= 70 && v <= 499)
        return VersionClass::Updatable;
    return v < 70 ? VersionClass::TooOld : VersionClass::TooNew;
}

QString versionMessage(VersionClass c, std::uint32_t v)
{
    // The version is kept in hundredths, so 512 is divided to 5.12 and shown as "5.12".
    const QString version = QString::asprintf("%02.2f", link::Round(v / 100.0, 2));
    switch (c) {
    case VersionClass::Updatable:
        return QStringLiteral(
                   "The Device Firmware V %1 is too old. Please update the Device Firmware by using this "
                   "Software or use an older Service Software version!")
            .arg(version);
    case VersionClass::TooOld:
        return QStringLiteral("The Device Firmware V %1 is too old. Please use an older Service Software version!")
            .arg(version);
    case VersionClass::TooNew:
        return QStringLiteral("The Device Firmware V %1 is too new. Please use an newer Service Software version!")
            .arg(version);
    // A supported version has no message and yields an empty string.
    case VersionClass::Supported: break;
    }
    return {};
}

DeviceIdentification::DeviceIdentification(ui::WindowModel& window, link::Link& link, ServiceStart serviceStart)
    : link_(link),
      serviceStart_(std::move(serviceStart)),
      status_(window["label_status"]),
      indicator_(window["panel_connect"]),
      exportConfig_(window["button_ExportConfig"]),
      createDumpFile_(window["button_create_zoparFile"])
{
}

void DeviceIdentification::indicator(ui::Rgb c)
{
    indicator_.setBackColor(c);
}

void DeviceIdentification::status(const QString& text)
{
    status_.setText(text);
}

void DeviceIdentification::statusAndTrace(const QString& text)
{
    status(text);
    link_.trace(text);
}

DeviceIdentification::Identification DeviceIdentification::identify()
{
    // Cleared before the query so the flag reflects only this answer.
    link_.parser().answerReceived = false;
    const link::Answer answer = link_.Service_Query(params::payload::IF());
    if (!answer)
        return {Identification::Outcome::NoAnswer, {}};
    // On a mismatch, the device's answer is returned for the status line and the answer buffer is
    // left untouched.
    if (!params::answer::identityEquals(*answer, kFirmwareIdentification))
        return {Identification::Outcome::WrongIdentity, QString::fromLatin1(*answer)};
    // The status shows the whole answer; the answer buffer keeps only the identity.
    Identification id{Identification::Outcome::Identified, QString::fromLatin1(*answer)};
    // Truncated after the copy above, so the returned answer stays whole while the buffer keeps
    // only its first 20.
    link_.parser().truncateAnswer(20);
    return id;
}

std::optional<params::answer::FirmwareVersion> DeviceIdentification::readVersion()
{
    const link::Answer answer = link_.Service_Query(params::payload::VI());
    // A missing answer gives nothing, and a garbled one gives nothing through the decoder.
    if (!answer)
        return std::nullopt;
    return params::answer::firmwareVersion(*answer);
}

void DeviceIdentification::startService()
{
    link::LinkState& state = link_.state();
    state.serviceComOk = state.bootloaderComOk = true;
    // Both flags are set before the settling sleep and the service start, so the hooks run with
    // the link already marked up.
    link_.sleep(100);
    initialise_service();
}

void DeviceIdentification::showUnsupportedVersion(VersionClass c, std::uint32_t v)
{
    status(versionMessage(c, v));
    indicator(c == VersionClass::Updatable ? ui::colors::Orange : ui::colors::Black);
}

void DeviceIdentification::initialise_service()
{
    indicator(ui::colors::Lime);
    status(QStringLiteral("Connected"));
    if (serviceStart_.ExpObjectRCurrent_Run)
        serviceStart_.ExpObjectRCurrent_Run();
    if (serviceStart_.ExpTempLoadDefault_FillDropdown)
        serviceStart_.ExpTempLoadDefault_FillDropdown();
    if (serviceStart_.PAR_Config) {
        // The limits walk runs before the read walk, and both are skipped together when no walk
        // function is set.
        serviceStart_.PAR_Config(params::WalkMode::Limits);
        serviceStart_.PAR_Config(params::WalkMode::Read);
    }
    if (serviceStart_.UpdateUniqueId)
        serviceStart_.UpdateUniqueId();
    exportConfig_.setEnabled(true);
    createDumpFile_.setEnabled(true);
    link::LinkState& state = link_.state();
    // A completed service start clears any reset still marked as pending or as awaiting service.
    state.resetPending = false;
    state.resetAwaitingService = false;
}

}  // namespace kelvix::app
