/*
 * Each setup only stores its arguments in the facility's fields; nothing is registered with the
 * system here.
 */
#include "main/platform_facilities.h"

namespace corvane::app {

void DesktopNotifications::setup(const QString& applicationName, const QString& shortcutPolicy) {
  applicationName_ = applicationName;
  shortcutPolicy_ = shortcutPolicy;
}

void LaunchAtLogin::setup(const QString& applicationName, const QString& executablePath) {
  applicationName_ = applicationName;
  executablePath_ = executablePath;
}

}  // namespace corvane::app
