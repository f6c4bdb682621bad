#pragma once
// The current mounts from /proc/self/mountinfo, parsed by libmount.
#include <libmount/libmount.h>

#include <expected>
#include <memory>
#include <string>

namespace corvane::platform {

struct MountTableRelease {
  void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
using MountTable = std::unique_ptr<libmnt_table, MountTableRelease>;

std::expected<MountTable, std::string> read_mount_table();

}  // namespace corvane::platform
