/*
 * Loads and stores the settings record as one string under settingsKey. Loading falls back to the
 * first record when nothing is stored and when decoding fails. In the second case, the unreadable
 * text is first appended to a list under unreadableKey, and a failure to store that list is only
 * logged. Saving writes the encoded record before its task first suspends; a store failure is
 * rethrown when the task is awaited.
 */
#include "features/settings/settings_repository.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

namespace corvane::app {

using Json = nlohmann::ordered_json;

SettingsRepository::SettingsRepository(std::shared_ptr<IPreferenceStore> store, std::shared_ptr<IClock> clock)
    : store_(std::move(store)), clock_(std::move(clock)) {}

SettingsData SettingsRepository::loadSettings() {
  const auto document = store_->getString(settingsKey);
  if (!document) {
    return SettingsData::firstRecord();
  }
  try {
    return decodeSettings(*document);
  } catch (const SettingsDecodeException& error) {
    QString whereKept;
    try {
      _keepUnreadable(*document);
      whereKept = QStringLiteral("; kept them under \"%1\"").arg(unreadableKey);
    } catch (const PreferenceStoreException& storeError) {
      log_.error(QStringLiteral("Could not keep the unreadable settings"), LogError::fromException(storeError));
    }
    log_.warning(QStringLiteral("Stored settings could not be read%1; continuing with the first record").arg(whereKept),
                 LogError::fromException(error));
    return SettingsData::firstRecord();
  }
}

void SettingsRepository::_keepUnreadable(const QString& document) {
  Json kept = Json::array();
  if (const auto earlier = store_->getString(unreadableKey)) {
    // Parsing without exceptions gives a discarded value for bad text, which is_array rejects. An
    // earlier value that is not a list is therefore wrapped as one entry with a null time.
    kept = Json::parse(earlier->toStdString(), nullptr, false);
    if (!kept.is_array()) {
      // Never drop what is there, even if it is not our list.
      kept = Json::array({Json{{"time", nullptr}, {"document", earlier->toStdString()}}});
    }
  }
  for (const auto& entry : kept) {
    // Text that is already kept is not added again, so a document found unreadable at every start
    // is stored once.
    if (entry.is_object() && entry.value("document", Json()) == Json(document.toStdString())) {
      return;  // kept at an earlier start
    }
  }
  const auto now = QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now().time_since_epoch()).count());
  kept.push_back(Json{{"time", now.toString(Qt::ISODateWithMs).toStdString()},
                      {"document", document.toStdString()}});
  store_->setString(unreadableKey, QString::fromStdString(kept.dump()));
}

QCoro::Task<> SettingsRepository::saveSettings(SettingsData data) {
  store_->setString(settingsKey, encodeSettings(data));
  co_return;
}

}  // namespace corvane::app
