#pragma once
// Reading the known keys of a stored JSON object: a missing or null key gives its default, a value of
// another JSON type is a decoding error naming the key.
#include "features/settings/settings_data.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::app::json_fields {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const char* key, const char* expected);

// The value under `key`, or nothing when it is missing or null.
const Json* find(const Json& object, const char* key);

bool readBool(const Json& object, const char* key, bool fallback);
QString readText(const Json& object, const char* key, std::optional<QString> fallback = std::nullopt);
// Any JSON number, truncated towards zero.
int readTruncatedInt(const Json& object, const char* key, int fallback);
QStringList readTextList(const Json& object, const char* key, QStringList fallback);

QString toQString(const std::string& text);
std::string toStdString(const QString& text);

}  // namespace corvane::app::json_fields
