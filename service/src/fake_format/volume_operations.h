#pragma once
// Volume and drive operations around a fake format. A volume is "E:" on Windows and a mount point (or, for
// a whole drive, its device node) on Linux.
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "corvane/platform/volume_control.h"
#include "fake_format/disk_error.h"

namespace corvane::service {

inline constexpr std::string_view kDiskIoTarget = "fake_format::disk_io::windows";

// Locks and dismounts every volume on the drive that can be locked; the locks last as long as the handles.
std::vector<platform::HeldVolume> lock_volumes_on_disk(std::uint32_t drive_number);

std::expected<void, DiskError> dismount_volume(std::string_view volume);

// Dismounts the volume, then ejects its medium.
std::expected<void, DiskError> eject_volume(std::string_view volume);

// The physical drive number holding the volume; as_given names the volume in the log as the request did.
std::expected<std::uint32_t, DiskError> query_drive_number(std::string_view volume, std::string_view as_given);

std::expected<void, DiskError> update_partition_table(std::uint32_t drive_number);

}  // namespace corvane::service
