/*
 * Builds the app root from its context and creates settings lazily, on the first call to
 * settings().
 */
#include "app/app.h"

namespace corvane::app {

App::App(AppContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)), preferences_(context_.window) {
  // Headless runs have no window, so window lifecycle setup is skipped.
  if (context_.window) {
    windowLifecycleManager_.initialize();
  }
}

Settings& App::settings() {
  if (!settings_) {
    settings_ = std::make_unique<Settings>(
        std::make_shared<SettingsRepository>(context_.preferenceStore, context_.clock));
  }
  return *settings_;
}

}  // namespace corvane::app
