/*
 * Exposes the stored SettingsData record to Qt as read-only properties and offers asynchronous
 * setters that each replace one field. The repository is asked for the record once, in the
 * constructor, and is kept only for later saves; setters never reload.
 */
#pragma once
// The settings holder: loads the stored record at creation and stores the whole record after each change.
#include "core/state_holder.h"
#include "features/settings/settings_data.h"
#include "features/settings/settings_repository.h"

#include <QCoroTask>

#include <memory>

namespace corvane::app {

// Every property shares stateChanged, so a change to any field re-reads all of them. Destinations,
// the hotkey and the visual style have no property or getter here.
class Settings : public StateHolder<SettingsData> {
  Q_OBJECT
  Q_PROPERTY(int minDestinations READ minDestinations NOTIFY stateChanged)
  Q_PROPERTY(bool enableCrashReporting READ enableCrashReporting NOTIFY stateChanged)
  Q_PROPERTY(bool restoreIntroShown READ restoreIntroShown NOTIFY stateChanged)
  Q_PROPERTY(QStringList ignoredFileEndings READ ignoredFileEndings NOTIFY stateChanged)
  Q_PROPERTY(bool showProgressInTray READ showProgressInTray NOTIFY stateChanged)
  Q_PROPERTY(bool autoAddShuttleDrives READ autoAddShuttleDrives NOTIFY stateChanged)
  Q_PROPERTY(QStringList shuttleDriveKeywords READ shuttleDriveKeywords NOTIFY stateChanged)
  Q_PROPERTY(bool useWaitForFiles READ useWaitForFiles NOTIFY stateChanged)

 public:
  // The repository must not be null. Its loadSettings result seeds the state before the pointer is
  // moved into the member, and the constructor adds no error handling of its own.
  explicit Settings(std::shared_ptr<ISettingsRepository> repository, QObject* parent = nullptr);

  // Each setter replaces one field, notifies at once, and completes when the store has the new record.
  // A storage failure is thrown; the new state stays in effect.
  QCoro::Task<> setDestinations(QList<Destination> destinations);
  QCoro::Task<> setMinDestinations(int minDestinations);
  QCoro::Task<> setHotkeyJson(std::optional<nlohmann::ordered_json> hotkeyJson);
  QCoro::Task<> setEnableCrashReporting(bool enabled);
  QCoro::Task<> setRestoreIntroShown();
  QCoro::Task<> setIgnoredFileEndings(QStringList endings);
  QCoro::Task<> setShowProgressInTray(bool show);
  QCoro::Task<> setAutoAddShuttleDrives(bool enabled);
  QCoro::Task<> setShuttleDriveKeywords(QStringList keywords);
  QCoro::Task<> setUseWaitForFiles(bool enabled);

  int minDestinations() const { return state().minDestinations; }
  bool enableCrashReporting() const { return state().enableCrashReporting; }
  bool restoreIntroShown() const { return state().restoreIntroShown; }
  QStringList ignoredFileEndings() const { return state().ignoredFileEndings; }
  bool showProgressInTray() const { return state().showProgressInTray; }
  bool autoAddShuttleDrives() const { return state().autoAddShuttleDrives; }
  QStringList shuttleDriveKeywords() const { return state().shuttleDriveKeywords; }
  bool useWaitForFiles() const { return state().useWaitForFiles; }

 private:
  // Field and Value are separate types so that a value convertible to the member, such as a moved
  // list, can be passed; the conversion happens at assignment.
  template <typename Field, typename Value>
  QCoro::Task<> _change(Field SettingsData::*field, Value value);
  QCoro::Task<> _save();

  std::shared_ptr<ISettingsRepository> repository_;
};

}  // namespace corvane::app
