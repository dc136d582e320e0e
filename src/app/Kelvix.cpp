#include "app/Kelvix.h"

#include "app/DisplayPage.h"
#include "link/BridgeDriver.h"
#include "link/UsbTransport.h"

#include <QFileInfo>

namespace kelvix::app {

Kelvix::Kelvix(ui::WindowModel& window, KelvixSettings settings, KelvixPlatform platform)
    : window_(window),
      timerPlatform_(platform.timer ? std::move(platform.timer) : std::make_unique<LinuxTimerPlatform>()),
      trace_(window),
      mainCycle_(window, state_, flags_, *this, *timerPlatform_, settings.accessCode),
      linkDisplay_(window, mainCycle_.timer_com(), [this](const QString& t) { trace_.DebugMsg(t); }),
      link_(state_, linkDisplay_, std::move(platform.bridge), std::move(platform.link)),
      settings_(window, state_),
      commands_(
          link_, [this] { return state_.serviceComDisabled; }, [this](const QString& t) { trace_.DebugMsg(t); }),
      connection_(window, link_, settings_, mainCycle_.timer_com(),
                  ConnectionManager::Hooks{
                      .ChangeSoftwareTitle = [this] { mainCycle_.ChangeSoftwareTitle(); },
                      .PAR_Config = [this](params::WalkMode mode) { PAR_Config(mode); },
                      .ExpObjectRCurrent_Run = {},
                      .ExpTempLoadDefault_FillDropdown = {},
                      .UpdateUniqueId = {},
                      .SetAddressFeature = {},
                  }),
      locale_(platform.locale.value_or(QLocale())),
      binding_(
          window, commands_, state_, [this] { link_.CommError(); }, [this](const QString& t) { trace_.DebugMsg(t); },
          locale_),
      status_(window, commands_, state_, locale_)
{
    linkDisplay_.setRetryWait([this] { return link_.retryWaitMs(); });
    registerDisplayPageClicks(window_, mainCycle_);
}

Kelvix::~Kelvix() = default;

void Kelvix::load(const QStringList& args)
{
    connection_.setProgramName(args.isEmpty() ? QString() : QFileInfo(args.front()).fileName());
    mainCycle_.load(args);
}

void Kelvix::closing()
{
    mainCycle_.closing();
}

void Kelvix::ChangeServiceCommunication()
{
    // Serial ports named on the command line join the scan once, before the first connection.
    if (!portsAdded_) {
        portsAdded_ = true;
        for (const QString& port : mainCycle_.options().serialPorts)
            link_.usb().driver().addPort(port.toStdString());
    }
    connection_.ChangeServiceCommunication();
}

void Kelvix::closeUsbDevice()
{
    link_.usb().closeAfterFailure();
}

void Kelvix::ETH_ComManagement()
{
    connection_.ETH_ComManagement();
}

void Kelvix::USB_ComManagement()
{
    connection_.USB_ComManagement();
}

void Kelvix::CommSetTimeout(link::STimeout profile)
{
    link_.CommSetTimeout(profile);
}

void Kelvix::PAR_Config(params::WalkMode mode)
{
    binding_.PAR_Config(mode);
}

void Kelvix::PAR_LimitStoreInitialize()
{
    binding_.PAR_LimitStoreInitialize();
}

void Kelvix::SetStateInfo()
{
    status_.SetStateInfo();
}

void Kelvix::CalculateMonitorCHxActualOutputPower()
{
    status_.CalculateMonitorCHxActualOutputPower();
}

void Kelvix::ResetTheDevice()
{
    // A failed reset has already run CommError; the connection manager takes it from there.
    static_cast<void>(commands_.ResetTheDevice());
}

void Kelvix::AskIfDeviceAddressShouldBeChangedInRCKSituation()
{
    connection_.AskIfDeviceAddressShouldBeChangedInRCKSituation();
}

}  // namespace kelvix::app
