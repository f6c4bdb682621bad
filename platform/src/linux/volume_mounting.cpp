#include "corvane/platform/volume_mounting.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "block_devices.h"
#include "corvane/platform/linux/unique_fd.h"
#include "corvane/platform/system_error.h"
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
  return error ? std::string(path) : real.string();
}

bool unmount_target(const std::string& target) {
  MountContext context(mnt_new_context());
  if (!context || mnt_context_set_target(context.get(), target.c_str()) != 0) return false;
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
  if (mount_type != "fuseblk") return mount_type;
  const auto probed = probe_volume(source);
  if (!probed || probed->type.empty()) return mount_type;
  const auto& kind = probed->type;
  for (const char* folder : {"/sbin/mount.", "/usr/sbin/mount."}) {
    if (std::filesystem::exists(folder + kind)) return kind;
  }
  for (const char* folder : {"/sbin/mount.", "/usr/sbin/mount."}) {
    if (std::filesystem::exists(folder + kind + "-fuse")) return kind + "-fuse";
  }
  return kind;
}

// SCSI START STOP UNIT with LoEj set and Start clear: the reader releases the medium.
bool eject_scsi_medium(int fd) {
  std::array<unsigned char, 6> command{0x1B, 0, 0, 0, 0x02, 0};
  std::array<unsigned char, 32> sense{};
  sg_io_hdr_t request{};
  request.interface_id = 'S';
  request.dxfer_direction = SG_DXFER_NONE;
  request.cmd_len = command.size();
  request.cmdp = command.data();
  request.mx_sb_len = sense.size();
  request.sbp = sense.data();
  request.timeout = 10000;
  return ::ioctl(fd, SG_IO, &request) == 0 && request.status == 0 && request.host_status == 0 &&
         request.driver_status == 0;
}

bool eject_disk(const std::string& disk) {
  UniqueFd fd(::open(("/dev/" + disk).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  if (disk.starts_with("loop")) return ::ioctl(fd.get(), LOOP_CLR_FD, 0) == 0;
  return eject_scsi_medium(fd.get());
}

}  // namespace

std::expected<UnmountedVolume, std::string> unmount_volume(std::string_view path) {
  const std::string text(path);
  auto mounts = read_mount_table();
  if (!mounts) return std::unexpected("Could not find the mount of " + text);
  auto* mount = mnt_table_find_target(mounts->get(), canonical_or_given(path).c_str(), MNT_ITER_BACKWARD);
  if (!mount || !mnt_fs_get_source(mount)) return std::unexpected("Could not find the mount of " + text);
  const std::string source = mnt_fs_get_source(mount);
  const std::string type = mnt_fs_get_fstype(mount) ? mnt_fs_get_fstype(mount) : "";
  // A FUSE driver sets its own filesystem options; only the generic ones are handed back to it.
  const char* options = type == "fuseblk" ? mnt_fs_get_vfs_options(mount) : mnt_fs_get_options(mount);
  UnmountedVolume volume{source, remount_type(source, type), options ? options : ""};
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
  if (mnt_context_mount(context.get()) != 0 || mnt_context_get_status(context.get()) != 1) {
    std::fprintf(stderr, "mount(%s, %s, %s) failed: %s\n", volume.source.c_str(), text.c_str(), volume.type.c_str(),
                 system_error_text(static_cast<std::uint32_t>(mnt_context_get_syscall_errno(context.get()))).c_str());
    return std::unexpected("Failed to mount " + text);
  }
  return {};
}

std::expected<void, std::string> eject_volume(std::string_view path) {
  const std::string failure = "Failed to eject " + std::string(path);
  auto mounts = read_mount_table();
  if (!mounts || path.empty()) return std::unexpected(failure);
  auto* mount = mnt_table_find_target(mounts->get(), canonical_or_given(path).c_str(), MNT_ITER_BACKWARD);
  const char* source = mount ? mnt_fs_get_srcpath(mount) : nullptr;
  const auto disk = source ? block_devices::whole_disk_of_path(source) : std::nullopt;
  if (!disk) return std::unexpected(failure);

  // Every mount of the medium goes first, as a volume dismount does on Windows.
  std::vector<std::string> targets;
  std::unique_ptr<libmnt_iter, decltype(&mnt_free_iter)> iter(mnt_new_iter(MNT_ITER_BACKWARD), &mnt_free_iter);
  libmnt_fs* fs = nullptr;
  while (mnt_table_next_fs(mounts->get(), iter.get(), &fs) == 0) {
    const char* other = mnt_fs_get_srcpath(fs);
    if (other && block_devices::whole_disk_of_path(other) == disk) targets.emplace_back(mnt_fs_get_target(fs));
  }
  for (const auto& target : targets) unmount_target(target);
  if (!eject_disk(*disk)) return std::unexpected(failure);
  return {};
}

}  // namespace corvane::platform
