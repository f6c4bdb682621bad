#pragma once
// The volumes and raw drives the app lists as disks: one record per mounted volume outside the system disk,
// then one per removable drive that has no mounted volume (how a fake-formatted card shows up).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

inline constexpr std::string_view kUnknownVolumeName = "Unknown Name";
inline constexpr std::string_view kUnknownVolumeKind = "Unknown Filesystem";
inline constexpr std::string_view kRawDriveName = "Unformatted Disk";
inline constexpr std::string_view kRawDriveKind = "raw";

struct EnumeratedDisk {
  std::string name;
  std::string path;             // mount path without trailing separator; empty for a raw drive
  std::uint32_t drive_number = 0;  // physical drive holding the volume (0 when unknown)
  bool unformatted = false;
  std::string volume_kind;      // lower case, Windows names ("exfat", "fat32", "ntfs", ...)
  std::string media_name;       // descriptive strings: empty on Windows, from sysfs on Linux
  std::string device_vendor;
  std::string device_model;

  bool operator==(const EnumeratedDisk&) const = default;
};

// Volumes in the system's order, then raw drives by ascending number. An error only when the system's
// volume list itself cannot be walked; per-volume problems degrade the record instead.
std::expected<std::vector<EnumeratedDisk>, std::string> enumerate_disks();

}  // namespace corvane::platform
