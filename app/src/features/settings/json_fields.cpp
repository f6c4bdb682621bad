/*
 * Implements the typed readers behind settings decoding. Each one looks the key up through find,
 * which treats null like absence, and then returns the fallback. Otherwise it checks the JSON type
 * and throws SettingsDecodeException through fail, with a message such as "\"mandatory\" must be a
 * boolean".
 */
#include "features/settings/json_fields.h"

#include <cmath>
#include <limits>
#include <string>

namespace corvane::app::json_fields {

void fail(const char* key, const char* expected) {
  throw SettingsDecodeException(std::string("\"") + key + "\" must be " + expected);
}

const Json* find(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return nullptr;
  }
  return &*found;
}

bool readBool(const Json& object, const char* key, bool fallback) {
  const Json* value = find(object, key);
  if (!value) return fallback;
  if (!value->is_boolean()) fail(key, "a boolean");
  return value->get<bool>();
}

QString readText(const Json& object, const char* key, std::optional<QString> fallback) {
  const Json* value = find(object, key);
  if (!value) {
    // Without a fallback the key is required, so a missing or null value gets the same message as
    // a value of the wrong type.
    if (!fallback) fail(key, "a string");
    return *fallback;
  }
  if (!value->is_string()) fail(key, "a string");
  return toQString(value->get<std::string>());
}

int readTruncatedInt(const Json& object, const char* key, int fallback) {
  const Json* value = find(object, key);
  if (!value) return fallback;
  if (!value->is_number()) fail(key, "a number");
  // Fractions are cut towards zero before the range check, so 2.9 gives 2, -2.9 gives -2, and
  // 2147483647.5 still fits as 2147483647.
  const double truncated = std::trunc(value->get<double>());
  if (truncated < std::numeric_limits<int>::min() || truncated > std::numeric_limits<int>::max()) {
    fail(key, "a number in the integer range");
  }
  return static_cast<int>(truncated);
}

QStringList readTextList(const Json& object, const char* key, QStringList fallback) {
  const Json* value = find(object, key);
  if (!value) return fallback;
  if (!value->is_array()) fail(key, "an array of strings");
  QStringList texts;
  for (const auto& element : *value) {
    // One non-string element fails the whole list; no partial list is returned.
    if (!element.is_string()) fail(key, "an array of strings");
    texts.append(toQString(element.get<std::string>()));
  }
  return texts;
}

QString toQString(const std::string& text) { return QString::fromStdString(text); }
std::string toStdString(const QString& text) { return text.toStdString(); }

}  // namespace corvane::app::json_fields
