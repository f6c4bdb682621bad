/*
 * Derives drive and volume properties from sysfs and the mount table. query_device_properties maps
 * a drive number to a block device name, follows its sysfs entry to the real device path, and
 * reads the bus from that path's folder names, the removable flag from sysfs, and the system-disk
 * flag. query_volume_properties picks the mount entry for a volume and classifies network and
 * memory file systems by type alone. Otherwise it follows the mount's block device to its disk in
 * sysfs to tell optical, removable and fixed drives apart.
 */
#include "corvane/platform/device_properties.h"

#include <cerrno>
#include <string>

#include "corvane/platform/drive_number.h"
#include "mounts.h"
#include "sysfs_block.h"

namespace corvane::platform {
namespace fs = std::filesystem;
using namespace linux_detail;

namespace {

// True only when name is the prefix followed by at least one digit and nothing else, e.g. "usb2"
// for "usb" but not "usb" or "usbmon".
bool is_numbered(std::string_view name, std::string_view prefix) {
  return name.size() > prefix.size() && name.starts_with(prefix) &&
         name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
}

// The bus of a drive from its device path, e.g. devices/pci0000:00/0000:00:14.0/usb2/2-1/.../block/sdb.
BusType bus_from_device_path(const fs::path& device_path, const fs::path& disk_directory) {
  // The first pass lets USB and FireWire win over anything else on the path, so a USB card reader
  // reports usb rather than sd or sata; an MMC host is only noted until the pass ends.
  bool mmc_host = false;
  for (const auto& component : device_path) {
    const std::string name = component.string();
    if (is_numbered(name, "usb")) return BusType::usb;
    if (name == "firewire" || is_numbered(name, "fw")) return BusType::ieee1394;
    if (name == "mmc_host") mmc_host = true;
  }
  // Under an MMC host the card's own type attribute decides: "SD" gives sd, any other value gives
  // mmc.
  if (mmc_host) return read_attribute(disk_directory / "device" / "type") == "SD" ? BusType::sd : BusType::mmc;
  // NVMe, ATA and virtual folders decide only after those checks; a path with none of them is
  // unknown.
  for (const auto& component : device_path) {
    const std::string name = component.string();
    if (name.starts_with("nvme")) return BusType::nvme;
    if (is_numbered(name, "ata")) return BusType::sata;
    if (name == "virtual") return BusType::virtual_bus;
  }
  return BusType::unknown;
}

// True when any name is in both sets; an empty set never shares.
bool shares_a_disk(const std::set<std::string>& disks, const std::set<std::string>& others) {
  for (const auto& disk : disks) {
    if (others.contains(disk)) return true;
  }
  return false;
}

// Mount types taken as remote; a source starting with "//" counts as remote whatever its type.
constexpr std::string_view kNetworkFileSystems[] = {"nfs",  "nfs4",      "cifs", "smb3",       "smbfs", "9p",
                                                    "ceph", "glusterfs", "afs",  "fuse.sshfs", "sshfs", "davfs"};
constexpr std::string_view kMemoryFileSystems[] = {"tmpfs", "ramfs"};

template <std::size_t N>
bool is_one_of(std::string_view value, const std::string_view (&set)[N]) {
  for (const auto item : set) {
    if (item == value) return true;
  }
  return false;
}

}  // namespace

std::expected<DeviceProperties, QueryFailure> query_device_properties(std::uint64_t drive_number,
                                                                      const fs::path& sysfs_root) {
  // A drive number outside the named ranges fails at the open step with ENOENT.
  const auto name = device_name_for_drive_number(drive_number);
  if (!name) return std::unexpected(QueryFailure{QueryStep::open, ENOENT});
  const fs::path disk_directory = sysfs_root / "block" / *name;
  std::error_code error;
  // canonical follows the /sys/block symlink to the real device folder, whose path names the chain
  // of buses.
  const fs::path device_path = fs::canonical(disk_directory, error);
  if (error) return std::unexpected(QueryFailure{QueryStep::open, static_cast<std::uint32_t>(error.value())});

  // A missing removable attribute fails the query step with EIO.
  const auto removable = read_attribute(disk_directory / "removable");
  if (!removable) return std::unexpected(QueryFailure{QueryStep::query, EIO});

  DeviceProperties properties;
  // Made relative to sysfs_root so that only folders below it are scanned for bus names.
  properties.bus_type = bus_from_device_path(device_path.lexically_relative(sysfs_root), disk_directory);
  // An SD card in an MMC host is a card even though the host reports fixed media; eMMC is not.
  properties.removable_media = *removable == "1" || properties.bus_type == BusType::sd;
  properties.is_loop_device = name->starts_with("loop");
  properties.holds_system_files = system_disks(sysfs_root).contains(*name);
  return properties;
}

VolumeProperties query_volume_properties(std::string_view volume, const fs::path& sysfs_root) {
  VolumeProperties properties;
  std::optional<MountEntry> mount;
  // The last matching entry wins, since a later mount at the same target lies on top of an earlier
  // one.
  for (auto& entry : read_mounts()) {
    if (entry.target == volume) mount = std::move(entry);
  }
  if (!mount) {
    properties.drive_type = DriveType::no_root_dir;
    return properties;
  }
  // / and /boot count as system volumes even when their disk can't be located below.
  properties.on_system_disk = volume == "/" || volume == "/boot";
  if (is_one_of(mount->fstype, kNetworkFileSystems) || mount->source.starts_with("//")) {
    properties.drive_type = DriveType::remote;
    return properties;
  }
  if (is_one_of(mount->fstype, kMemoryFileSystems)) {
    properties.drive_type = DriveType::ramdisk;
    return properties;
  }
  const auto device = block_device_of(*mount);
  const auto location = device ? locate_block_device(sysfs_root, *device) : std::nullopt;
  // With no block device or sysfs location, drive_type keeps the VolumeProperties default.
  if (!location) return properties;

  // A volume on stacked devices may span several physical disks; it is on the system disk if any
  // of them is.
  const auto disks = physical_disks_under(sysfs_root, location->disk);
  properties.on_system_disk = properties.on_system_disk || shares_a_disk(disks, system_disks(sysfs_root));
  properties.on_loop_device = location->disk.starts_with("loop");
  // sr devices are optical; other disks go by their removable attribute, where only "1" gives
  // removable.
  if (location->disk.starts_with("sr")) {
    properties.drive_type = DriveType::cdrom;
  } else {
    const auto removable = read_attribute(sysfs_root / "block" / location->disk / "removable");
    properties.drive_type = removable == "1" ? DriveType::removable : DriveType::fixed;
  }
  return properties;
}

}  // namespace corvane::platform
