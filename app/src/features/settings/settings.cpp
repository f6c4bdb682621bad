/*
 * Every setter funnels into _change, which copies the current record, replaces one member through
 * a pointer-to-member, publishes the new state and then stores the whole record through the
 * repository. Because the state is set before the save is awaited, listeners see the change even
 * when storing fails.
 */
#include "features/settings/settings.h"

namespace corvane::app {

Settings::Settings(std::shared_ptr<ISettingsRepository> repository, QObject* parent)
    : StateHolder<SettingsData>(repository->loadSettings(), parent), repository_(std::move(repository)) {}

template <typename Field, typename Value>
QCoro::Task<> Settings::_change(Field SettingsData::*field, Value value) {
  // Working on a copy leaves the published record unchanged until setState, so no listener sees a
  // half-changed record.
  SettingsData next = state();
  next.*field = std::move(value);
  setState(std::move(next));
  // Awaiting the save here makes the setter's task end only once the store has the record, and
  // passes any storage failure on to the caller.
  auto saved = _save();
  co_await std::move(saved);
}

QCoro::Task<> Settings::_save() {
  // The record current now: overlapping setters each store a complete record.
  auto saved = repository_->saveSettings(state());
  co_await std::move(saved);
}

QCoro::Task<> Settings::setDestinations(QList<Destination> destinations) {
  return _change(&SettingsData::destinations, std::move(destinations));
}

QCoro::Task<> Settings::setMinDestinations(int minDestinations) {
  return _change(&SettingsData::minDestinations, minDestinations);
}

QCoro::Task<> Settings::setHotkeyJson(std::optional<nlohmann::ordered_json> hotkeyJson) {
  return _change(&SettingsData::hotkeyJson, std::move(hotkeyJson));
}

QCoro::Task<> Settings::setEnableCrashReporting(bool enabled) {
  return _change(&SettingsData::enableCrashReporting, enabled);
}

// Takes no value: the intro flag can only be switched on through this setter.
QCoro::Task<> Settings::setRestoreIntroShown() { return _change(&SettingsData::restoreIntroShown, true); }

QCoro::Task<> Settings::setIgnoredFileEndings(QStringList endings) {
  return _change(&SettingsData::ignoredFileEndings, std::move(endings));
}

QCoro::Task<> Settings::setShowProgressInTray(bool show) {
  return _change(&SettingsData::showProgressInTray, show);
}

QCoro::Task<> Settings::setAutoAddShuttleDrives(bool enabled) {
  return _change(&SettingsData::autoAddShuttleDrives, enabled);
}

QCoro::Task<> Settings::setShuttleDriveKeywords(QStringList keywords) {
  return _change(&SettingsData::shuttleDriveKeywords, std::move(keywords));
}

QCoro::Task<> Settings::setUseWaitForFiles(bool enabled) {
  return _change(&SettingsData::useWaitForFiles, enabled);
}

}  // namespace corvane::app
