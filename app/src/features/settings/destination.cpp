/*
 * Converts destinations and their types between enum values, the lowercase names used in stored
 * JSON, and debug text. Both name lookups scan one shared table, so a new type needs one more
 * table row and a larger array size. Decoding rejects an element that is not an object, or an
 * unknown type name, with a decoding error.
 */
#include "features/settings/destination.h"

#include "core/text_form.h"
#include "features/settings/json_fields.h"

#include <array>
#include <utility>

namespace corvane::app {

namespace {

constexpr std::array<std::pair<DestinationType, const char*>, 5> typeNames{{
    {DestinationType::local, "local"},
    {DestinationType::remote, "remote"},
    {DestinationType::s3, "s3"},
    {DestinationType::sftp, "sftp"},
    {DestinationType::https, "https"},
}};

}  // namespace

QString destinationTypeName(DestinationType type) {
  for (const auto& [value, name] : typeNames) {
    if (value == type) return QString::fromLatin1(name);
  }
  return QString();
}

std::optional<DestinationType> destinationTypeFromName(const QString& name) {
  for (const auto& [value, text] : typeNames) {
    // The match is exact and case-sensitive: "Local" or " local" gives no type.
    if (name == QLatin1String(text)) return value;
  }
  return std::nullopt;
}

QString textOf(DestinationType type) { return QStringLiteral("DestinationType.") + destinationTypeName(type); }

QString Destination::toString() const {
  return TextForm(QStringLiteral("Destination"))
      .field("path", path)
      .field("name", name)
      .field("type", type)
      .field("mandatory", mandatory)
      .field("isAutoAdded", isAutoAdded)
      .text();
}

nlohmann::ordered_json toJson(const Destination& destination) {
  using json_fields::toStdString;
  return nlohmann::ordered_json{
      {"path", toStdString(destination.path)},
      {"name", toStdString(destination.name)},
      {"type", toStdString(destinationTypeName(destination.type))},
      {"mandatory", destination.mandatory},
      {"isAutoAdded", destination.isAutoAdded},
  };
}

Destination destinationFromJson(const nlohmann::ordered_json& json) {
  // The key named is "destinations" because each element of that stored array is decoded here, so
  // the message describes the array the element sits in.
  if (!json.is_object()) json_fields::fail("destinations", "an array of objects");
  const auto type = destinationTypeFromName(json_fields::readText(json, "type"));
  if (!type) json_fields::fail("type", "one of \"local\", \"remote\", \"s3\", \"sftp\", \"https\"");
  // Path and name are required strings, while mandatory and isAutoAdded default to false when
  // missing or null.
  return Destination{
      json_fields::readText(json, "path"),
      json_fields::readText(json, "name"),
      *type,
      json_fields::readBool(json, "mandatory", false),
      json_fields::readBool(json, "isAutoAdded", false),
  };
}

}  // namespace corvane::app
