#pragma once
// What the drive guards ask about a physical drive or a volume before anything touches it. Queries only.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

namespace corvane::platform {

// STORAGE_BUS_TYPE numbers; Linux derives the bus from the device's place in sysfs and reports it the same way.
enum class BusType : std::uint32_t {
  unknown = 0,
  scsi = 1,
  atapi = 2,
  ata = 3,
  ieee1394 = 4,
  usb = 7,
  sata = 11,
  sd = 12,
  mmc = 13,
  virtual_bus = 14,
  nvme = 17,
};

// The buses a card reader sits on even when it reports fixed media: USB and FireWire.
constexpr bool is_allowed_bus(BusType bus) { return bus == BusType::usb || bus == BusType::ieee1394; }

struct DeviceProperties {
  bool removable_media = false;
  BusType bus_type = BusType::unknown;
  bool is_loop_device = false;      // Linux: a loop device, never a card
  bool holds_system_files = false;  // Linux: holds /, /boot or active swap
};

enum class QueryStep { open, query };
struct QueryFailure {
  QueryStep step;
  std::uint32_t code;
};

// Windows: IOCTL_STORAGE_QUERY_PROPERTY on \\.\PhysicalDrive{N}. Linux: sysfs under sysfs_root
// (block/{dev}/removable, the bus from the resolved device path, device/type of an MMC card).
std::expected<DeviceProperties, QueryFailure> query_device_properties(std::uint64_t drive_number,
                                                                      const std::filesystem::path& sysfs_root);

// GetDriveTypeW values.
enum class DriveType : std::uint32_t {
  unknown = 0,
  no_root_dir = 1,
  removable = 2,
  fixed = 3,
  remote = 4,
  cdrom = 5,
  ramdisk = 6,
};

struct VolumeProperties {
  DriveType drive_type = DriveType::unknown;
  bool on_system_disk = false;  // Windows: the volume is C:. Linux: a mount of the disk holding /, /boot or swap.
  bool on_loop_device = false;  // Linux: the volume lies on a loop device
};

// volume is "E:" on Windows and a mount point on Linux (no mount there gives DriveType::no_root_dir).
VolumeProperties query_volume_properties(std::string_view volume, const std::filesystem::path& sysfs_root);

}  // namespace corvane::platform
