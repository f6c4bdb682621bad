/*
 * Parses /proc/self/mountinfo into a libmount table owned by the returned handle; libmount's
 * negative result is negated into a system error code for the message.
 */
#include "mount_table.h"

#include "corvane/platform/system_error.h"

namespace corvane::platform {

std::expected<MountTable, std::string> read_mount_table() {
  MountTable table(mnt_new_table());
  if (!table) return std::unexpected("Failed to read the mount table: out of memory");
  if (const int result = mnt_table_parse_mtab(table.get(), "/proc/self/mountinfo"); result != 0) {
    return std::unexpected("Failed to read the mount table: " + system_error_text(static_cast<std::uint32_t>(-result)));
  }
  return table;
}

}  // namespace corvane::platform
