#include "app/Kelvix.h"

#include <QFileInfo>

namespace kelvix::app {

Kelvix::Kelvix(ui::WindowModel& window, KelvixSettings settings, std::unique_ptr<TimerPlatform> timerPlatform)
    : window_(window),
      timerPlatform_(timerPlatform ? std::move(timerPlatform) : std::make_unique<LinuxTimerPlatform>()),
      trace_(window),
      form_(window, link_, flags_, *this, *timerPlatform_, settings.accessCode),
      connection_(window, link_, form_.timer_com(),
                  link::ConnectionManager::Hooks{[this] { form_.ChangeSoftwareTitle(); }, {}, {}}) {}

Kelvix::~Kelvix() = default;

void Kelvix::load(const QStringList& args) {
    connection_.setProgramName(args.isEmpty() ? QString() : QFileInfo(args.front()).fileName());
    form_.load(args);
}

void Kelvix::closing() {
    form_.closing();
}

void Kelvix::ChangeServiceCommunication() {
    connection_.ChangeServiceCommunication();
}

}  // namespace kelvix::app
