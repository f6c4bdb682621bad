/*
 * Reads and writes single string preferences through one QSettings object. Each write is flushed
 * at once, and a failed flush becomes a PreferenceStoreException naming the key and the settings
 * file.
 */
#include "features/settings/qsettings_preference_store.h"

namespace corvane::app {

QSettingsPreferenceStore::QSettingsPreferenceStore() = default;

std::optional<QString> QSettingsPreferenceStore::getString(const QString& key) const {
  const QVariant value = settings_.value(key);
  if (!value.isValid()) {
    return std::nullopt;
  }
  return value.toString();
}

void QSettingsPreferenceStore::setString(const QString& key, const QString& value) {
  settings_.setValue(key, value);
  settings_.sync();
  if (settings_.status() != QSettings::NoError) {
    throw PreferenceStoreException(
        QStringLiteral("Could not store \"%1\" in %2").arg(key, settings_.fileName()).toStdString());
  }
}

}  // namespace corvane::app
