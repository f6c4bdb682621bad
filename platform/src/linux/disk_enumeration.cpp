/*
 * Lists the volumes and raw card drives that can be offered. Mounted volumes come first, in mount
 * table order: each whole-volume mount whose disk is not a system disk becomes a record, named and
 * typed by probing the volume or, failing that, from udev's by-label links and the mount type.
 * Disks left without a listed volume that hold a medium and pass is_card_drive then become raw
 * drive records, in drive-number order.
 */
#include "corvane/platform/disk_enumeration.h"

#include <libmount/libmount.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "block_devices.h"
#include "corvane/platform/drive_number.h"
#include "mount_table.h"
#include "sysfs_block.h"
#include "volume_kind.h"
#include "volume_probe.h"

namespace corvane::platform {
namespace fs = std::filesystem;
namespace {

// Root of every sysfs lookup in the listing.
const fs::path kSysfsRoot = "/sys";

// Without read access (a desktop user) udev's by-label links still give the label.
std::string label_from_udev(const std::string& device) {
  // The device and each by-label link are resolved and compared; an unresolvable device, a missing
  // folder or no match gives an empty label.
  std::error_code error;
  const auto canonical_device = fs::canonical(device, error);
  if (error) return {};
  for (const auto& link : fs::directory_iterator("/dev/disk/by-label", error)) {
    std::error_code link_error;
    if (fs::canonical(link.path(), link_error) == canonical_device && !link_error) {
      // Link names carry udev's escapes and are decoded before use.
      return decode_udev_escapes(link.path().filename().string());
    }
  }
  return {};
}

// Name and kind start as unknown and are filled from the probe when it succeeds; a disk name with
// no drive number gives drive number 0.
EnumeratedDisk volume_record(const std::string& source, const std::string& target, const std::string& mount_type,
                             const std::string& disk) {
  auto description = block_devices::describe_disk(disk);
  EnumeratedDisk record{.name = std::string(kUnknownVolumeName),
                        .path = target,
                        .drive_number = drive_number_for_device_name(disk).value_or(0),
                        .unformatted = false,
                        .volume_kind = std::string(kUnknownVolumeKind),
                        .media_name = std::move(description.media_name),
                        .device_vendor = std::move(description.vendor),
                        .device_model = std::move(description.model)};
  if (auto probed = probe_volume(source)) {
    record.name = probed->label;
    record.volume_kind = normalised_volume_kind(probed->type, probed->version);
  } else {
    // An empty udev label keeps the unknown name.
    if (auto label = label_from_udev(source); !label.empty()) record.name = label;
    // fuseblk names the driver's transport, not the filesystem.
    if (mount_type != "fuseblk") record.volume_kind = normalised_volume_kind(mount_type, "");
  }
  return record;
}

// Raw drives have no path and are always marked unformatted.
EnumeratedDisk raw_drive_record(const std::string& disk, std::uint32_t drive_number) {
  auto description = block_devices::describe_disk(disk);
  return EnumeratedDisk{.name = std::string(kRawDriveName),
                        .path = {},
                        .drive_number = drive_number,
                        .unformatted = true,
                        .volume_kind = std::string(kRawDriveKind),
                        .media_name = std::move(description.media_name),
                        .device_vendor = std::move(description.vendor),
                        .device_model = std::move(description.model)};
}

}  // namespace

// A failed mount table read fails the whole listing; a sysfs read error only ends the raw drive
// scan.
std::expected<std::vector<EnumeratedDisk>, std::string> enumerate_disks() {
  auto mounts = read_mount_table();
  if (!mounts) return std::unexpected(mounts.error());
  const auto system_disks = linux_detail::system_disks(kSysfsRoot);

  std::vector<EnumeratedDisk> disks;
  std::set<std::string> listed_sources;
  std::set<std::string> disks_with_volumes;
  std::unique_ptr<libmnt_iter, decltype(&mnt_free_iter)> iter(mnt_new_iter(MNT_ITER_FORWARD), &mnt_free_iter);
  libmnt_fs* mount = nullptr;
  while (mnt_table_next_fs(mounts->get(), iter.get(), &mount) == 0) {
    const char* source = mnt_fs_get_srcpath(mount);
    const char* root = mnt_fs_get_root(mount);
    // A bind mount of a folder inside a volume is not the volume; the first mount of a volume is its path.
    if (!source || !root || std::string_view(root) != "/" || listed_sources.contains(source)) continue;
    // Sources that map to no disk, or to a system disk, are skipped.
    const auto disk = block_devices::disk_of_node(source);
    if (!disk || system_disks.contains(*disk)) continue;
    // Loop devices are listed only when is_card_drive accepts them.
    if (disk->starts_with("loop") && !block_devices::is_card_drive(*disk)) continue;
    // Recording the source keeps a second mount of the same volume from being listed; the disk set
    // keeps its drive out of the raw scan below.
    listed_sources.insert(source);
    disks_with_volumes.insert(*disk);
    const char* type = mnt_fs_get_fstype(mount);
    // A null file system type is passed as empty.
    disks.push_back(volume_record(source, mnt_fs_get_target(mount), type ? type : "", *disk));
  }

  // Any drive number may be a card here: the system disks are excluded by name, which is what skipping
  // drive 0 and C: stands for on Windows (sda is often a USB reader on a machine that boots from NVMe).
  std::map<std::uint32_t, std::string> raw_drives;
  std::error_code error;
  // Every block device with a drive number, no listed volume and not a system disk is a candidate.
  for (const auto& entry : fs::directory_iterator(kSysfsRoot / "block", error)) {
    const auto disk = entry.path().filename().string();
    const auto number = drive_number_for_device_name(disk);
    if (!number || disks_with_volumes.contains(disk) || system_disks.contains(disk)) continue;
    // Keyed by drive number so raw records come out in ascending order, e.g. mmcblk0 (32) before
    // loop0 (64).
    if (block_devices::has_medium(disk) && block_devices::is_card_drive(disk)) raw_drives[*number] = disk;
  }
  for (const auto& [number, disk] : raw_drives) disks.push_back(raw_drive_record(disk, number));
  return disks;
}

}  // namespace corvane::platform
