/*
 * Flattens libmount tables into plain records: read_mounts copies each mountinfo entry's source,
 * target, type and device number, and read_swap_sources lists the /proc/swaps sources. Either
 * gives an empty list when its table can't be read. block_device_of turns one mount record into a
 * block device number.
 */
#include "mounts.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>

#include "mount_table.h"

namespace corvane::platform::linux_detail {
namespace {

struct IterRelease {
  void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};
using Iter = std::unique_ptr<libmnt_iter, IterRelease>;

// libmount gives null for absent fields; they become empty strings.
std::string text_or_empty(const char* text) { return text ? text : ""; }

// Visits entries front to back; if the iterator can't be allocated nothing is visited.
template <typename Visit>
void for_each_fs(libmnt_table* table, Visit visit) {
  Iter iter(mnt_new_iter(MNT_ITER_FORWARD));
  if (!iter) return;
  libmnt_fs* fs = nullptr;
  while (mnt_table_next_fs(table, iter.get(), &fs) == 0) visit(fs);
}

}  // namespace

std::vector<MountEntry> read_mounts() {
  std::vector<MountEntry> mounts;
  const auto table = read_mount_table();
  if (!table) return mounts;
  for_each_fs(table->get(), [&](libmnt_fs* fs) {
    mounts.push_back({text_or_empty(mnt_fs_get_source(fs)), text_or_empty(mnt_fs_get_target(fs)),
                      text_or_empty(mnt_fs_get_fstype(fs)), mnt_fs_get_devno(fs)});
  });
  return mounts;
}

std::vector<std::string> read_swap_sources() {
  std::vector<std::string> sources;
  const MountTable table(mnt_new_table());
  if (!table || mnt_table_parse_swaps(table.get(), nullptr) != 0) return sources;
  for_each_fs(table.get(), [&](libmnt_fs* fs) { sources.push_back(text_or_empty(mnt_fs_get_source(fs))); });
  return sources;
}

std::optional<dev_t> block_device_of(const MountEntry& mount) {
  struct stat status {};
  // A source node that is a block device wins, e.g. /dev/sdb1 gives its st_rdev; otherwise devno
  // counts only with a non-zero major, since anonymous file systems such as tmpfs have major 0.
  if (mount.source.starts_with('/') && ::stat(mount.source.c_str(), &status) == 0 && S_ISBLK(status.st_mode)) {
    return status.st_rdev;
  }
  if (major(mount.devno) != 0) return mount.devno;
  return std::nullopt;
}

}  // namespace corvane::platform::linux_detail
