#pragma once
// Where a block device sits in sysfs: which whole drive it belongs to, what lies beneath it, and which
// drives hold the running system.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace corvane::platform::linux_detail {

struct DiskLocation {
  std::string disk;                // whole-drive name: "sdb", "mmcblk0", "loop3"
  std::uint32_t partition_number;  // 0 for the whole drive
};

// {sysfs_root}/dev/block/{major}:{minor}, resolved to its drive.
std::optional<DiskLocation> locate_block_device(const std::filesystem::path& sysfs_root, dev_t device);

// The drive itself and, through the slaves of device-mapper and RAID devices, every drive beneath it.
std::set<std::string> physical_disks_under(const std::filesystem::path& sysfs_root, const std::string& disk);

// The drives that hold /, /boot or an active swap area.
std::set<std::string> system_disks(const std::filesystem::path& sysfs_root);

// The first line of a sysfs attribute, or nothing when it cannot be read.
std::optional<std::string> read_attribute(const std::filesystem::path& file);

}  // namespace corvane::platform::linux_detail
