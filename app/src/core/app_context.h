#pragma once
// The outside facilities the app's holders use, given to them in one place. main() builds it with the
// real implementations; tests build it with fakes ("start the app with replaced services").
#include "core/clock.h"
#include "core/platform_services.h"
#include "core/preference_store.h"
#include "core/window_facility.h"

#include <memory>

namespace corvane::app {

struct AppContext {
  std::shared_ptr<IClock> clock = std::make_shared<SystemClock>();
  std::shared_ptr<IPreferenceStore> preferenceStore;
  // Absent in headless mode.
  std::shared_ptr<IWindowFacility> window;
  std::shared_ptr<IDesktopNotifications> notifications;
  std::shared_ptr<ILaunchAtLogin> launchAtLogin;
  std::shared_ptr<IAutoUpdate> autoUpdate;
  std::shared_ptr<ICrashReports> crashReports;
};

}  // namespace corvane::app
