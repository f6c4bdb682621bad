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
    std::optional<QString> name;
    std::optional<QString> path;
    std::optional<int> mediaBSDUnit;
    std::optional<bool> unformatted;
    std::optional<QString> volumeKind;
    std::optional<QString> volumeType;
    std::optional<QString> mediaUUID;
    std::optional<QString> volumeUUID;
    std::optional<QString> mediaName;
    std::optional<QString> deviceVendor;
    std::optional<QString> deviceModel;
  };
  DiskInfo copyWith(const Changes& changes) const;

  QString toString() const;
  nlohmann::ordered_json toJson() const;

  bool operator==(const DiskInfo&) const = default;
};

size_t qHash(const DiskInfo& disk, size_t seed = 0);

}  // namespace corvane::app
