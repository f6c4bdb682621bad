#pragma once
// Taking volumes away from the file system, ejecting media and mapping a volume to its physical drive.
// A volume is "E:" on Windows; on Linux it is a mount point, or the device node of a whole drive to mean
// every mount of that drive.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/native_handle.h"

namespace corvane::platform {

enum class VolumeStep { open, lock, dismount, eject, device_number };
struct VolumeFailure {
  VolumeStep step;
  std::uint32_t code;
};

// The path a volume is opened by: "\\.\E:" on Windows, the volume itself on Linux.
std::string volume_path(std::string_view volume);

struct DeviceNumber {
  std::uint32_t device_number;     // the N of \\.\PhysicalDriveN, or of the Linux drive-number scheme
  std::uint32_t partition_number;  // 0 for a whole-drive file system
};
std::expected<DeviceNumber, VolumeFailure> query_device_number(std::string_view volume);

// Windows: FSCTL_LOCK_VOLUME then FSCTL_DISMOUNT_VOLUME on a handle closed right after. Linux: unmount
// (a busy file system fails at the lock step, as a locked volume does on Windows).
std::expected<void, VolumeFailure> dismount_volume(std::string_view volume);

// The device an eject goes to, found while the volume is still mounted: the volume itself on Windows, the
// drive under the mount on Linux (a mount point is gone once unmounted).
std::expected<std::string, VolumeFailure> medium_of_volume(std::string_view volume);

// Windows: IOCTL_STORAGE_EJECT_MEDIA. Linux: SCSI START STOP UNIT (eject) through SG_IO; a loop device is
// detached instead.
std::expected<void, VolumeFailure> eject_medium(std::string_view medium);

// Volumes held locked (and dismounted) for as long as their handles stay open.
enum class VolumeFoundBy { enumeration, drive_letter };
struct HeldVolume {
  std::string name;  // \\.\Volume{GUID} or "E:" on Windows, the partition's device node on Linux
  VolumeFoundBy found_by;
  NativeHandle handle;
};
struct HeldVolumes {
  std::vector<HeldVolume> volumes;
  std::optional<std::uint32_t> enumeration_failure;  // FindFirstVolumeW failed; letters were tried alone
};

// Locks and dismounts every volume on the drive that can be locked; the others are skipped. Windows: every
// volume whose device number is the drive, through its GUID path and then the letters A-Z except C. Linux:
// unmounts every mount of the drive and its partitions, then holds each partition (or the whole drive when
// it had a file system of its own) open with O_EXCL.
HeldVolumes lock_volumes_on_drive(std::uint32_t drive_number);

}  // namespace corvane::platform
