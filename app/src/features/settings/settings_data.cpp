/*
 * Converts the settings record to and from its stored JSON text, and supplies its comparison and
 * debug text. encodeSettings writes every field through toJson. decodeSettings parses the text,
 * turns a parse error into SettingsDecodeException and hands the value to settingsFromJson, which
 * reads each known key with the field's default as fallback. Unknown keys are never looked at, so
 * they are lost at the next save.
 */
#include "features/settings/settings_data.h"

#include "core/text_form.h"
#include "features/settings/json_fields.h"

namespace corvane::app {

using json_fields::Json;
using json_fields::toStdString;

QString visualStyleName(VisualStyle style) {
  switch (style) {
    case VisualStyle::system: return QStringLiteral("system");
    case VisualStyle::macos: return QStringLiteral("macos");
    case VisualStyle::fluent: return QStringLiteral("fluent");
  }
  // Reached only for a value outside the three enum members.
  return QString();
}

std::optional<VisualStyle> visualStyleFromName(const QString& name) {
  // Reuses visualStyleName for each member so the names read back are exactly the ones written;
  // the match is case-sensitive.
  for (const auto style : {VisualStyle::system, VisualStyle::macos, VisualStyle::fluent}) {
    if (visualStyleName(style) == name) return style;
  }
  return std::nullopt;
}

QString textOf(VisualStyle style) { return QStringLiteral("VisualStyle.") + visualStyleName(style); }

SettingsData SettingsData::firstRecord() {
  SettingsData first;
  // All other fields keep their member defaults, such as three minimum destinations and crash
  // reporting switched on.
  first.showProgressInTray = false;
  return first;
}

bool SettingsData::operator==(const SettingsData& other) const {
  // ordered_json compares objects member by member in order; plain json compares them as maps.
  const auto hotkeyContent = [](const std::optional<Json>& hotkey) {
    // Converting to plain json drops member order, so {"a":1,"b":2} and {"b":2,"a":1} compare
    // equal; an unset hotkey equals only another unset one.
    return hotkey ? std::optional<nlohmann::json>(*hotkey) : std::nullopt;
  };
  // All eleven fields take part; since this operator is written by hand, a field added to the
  // struct must be added here too.
  return destinations == other.destinations && minDestinations == other.minDestinations &&
         hotkeyContent(hotkeyJson) == hotkeyContent(other.hotkeyJson) &&
         enableCrashReporting == other.enableCrashReporting && restoreIntroShown == other.restoreIntroShown &&
         ignoredFileEndings == other.ignoredFileEndings && showProgressInTray == other.showProgressInTray &&
         autoAddShuttleDrives == other.autoAddShuttleDrives && shuttleDriveKeywords == other.shuttleDriveKeywords &&
         useWaitForFiles == other.useWaitForFiles && visualStyle == other.visualStyle;
}

QString SettingsData::toString() const {
  return TextForm(QStringLiteral("SettingsData"))
      .field("destinations", destinations)
      .field("minDestinations", minDestinations)
      .field("hotkeyJson", hotkeyJson ? QString::fromStdString(hotkeyJson->dump()) : QStringLiteral("null"))
      .field("enableCrashReporting", enableCrashReporting)
      .field("restoreIntroShown", restoreIntroShown)
      .field("ignoredFileEndings", ignoredFileEndings)
      .field("showProgressInTray", showProgressInTray)
      .field("autoAddShuttleDrives", autoAddShuttleDrives)
      .field("shuttleDriveKeywords", shuttleDriveKeywords)
      .field("useWaitForFiles", useWaitForFiles)
      .field("visualStyle", visualStyle)
      .text();
}

namespace {

Json textArray(const QStringList& texts) {
  Json array = Json::array();
  for (const auto& text : texts) array.push_back(toStdString(text));
  return array;
}

}  // namespace

Json toJson(const SettingsData& settings) {
  Json destinations = Json::array();
  for (const auto& destination : settings.destinations) destinations.push_back(toJson(destination));
  // Keys follow field order, but the hotkeyJson member is stored under "hotkey", and the style as
  // its lowercase name.
  return Json{
      {"destinations", std::move(destinations)},
      {"minDestinations", settings.minDestinations},
      {"hotkey", settings.hotkeyJson ? *settings.hotkeyJson : Json(nullptr)},
      {"enableCrashReporting", settings.enableCrashReporting},
      {"restoreIntroShown", settings.restoreIntroShown},
      {"ignoredFileEndings", textArray(settings.ignoredFileEndings)},
      {"showProgressInTray", settings.showProgressInTray},
      {"autoAddShuttleDrives", settings.autoAddShuttleDrives},
      {"shuttleDriveKeywords", textArray(settings.shuttleDriveKeywords)},
      {"useWaitForFiles", settings.useWaitForFiles},
      {"visualStyle", toStdString(visualStyleName(settings.visualStyle))},
  };
}

SettingsData settingsFromJson(const Json& json) {
  using namespace json_fields;
  if (!json.is_object()) throw SettingsDecodeException("the settings document must be a JSON object");
  const SettingsData defaults;
  SettingsData settings;

  // A present destinations value must be an array. Each element goes through destinationFromJson,
  // so one bad element fails the whole document instead of being skipped. With the key missing or
  // null, the list stays empty.
  if (const Json* destinations = find(json, "destinations")) {
    if (!destinations->is_array()) fail("destinations", "an array of objects");
    for (const auto& element : *destinations) settings.destinations.append(destinationFromJson(element));
  }
  settings.minDestinations = readTruncatedInt(json, "minDestinations", defaults.minDestinations);
  // Only an object is accepted here; null leaves hotkeyJson unset, the same as a missing key.
  if (const Json* hotkey = find(json, "hotkey")) {
    if (!hotkey->is_object()) fail("hotkey", "an object or null");
    settings.hotkeyJson = *hotkey;
  }
  settings.enableCrashReporting = readBool(json, "enableCrashReporting", defaults.enableCrashReporting);
  settings.restoreIntroShown = readBool(json, "restoreIntroShown", defaults.restoreIntroShown);
  settings.ignoredFileEndings = readTextList(json, "ignoredFileEndings", defaults.ignoredFileEndings);
  settings.showProgressInTray = readBool(json, "showProgressInTray", defaults.showProgressInTray);
  settings.autoAddShuttleDrives = readBool(json, "autoAddShuttleDrives", defaults.autoAddShuttleDrives);
  settings.shuttleDriveKeywords = readTextList(json, "shuttleDriveKeywords", defaults.shuttleDriveKeywords);
  settings.useWaitForFiles = readBool(json, "useWaitForFiles", defaults.useWaitForFiles);
  // A missing or null style reads as "system", the default's name; any other unknown text fails
  // below.
  const auto style = visualStyleFromName(readText(json, "visualStyle", visualStyleName(defaults.visualStyle)));
  if (!style) fail("visualStyle", "one of \"system\", \"macos\", \"fluent\"");
  settings.visualStyle = *style;
  return settings;
}

QString encodeSettings(const SettingsData& settings) { return QString::fromStdString(toJson(settings).dump()); }

SettingsData decodeSettings(const QString& text) {
  Json json;
  try {
    // Only syntax errors are converted here; a parsed value that is not an object is rejected at
    // the start of settingsFromJson.
    json = Json::parse(text.toStdString());
  } catch (const Json::parse_error& error) {
    throw SettingsDecodeException(error.what());
  }
  return settingsFromJson(json);
}

}  // namespace corvane::app
