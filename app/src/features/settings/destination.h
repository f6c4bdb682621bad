#pragma once
// A backup destination: a folder every card file must reach before the card may be erased.
#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace corvane::app {

enum class DestinationType { local, remote, s3, sftp, https };

QString destinationTypeName(DestinationType type);
std::optional<DestinationType> destinationTypeFromName(const QString& name);
// "DestinationType.local"
QString textOf(DestinationType type);

struct Destination {
  QString path;
  QString name;
  DestinationType type = DestinationType::local;
  bool mandatory = false;
  bool isAutoAdded = false;

  bool operator==(const Destination&) const = default;
  QString toString() const;
};

nlohmann::ordered_json toJson(const Destination& destination);
// Throws SettingsDecodeException.
Destination destinationFromJson(const nlohmann::ordered_json& json);

}  // namespace corvane::app
