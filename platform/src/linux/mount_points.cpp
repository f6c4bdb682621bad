/*
 * Answers mount questions about a path through libmount. Each entry point first resolves the path
 * with realpath, so symlinks and relative parts are gone, then searches the current mount table
 * from its last entry backwards, which finds the mount on top when several share a target. Network
 * sources are rewritten to the //server/share form.
 */
#include "corvane/platform/mount_points.h"

#include <cstdlib>
#include <memory>

#include "corvane/platform/system_error.h"
#include "mount_table.h"

namespace corvane::platform {
namespace {

// realpath allocates the result, which the unique_ptr frees; failure reports the path and the
// system error text.
std::expected<std::string, std::string> resolved(std::string_view path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(std::string(path).c_str(), nullptr), &std::free);
  if (!real) return std::unexpected("Failed to resolve \"" + std::string(path) + "\": " + system_error_text(last_system_error()));
  return std::string(real.get());
}

// NFS names its export "server:/export"; the app's form for any network mount is "//server/share".
std::string network_form(const std::string& source) {
  if (source.starts_with("//")) return source;
  // E.g. "fs1:/export/home" gives "//fs1/export/home"; a colon at the start leaves the source as
  // it is.
  if (const auto colon = source.find(":/"); colon != std::string::npos && colon > 0) {
    return "//" + source.substr(0, colon) + source.substr(colon + 1);
  }
  return source;
}

}  // namespace

std::expected<std::string, std::string> find_mount_point(std::string_view path) {
  auto real = resolved(path);
  if (!real) return real;
  auto mounts = read_mount_table();
  if (!mounts) return std::unexpected(mounts.error());
  // Walks up from the path to the nearest folder that is a mount target; "/" always is one.
  if (auto* mount = mnt_table_find_mountpoint(mounts->get(), real->c_str(), MNT_ITER_BACKWARD)) {
    return std::string(mnt_fs_get_target(mount));
  }
  return std::unexpected("No mount point found for \"" + std::string(path) + "\"");
}

// True only when the resolved folder is itself the target of its nearest mount.
std::expected<bool, std::string> is_mount_point(std::string_view folder) {
  auto real = resolved(folder);
  if (!real) return std::unexpected(real.error());
  auto mount_point = find_mount_point(*real);
  if (!mount_point) return std::unexpected(mount_point.error());
  return *mount_point == *real;
}

// Unlike find_mount_point this needs an exact target match, so a folder inside a mount is an
// error.
std::expected<std::string, std::string> device_of_mount_point(std::string_view path) {
  auto real = resolved(path);
  if (!real) return real;
  auto mounts = read_mount_table();
  if (!mounts) return std::unexpected(mounts.error());
  auto* mount = mnt_table_find_target(mounts->get(), real->c_str(), MNT_ITER_BACKWARD);
  if (!mount) return std::unexpected("\"" + std::string(path) + "\" is not a mount point");
  const char* source = mnt_fs_get_source(mount);
  if (!source) return std::unexpected("\"" + std::string(path) + "\" has no mount source");
  return mnt_fs_is_netfs(mount) ? network_form(source) : std::string(source);
}

}  // namespace corvane::platform
