/*
 * Maps device numbers to whole-drive names through sysfs, and follows the slaves links of stacked
 * devices down to the drives beneath them. system_disks collects the drives behind the / and /boot
 * mounts and behind each swap source. Every path is built under the given sysfs root.
 */
#include "sysfs_block.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <charconv>
#include <fstream>
#include <system_error>

#include "mounts.h"

namespace corvane::platform::linux_detail {
namespace fs = std::filesystem;

namespace {

std::optional<DiskLocation> locate_device_directory(const fs::path& device_directory) {
  std::error_code error;
  // Resolving the link leads to the device's real folder. A partition's folder sits inside its
  // drive's folder, so the parent folder names the drive.
  const fs::path resolved = fs::canonical(device_directory, error);
  if (error) return std::nullopt;
  // Only partitions have a partition attribute. For sdb1 it holds 1, which gives {sdb, 1}. A
  // number that cannot be parsed leaves 0.
  if (const auto partition = read_attribute(resolved / "partition")) {
    std::uint32_t number = 0;
    std::from_chars(partition->data(), partition->data() + partition->size(), number);
    return DiskLocation{resolved.parent_path().filename().string(), number};
  }
  return DiskLocation{resolved.filename().string(), 0};
}

void collect_disks_under(const fs::path& sysfs_root, const std::string& disk, std::set<std::string>& disks) {
  // The set doubles as a visited list, so repeated drives and cycles stop here.
  if (!disks.insert(disk).second) return;
  std::error_code error;
  // A missing slaves folder sets error and gives an empty loop.
  for (const auto& slave : fs::directory_iterator(sysfs_root / "block" / disk / "slaves", error)) {
    if (const auto location = locate_device_directory(slave.path())) {
      collect_disks_under(sysfs_root, location->disk, disks);
    }
  }
}

}  // namespace

std::optional<std::string> read_attribute(const fs::path& file) {
  std::ifstream stream(file);
  std::string line;
  if (!stream || !std::getline(stream, line)) return std::nullopt;
  return line;
}

std::optional<DiskLocation> locate_block_device(const fs::path& sysfs_root, dev_t device) {
  return locate_device_directory(sysfs_root / "dev" / "block" /
                                 (std::to_string(major(device)) + ":" + std::to_string(minor(device))));
}

std::set<std::string> physical_disks_under(const fs::path& sysfs_root, const std::string& disk) {
  std::set<std::string> disks;
  collect_disks_under(sysfs_root, disk, disks);
  return disks;
}

std::set<std::string> system_disks(const fs::path& sysfs_root) {
  std::set<std::string> disks;
  const auto add_device = [&](dev_t device) {
    if (const auto location = locate_block_device(sysfs_root, device)) {
      disks.merge(physical_disks_under(sysfs_root, location->disk));
    }
  };
  for (const auto& mount : read_mounts()) {
    if (mount.target != "/" && mount.target != "/boot") continue;
    if (const auto device = block_device_of(mount)) add_device(*device);
  }
  for (const auto& source : read_swap_sources()) {
    struct stat status {};
    if (::stat(source.c_str(), &status) != 0) continue;
    // A swap file is not a block device, so the drive holding its filesystem (st_dev) is used. A
    // swap partition uses its own device number.
    add_device(S_ISBLK(status.st_mode) ? status.st_rdev : status.st_dev);
  }
  return disks;
}

}  // namespace corvane::platform::linux_detail
