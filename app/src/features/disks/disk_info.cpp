/*
 * Converts platform enumeration records into DiskInfo and gives the value's derived forms: a
 * display name, a copy with some fields replaced, a text form, ordered JSON and a hash.
 */
#include "features/disks/disk_info.h"

#include "core/text_form.h"
#include "corvane/platform/disk_enumeration.h"

namespace corvane::app {

DiskInfo DiskInfo::fromEnumerated(const platform::EnumeratedDisk& disk) {
  // The enumeration supplies no volume type or UUIDs, so those stay empty; the drive number is
  // narrowed to int for mediaBSDUnit.
  return DiskInfo{.name = QString::fromStdString(disk.name),
                  .path = QString::fromStdString(disk.path),
                  .mediaBSDUnit = static_cast<int>(disk.drive_number),
                  .unformatted = disk.unformatted,
                  .volumeKind = QString::fromStdString(disk.volume_kind),
                  .volumeType = {},
                  .mediaUUID = {},
                  .volumeUUID = {},
                  .mediaName = QString::fromStdString(disk.media_name),
                  .deviceVendor = QString::fromStdString(disk.device_vendor),
                  .deviceModel = QString::fromStdString(disk.device_model)};
}

QString DiskInfo::niceName() const {
  if (!name.trimmed().isEmpty()) return name;
  // Backslashes become slashes first so Windows and POSIX paths split alike, and empty pieces are
  // skipped so a trailing separator does not yield an empty name: "D:\Cards\A\" gives "A".
  const auto components = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // An empty path has no components, so an unnamed raw drive gets its empty path back.
  return components.isEmpty() ? path : components.last();
}

DiskInfo DiskInfo::copyWith(const Changes& changes) const {
  // Each field left unset in changes keeps this value; to blank a field, pass an empty value
  // rather than leaving it unset.
  return DiskInfo{.name = changes.name.value_or(name),
                  .path = changes.path.value_or(path),
                  .mediaBSDUnit = changes.mediaBSDUnit.value_or(mediaBSDUnit),
                  .unformatted = changes.unformatted.value_or(unformatted),
                  .volumeKind = changes.volumeKind.value_or(volumeKind),
                  .volumeType = changes.volumeType.value_or(volumeType),
                  .mediaUUID = changes.mediaUUID.value_or(mediaUUID),
                  .volumeUUID = changes.volumeUUID.value_or(volumeUUID),
                  .mediaName = changes.mediaName.value_or(mediaName),
                  .deviceVendor = changes.deviceVendor.value_or(deviceVendor),
                  .deviceModel = changes.deviceModel.value_or(deviceModel)};
}

QString DiskInfo::toString() const {
  return TextForm(QStringLiteral("DiskInfo"))
      .field("name", name)
      .field("path", path)
      .field("mediaBSDUnit", mediaBSDUnit)
      .field("unformatted", unformatted)
      .field("volumeKind", volumeKind)
      .field("volumeType", volumeType)
      .field("mediaUUID", mediaUUID)
      .field("volumeUUID", volumeUUID)
      .field("mediaName", mediaName)
      .field("deviceVendor", deviceVendor)
      .field("deviceModel", deviceModel)
      .text();
}

// ordered_json keeps the keys in this order, which is the order the disks command prints them in.
nlohmann::ordered_json DiskInfo::toJson() const {
  return {{"name", name.toStdString()},
          {"path", path.toStdString()},
          {"mediaBSDUnit", mediaBSDUnit},
          {"unformatted", unformatted},
          {"volumeKind", volumeKind.toStdString()},
          {"volumeType", volumeType.toStdString()},
          {"mediaUUID", mediaUUID.toStdString()},
          {"volumeUUID", volumeUUID.toStdString()},
          {"mediaName", mediaName.toStdString()},
          {"deviceVendor", deviceVendor.toStdString()},
          {"deviceModel", deviceModel.toStdString()}};
}

// Hashes every field that the defaulted operator== compares, so equal disks hash equally.
size_t qHash(const DiskInfo& disk, size_t seed) {
  return qHashMulti(seed, disk.name, disk.path, disk.mediaBSDUnit, disk.unformatted, disk.volumeKind,
                    disk.volumeType, disk.mediaUUID, disk.volumeUUID, disk.mediaName, disk.deviceVendor,
                    disk.deviceModel);
}

}  // namespace corvane::app
