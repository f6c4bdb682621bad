#pragma once
// All user choices, as one immutable record stored as one JSON document.
#include "features/settings/destination.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace corvane::app {

enum class VisualStyle { system, macos, fluent };

QString visualStyleName(VisualStyle style);
std::optional<VisualStyle> visualStyleFromName(const QString& name);
// "VisualStyle.system"
QString textOf(VisualStyle style);

// A stored settings document that cannot be read.
class SettingsDecodeException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SettingsData {
  QList<Destination> destinations;
  int minDestinations = 3;
  std::optional<nlohmann::ordered_json> hotkeyJson;
  bool enableCrashReporting = true;
  bool restoreIntroShown = false;
  QStringList ignoredFileEndings;
  bool showProgressInTray = true;
  bool autoAddShuttleDrives = false;
  QStringList shuttleDriveKeywords{QStringLiteral("shuttle"), QStringLiteral("transfer")};
  bool useWaitForFiles = false;
  VisualStyle visualStyle = VisualStyle::system;

  // The record used while nothing is stored. Unlike a stored document without the key, it does not show
  // progress in the tray.
  static SettingsData firstRecord();

  // The hotkey object compares by content: the same keys in another order are the same hotkey.
  bool operator==(const SettingsData& other) const;
  QString toString() const;
};

// The stored form: the eleven keys in field order, "hotkey" null when unset.
nlohmann::ordered_json toJson(const SettingsData& settings);
// Missing and null keys take their defaults; unknown keys are ignored; wrong types throw
// SettingsDecodeException.
SettingsData settingsFromJson(const nlohmann::ordered_json& json);

QString encodeSettings(const SettingsData& settings);
// Throws SettingsDecodeException, also for text that is not a JSON object.
SettingsData decodeSettings(const QString& text);

}  // namespace corvane::app
