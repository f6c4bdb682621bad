#pragma once
// The root of the running app: owns the long-lived state holders and, with a window, acts as its frame.
#include "core/app_context.h"
#include "features/preferences/preferences.h"
#include "features/settings/settings.h"
#include "features/window_lifecycle/exit_request.h"
#include "features/window_lifecycle/window_lifecycle_manager.h"

#include <QObject>

#include <memory>

namespace corvane::app {

class App : public QObject {
  Q_OBJECT

 public:
  explicit App(AppContext context, QObject* parent = nullptr);

  const AppContext& context() const { return context_; }
  Preferences& preferences() { return preferences_; }
  WindowLifecycleManager& windowLifecycleManager() { return windowLifecycleManager_; }
  // Created on first use, from the preference store.
  Settings& settings();

 private:
  AppContext context_;
  Preferences preferences_;
  WindowLifecycleManager windowLifecycleManager_;
  std::unique_ptr<Settings> settings_;
  ExitRequestListener exitRequests_;
};

}  // namespace corvane::app
