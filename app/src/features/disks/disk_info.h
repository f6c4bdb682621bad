#pragma once
// One mounted volume or one raw (unformatted) physical drive, as the disk source lists it.
#include <QHashFunctions>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>

namespace corvane::platform {
struct EnumeratedDisk;
}

namespace corvane::app {

struct DiskInfo {
  QString name;
  QString path;  // mount path without trailing separator; empty for a raw drive
  int mediaBSDUnit = 0;
  bool unformatted = false;
  QString volumeKind;
  QString volumeType;
  QString mediaUUID;
  QString volumeUUID;
  QString mediaName;
  QString deviceVendor;
  QString deviceModel;

  static DiskInfo fromEnumerated(const platform::EnumeratedDisk& disk);

  // The name when it is not blank, else the last component of the path ("E:" for "E:").
  QString niceName() const;

  struct Changes {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> path = std::nullopt;
    std::optional<int> mediaBSDUnit = std::nullopt;
    std::optional<bool> unformatted = std::nullopt;
    std::optional<QString> volumeKind = std::nullopt;
    std::optional<QString> volumeType = std::nullopt;
    std::optional<QString> mediaUUID = std::nullopt;
    std::optional<QString> volumeUUID = std::nullopt;
    std::optional<QString> mediaName = std::nullopt;
    std::optional<QString> deviceVendor = std::nullopt;
    std::optional<QString> deviceModel = std::nullopt;
  };
  DiskInfo copyWith(const Changes& changes) const;

  QString toString() const;
  nlohmann::ordered_json toJson() const;

  bool operator==(const DiskInfo&) const = default;
};

size_t qHash(const DiskInfo& disk, size_t seed = 0);

}  // namespace corvane::app
