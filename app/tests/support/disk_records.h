#pragma once
// Disk records as the disk source lists them on Linux.
#include "corvane/platform/disk_enumeration.h"
#include "features/disks/disk_info.h"

namespace corvane::app::testing {

// An exFAT volume mounted at `path`, without descriptive strings.
inline DiskInfo exfatVolume(const QString& name, const QString& path, int driveNumber) {
  return DiskInfo{.name = name,
                  .path = path,
                  .mediaBSDUnit = driveNumber,
                  .unformatted = false,
                  .volumeKind = QStringLiteral("exfat"),
                  .volumeType = {},
                  .mediaUUID = {},
                  .volumeUUID = {},
                  .mediaName = {},
                  .deviceVendor = {},
                  .deviceModel = {}};
}

// A drive without a mounted volume, as a fake-formatted card shows up.
inline DiskInfo rawDrive(int driveNumber) {
  return exfatVolume(QString::fromUtf8(platform::kRawDriveName.data(), platform::kRawDriveName.size()), QString(),
                     driveNumber)
      .copyWith({.unformatted = true,
                 .volumeKind = QString::fromUtf8(platform::kRawDriveKind.data(), platform::kRawDriveKind.size())});
}

}  // namespace corvane::app::testing
