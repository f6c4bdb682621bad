#pragma once
// Platform facilities the start-up sets up and later features use.
#include <QCoroTask>
#include <QString>

namespace corvane::app {

class IDesktopNotifications {
 public:
  virtual ~IDesktopNotifications() = default;
  virtual void setup(const QString& applicationName, const QString& shortcutPolicy) = 0;
};

class ILaunchAtLogin {
 public:
  virtual ~ILaunchAtLogin() = default;
  virtual void setup(const QString& applicationName, const QString& executablePath) = 0;
};

class IAutoUpdate {
 public:
  virtual ~IAutoUpdate() = default;
  virtual void setFeedUrl(const QString& url) = 0;
  // Runs in the background; shows its own user interface only when an update is found.
  virtual void checkForUpdatesInBackground() = 0;
};

class ICrashReports {
 public:
  virtual ~ICrashReports() = default;
  // False where the platform has no crash-report component.
  virtual bool available() const = 0;
  virtual void addBreadcrumb(const QString& line) = 0;
  virtual QCoro::Task<> setCollectionEnabled(bool enabled) = 0;
};

}  // namespace corvane::app
