#pragma once
// What the USB and the Ethernet connection machines share once their transport is open: the
// identification ("?IF" compared with the expected identity), the version read ("?VI") and its
// classification, the service start of a supported firmware, and the status line and
// connection indicator they report on.

#include "params/AnswerDecoders.h"
#include "params/SettingsDump.h"
#include "params/WalkMode.h"
#include "ui/model/WindowModel.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kelvix::link {
class Link;
}

namespace kelvix::app {

// The firmware the program talks to; settings-dump lines carry it in their CRC.
inline constexpr const char* kFirmwareIdentification = params::kFirmwareIdentification.data();

enum class VersionClass : std::uint8_t { Supported, Updatable, TooOld, TooNew };
VersionClass classifyVersion(std::uint32_t v);
QString versionMessage(VersionClass c, std::uint32_t v);  // the status text of an unsupported version

class DeviceIdentification {
public:
    // What the service start calls in other components.
    struct ServiceStart {
        std::function<void(params::WalkMode)> PAR_Config;
        std::function<void()> ExpObjectRCurrent_Run;
        std::function<void()> ExpTempLoadDefault_FillDropdown;
        std::function<void()> UpdateUniqueId;
    };

    struct Identification {
        enum class Outcome : std::uint8_t { NoAnswer, WrongIdentity, Identified } outcome;
        QString answer;  // the device's whole answer
    };

    // The window must hold the main window's elements (buildMainWindow).
    DeviceIdentification(ui::WindowModel& window, link::Link& link, ServiceStart serviceStart);

    // "?IF": on the right identity the answer buffer keeps only the identity.
    [[nodiscard]] Identification identify();
    // "?VI": nothing after a failed or garbled answer.
    [[nodiscard]] std::optional<params::answer::FirmwareVersion> readVersion();

    // A supported firmware: both service flags, a short settling sleep, the service start.
    void startService();
    void initialise_service();
    void showUnsupportedVersion(VersionClass c, std::uint32_t v);

    void indicator(ui::Rgb c);
    void status(const QString& text);
    void statusAndTrace(const QString& text);

private:
    link::Link& link_;
    ServiceStart serviceStart_;
    ui::Element& status_;
    ui::Element& indicator_;
    ui::Element& exportConfig_;
    ui::Element& createDumpFile_;
};

}  // namespace kelvix::app
