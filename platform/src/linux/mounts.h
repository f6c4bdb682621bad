#pragma once
// The mount table and the active swap areas, read through libmount.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::platform::linux_detail {

struct MountEntry {
  std::string source;  // "/dev/sdb1", "//server/share", "tmpfs"
  std::string target;  // the mount point
  std::string fstype;
  dev_t devno = 0;  // st_dev of the mounted file system
};

// /proc/self/mountinfo in order; a later entry for the same target lies on top of an earlier one.
std::vector<MountEntry> read_mounts();

// The sources of /proc/swaps (device nodes or swap files).
std::vector<std::string> read_swap_sources();

// The block device a mount lives on: its source node when that is a block device (FUSE block mounts name
// one), otherwise its st_dev when that belongs to a real device.
std::optional<dev_t> block_device_of(const MountEntry& mount);

}  // namespace corvane::platform::linux_detail
