/*
 * Reads the login access code and the firmware developer directory from QSettings, each falling
 * back to the default already held by a fresh KelvixSettings.
 */
#include "app/Settings.h"

#include <QSettings>

namespace kelvix::app {

KelvixSettings loadSettings()
{
    KelvixSettings settings;
    QSettings stored(QStringLiteral("Kelvix"), QStringLiteral("kelvix"));
    settings.accessCode = stored.value(QStringLiteral("login/accessCode"), settings.accessCode).toString();
    settings.firmwareDeveloperDirectory =
        stored.value(QStringLiteral("firmware/developerDirectory"), settings.firmwareDeveloperDirectory).toString();
    return settings;
}

}  // namespace kelvix::app
