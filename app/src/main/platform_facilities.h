#pragma once
// The facilities this platform offers to the app, as start-up hands them to AppContext.
#include "core/platform_services.h"

#include <QString>

namespace corvane::app {

// Records the application name and shortcut policy for the notifications the app posts.
class DesktopNotifications final : public IDesktopNotifications {
 public:
  void setup(const QString& applicationName, const QString& shortcutPolicy) override;
  const QString& applicationName() const { return applicationName_; }

 private:
  QString applicationName_;
  QString shortcutPolicy_;
};

// Records what launch at login starts; switching it on and off belongs to the hotkeys feature.
class LaunchAtLogin final : public ILaunchAtLogin {
 public:
  void setup(const QString& applicationName, const QString& executablePath) override;
  const QString& executablePath() const { return executablePath_; }

 private:
  QString applicationName_;
  QString executablePath_;
};

// Linux builds are updated by the package manager, so there is no in-app update check.
class PackageManagerUpdates final : public IAutoUpdate {
 public:
  void setFeedUrl(const QString& url) override { feedUrl_ = url; }
  void checkForUpdatesInBackground() override {}

 private:
  QString feedUrl_;
};

// No crash-report component is shipped: breadcrumbs are dropped and the switch has no effect.
class NoCrashReports final : public ICrashReports {
 public:
  bool available() const override { return false; }
  void addBreadcrumb(const QString&) override {}
  QCoro::Task<> setCollectionEnabled(bool) override { co_return; }
};

}  // namespace corvane::app
