#pragma once
// Facts about Linux block devices from sysfs, shared by the enumeration and the mount facilities.
#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

struct libmnt_table;

namespace corvane::platform::block_devices {

// Whole-disk name ("sdb") of a block device given by its path ("/dev/sdb1") or device number.
std::optional<std::string> whole_disk_of_path(std::string_view device_path);
std::optional<std::string> whole_disk_of_device(dev_t device);

// Disks that hold "/", "/boot" or an active swap area, followed through device-mapper and md layers.
std::set<std::string> system_disks(libmnt_table* mounts);

// A card's disk: removable media, on USB or FireWire, or an SD card in an MMC host. Loop devices only when
// CORVANE_ALLOW_LOOP_DEVICES=1.
bool is_removable_media_disk(const std::string& disk);

bool has_medium(const std::string& disk);

struct DiskDescription {
  std::string media_name;
  std::string vendor;
  std::string model;
};
DiskDescription describe_disk(const std::string& disk);

}  // namespace corvane::platform::block_devices
