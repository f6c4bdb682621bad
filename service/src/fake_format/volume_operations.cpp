/*
 * Wraps the platform volume calls used around a fake format, logging each step and turning
 * failures into DiskError with the volume's or medium's path. lock_volumes_on_disk hands the
 * caller the held handles, whose lifetime keeps the locks. eject_volume looks up the medium before
 * it dismounts. update_partition_table opens the drive read-write by itself, apart from any handle
 * the caller holds.
 */
#include "fake_format/volume_operations.h"

#include <string>

#include "corvane/platform/drive_number.h"
#include "corvane/platform/raw_drive.h"
#include "corvane/platform/system_error.h"
#include "logging/log.h"

namespace corvane::service {

std::vector<platform::HeldVolume> lock_volumes_on_disk(std::uint32_t drive_number) {
  auto held = platform::lock_volumes_on_drive(drive_number);
  // A failed enumeration is not fatal: only a warning is logged, and whatever volumes were held
  // are still returned.
  if (held.enumeration_failure) {
    log_warn(kDiskIoTarget, "FindFirstVolumeW failed: " + platform::system_error_text(*held.enumeration_failure) +
                                ", falling back to drive letters");
  }
  for (const auto& volume : held.volumes) {
    const bool by_letter = volume.found_by == platform::VolumeFoundBy::drive_letter;
    // A volume found by its letter is logged as "volume E:", while other volumes get a colon
    // before their name.
    log_info(kDiskIoTarget,
             (by_letter ? "Locked and dismounted volume " : "Locked and dismounted volume: ") + volume.name);
  }
  // Moving the handles out hands their locks to the caller.
  return std::move(held.volumes);
}

std::expected<void, DiskError> dismount_volume(std::string_view volume) {
  log_info(kDiskIoTarget, "Dismounting volume " + std::string(volume));
  if (auto dismounted = platform::dismount_volume(volume); !dismounted) {
    return std::unexpected(DiskError::from(dismounted.error(), platform::volume_path(volume)));
  }
  log_info(kDiskIoTarget, "Volume " + std::string(volume) + " dismounted successfully");
  return {};
}

std::expected<void, DiskError> eject_volume(std::string_view volume) {
  log_info(kDiskIoTarget, "Ejecting volume " + std::string(volume));
  // Found first: on Linux the mount point no longer leads to the drive once it is unmounted.
  const auto medium = platform::medium_of_volume(volume);
  if (!medium) return std::unexpected(DiskError::from(medium.error(), platform::volume_path(volume)));
  // A failed dismount returns before the eject, so the medium is left in place.
  if (auto dismounted = dismount_volume(volume); !dismounted) return dismounted;
  if (auto ejected = platform::eject_medium(*medium); !ejected) {
    // The error names the medium rather than the volume, because the medium is what eject_medium
    // was given.
    return std::unexpected(DiskError::from(ejected.error(), *medium));
  }
  log_info(kDiskIoTarget, "Volume " + std::string(volume) + " ejected successfully");
  return {};
}

std::expected<std::uint32_t, DiskError> query_drive_number(std::string_view volume, std::string_view as_given) {
  const auto number = platform::query_device_number(volume);
  if (!number) return std::unexpected(DiskError::from(number.error(), platform::volume_path(volume)));
  log_info(kDiskIoTarget, "Drive " + std::string(as_given) + " -> PhysicalDrive" +
                              std::to_string(number->device_number) + " (partition " +
                              std::to_string(number->partition_number) + ")");
  // Only the device number is returned; the partition number goes to the log and nothing else.
  return number->device_number;
}

std::expected<void, DiskError> update_partition_table(std::uint32_t drive_number) {
  log_info(kDiskIoTarget, "Updating partition table for PhysicalDrive" + std::to_string(drive_number));
  const std::string path = platform::physical_drive_path(drive_number);
  // This handle closes when the function returns, whether or not the refresh succeeded.
  auto drive = platform::RawDrive::open(path, platform::DriveAccess::read_write);
  if (!drive) return std::unexpected(DiskError::from(drive.error(), path));
  if (auto refreshed = drive->refresh_partition_table(); !refreshed) {
    return std::unexpected(DiskError::from(refreshed.error(), path));
  }
  log_info(kDiskIoTarget, "Partition table updated successfully for PhysicalDrive" + std::to_string(drive_number));
  return {};
}

}  // namespace corvane::service
