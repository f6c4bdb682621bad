#pragma once
// Where the settings document lives: the preference store, under the key "settings".
#include "core/clock.h"
#include "core/preference_store.h"
#include "features/logging/logger.h"
#include "features/settings/settings_data.h"

#include <QCoroTask>

#include <memory>

namespace corvane::app {

class ISettingsRepository {
 public:
  virtual ~ISettingsRepository() = default;
  virtual SettingsData loadSettings() = 0;
  virtual QCoro::Task<> saveSettings(SettingsData data) = 0;
};

class SettingsRepository final : public ISettingsRepository {
 public:
  static inline const QString settingsKey = QStringLiteral("settings");
  // Stored documents that could not be read, kept so the first change cannot destroy them: a JSON array
  // of {"time", "document"} objects.
  static inline const QString unreadableKey = QStringLiteral("settings.unreadable");

  SettingsRepository(std::shared_ptr<IPreferenceStore> store, std::shared_ptr<IClock> clock);

  // An unreadable document is kept under unreadableKey, logged, and the first record is used.
  SettingsData loadSettings() override;
  QCoro::Task<> saveSettings(SettingsData data) override;

 private:
  void _keepUnreadable(const QString& document);

  std::shared_ptr<IPreferenceStore> store_;
  std::shared_ptr<IClock> clock_;
  Logger log_{QStringLiteral("SettingsRepository")};
};

}  // namespace corvane::app
