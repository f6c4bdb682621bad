/*
 * Unmounts a volume while keeping its source, filesystem type and options, so mount_volume can put
 * it back. It also ejects the drive behind a mount point. Mounting and unmounting go through
 * libmount contexts, which MountContext frees when they leave scope. unmount_volume must be called
 * while the volume is still mounted, because its details come from the mount table.
 */
#include "corvane/platform/volume_mounting.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "corvane/platform/system_error.h"
#include "corvane/platform/volume_control.h"
#include "mount_table.h"
#include "volume_probe.h"

namespace corvane::platform {
namespace {

struct ContextRelease {
  void operator()(libmnt_context* context) const { mnt_free_context(context); }
};
using MountContext = std::unique_ptr<libmnt_context, ContextRelease>;

std::string canonical_or_given(std::string_view path) {
  std::error_code error;
  auto real = std::filesystem::canonical(path, error);
  // The given text is used when the path cannot be resolved, for example a folder that no longer
  // exists.
  return error ? std::string(path) : real.string();
}

bool unmount_target(const std::string& target) {
  MountContext context(mnt_new_context());
  if (!context || mnt_context_set_target(context.get(), target.c_str()) != 0) return false;
  // On failure, the errno of libmount's last system call is printed to stderr, and the caller only
  // gets false.
  if (const int result = mnt_context_umount(context.get()); result != 0) {
    std::fprintf(stderr, "unmount(%s) failed: %s\n", target.c_str(),
                 system_error_text(static_cast<std::uint32_t>(mnt_context_get_syscall_errno(context.get()))).c_str());
    return false;
  }
  return true;
}

// A FUSE mount reports "fuseblk"; it comes back through the driver's helper (mount.exfat-fuse for exFAT) when
// the kernel itself lacks the filesystem.
std::string remount_type(const std::string& source, const std::string& mount_type) {
  // A mount that is not FUSE is remounted with the type it already had.
  if (mount_type != "fuseblk") return mount_type;
  const auto probed = probe_volume(source);
  if (!probed || probed->type.empty()) return mount_type;
  const auto& kind = probed->type;
  // A native helper is preferred, then a -fuse one. For exfat, mount.exfat is looked for before
  // mount.exfat-fuse. If neither exists, the probed type is handed to the kernel.
  for (const char* folder : {"/sbin/mount.", "/usr/sbin/mount."}) {
    if (std::filesystem::exists(folder + kind)) return kind;
  }
  for (const char* folder : {"/sbin/mount.", "/usr/sbin/mount."}) {
    if (std::filesystem::exists(folder + kind + "-fuse")) return kind + "-fuse";
  }
  return kind;
}

}  // namespace

std::expected<UnmountedVolume, std::string> unmount_volume(std::string_view path) {
  const std::string text(path);
  auto mounts = read_mount_table();
  if (!mounts) return std::unexpected("Could not find the mount of " + text);
  // Searching backward finds the last-listed mount on that target, which is the one on top when
  // mounts are stacked.
  auto* mount = mnt_table_find_target(mounts->get(), canonical_or_given(path).c_str(), MNT_ITER_BACKWARD);
  if (!mount || !mnt_fs_get_source(mount)) return std::unexpected("Could not find the mount of " + text);
  const std::string source = mnt_fs_get_source(mount);
  const std::string type = mnt_fs_get_fstype(mount) ? mnt_fs_get_fstype(mount) : "";
  // A FUSE driver sets its own filesystem options; only the generic ones are handed back to it.
  const char* options = type == "fuseblk" ? mnt_fs_get_vfs_options(mount) : mnt_fs_get_options(mount);
  // The remount details are captured before unmounting, because afterwards the table no longer
  // lists them.
  UnmountedVolume volume{source, remount_type(source, type), options ? options : ""};
  // The target is taken as the table lists it, not as the path that was passed in.
  if (!unmount_target(mnt_fs_get_target(mount))) return std::unexpected("Failed to dismount " + text);
  return volume;
}

std::expected<void, std::string> mount_volume(const UnmountedVolume& volume, std::string_view path) {
  const std::string text(path);
  MountContext context(mnt_new_context());
  if (!context || mnt_context_set_source(context.get(), volume.source.c_str()) != 0 ||
      mnt_context_set_target(context.get(), text.c_str()) != 0 ||
      mnt_context_set_fstype(context.get(), volume.type.c_str()) != 0 ||
      mnt_context_set_options(context.get(), volume.options.c_str()) != 0) {
    return std::unexpected("Failed to mount " + text);
  }
  // mnt_context_get_status is 1 only when the mount call itself succeeded, so a zero return
  // without that status still counts as failure.
  if (mnt_context_mount(context.get()) != 0 || mnt_context_get_status(context.get()) != 1) {
    std::fprintf(stderr, "mount(%s, %s, %s) failed: %s\n", volume.source.c_str(), text.c_str(), volume.type.c_str(),
                 system_error_text(static_cast<std::uint32_t>(mnt_context_get_syscall_errno(context.get()))).c_str());
    return std::unexpected("Failed to mount " + text);
  }
  return {};
}

std::expected<void, std::string> eject_volume(std::string_view path) {
  const std::string failure = "Failed to eject " + std::string(path);
  if (path.empty()) return std::unexpected(failure);
  // The drive is found while the volume is mounted; then every mount of it goes, as a Windows dismount does.
  const auto medium = medium_of_volume(canonical_or_given(path));
  if (!medium) return std::unexpected(failure);
  (void)dismount_volume(*medium);
  // The result of the dismount is not checked, so only the eject decides what this function
  // returns.
  if (!eject_medium(*medium)) return std::unexpected(failure);
  return {};
}

}  // namespace corvane::platform
