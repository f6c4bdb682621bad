/*
 * Handles volumes on Linux. A volume is named by a mount point or a block device node and is
 * mapped through sysfs to its whole drive, that drive's partitions and the mounts on them. The
 * code unmounts those mounts, ejects media by SCSI commands or by detaching a loop device, and
 * claims partitions with exclusive opens. Failures report a VolumeStep and an errno value.
 */
#include "corvane/platform/volume_control.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <ranges>

#include "corvane/platform/drive_number.h"
#include "mounts.h"
#include "sysfs_block.h"

namespace corvane::platform {
namespace fs = std::filesystem;
using namespace linux_detail;

namespace {

const fs::path kSysfsRoot = "/sys";

// The default code reads errno at the call, so this must directly follow the failing call.
std::unexpected<VolumeFailure> failed(VolumeStep step, int code = errno) {
  return std::unexpected(VolumeFailure{step, static_cast<std::uint32_t>(code)});
}

std::optional<dev_t> block_device_node(std::string_view path) {
  struct stat status {};
  // A regular file, a folder or anything else that is not a block device gives nothing, so callers
  // fall back to the mount table.
  if (::stat(std::string(path).c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return std::nullopt;
  return status.st_rdev;
}

// A volume is a mount point, or the device node of a drive.
std::optional<dev_t> device_of_volume(std::string_view volume) {
  if (auto node = block_device_node(volume)) return node;
  std::optional<dev_t> device;
  for (const auto& mount : read_mounts()) {
    // The last matching entry in read_mounts order is kept, even when that entry has no block
    // device.
    if (mount.target == volume) device = block_device_of(mount);
  }
  return device;
}

std::optional<dev_t> parse_device_number(const std::string& text) {
  unsigned major_number = 0;
  unsigned minor_number = 0;
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto first = std::from_chars(text.data(), text.data() + colon, major_number);
  const auto second = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor_number);
  // "8:17" gives makedev(8, 17). Text without a colon, or without digits on either side of it,
  // gives nothing.
  if (first.ec != std::errc{} || second.ec != std::errc{}) return std::nullopt;
  return makedev(major_number, minor_number);
}

struct Partition {
  std::uint32_t number;
  std::string name;
  dev_t device;
};

std::vector<Partition> partitions_of(const std::string& disk) {
  std::vector<Partition> partitions;
  std::error_code error;
  // Only child folders that have both a partition and a dev attribute count as partitions.
  for (const auto& entry : fs::directory_iterator(kSysfsRoot / "block" / disk, error)) {
    const auto number = read_attribute(entry.path() / "partition");
    const auto device = read_attribute(entry.path() / "dev");
    if (!number || !device) continue;
    const auto parsed = parse_device_number(*device);
    if (!parsed) continue;
    std::uint32_t index = 0;
    // A number that cannot be parsed leaves index 0.
    std::from_chars(number->data(), number->data() + number->size(), index);
    partitions.push_back({index, entry.path().filename().string(), *parsed});
  }
  // Sorting by partition number puts sdb2 before sdb10, whatever order the directory lists them
  // in.
  std::ranges::sort(partitions, {}, &Partition::number);
  return partitions;
}

// Unmounts every mount that lives on one of the devices, topmost first, and reports the first failure.
std::expected<void, VolumeFailure> unmount_devices(const std::vector<dev_t>& devices) {
  std::expected<void, VolumeFailure> result;
  const auto mounts = read_mounts();
  for (const auto& mount : std::views::reverse(mounts)) {
    const auto device = block_device_of(mount);
    if (!device || std::ranges::find(devices, *device) == devices.end()) continue;
    // Every mount is tried even after a failure. result keeps only the first error, reported as
    // the lock step.
    if (::umount2(mount.target.c_str(), 0) != 0 && result) result = failed(VolumeStep::lock);
  }
  return result;
}

std::optional<dev_t> device_of_disk(const std::string& disk) {
  const auto device = read_attribute(kSysfsRoot / "block" / disk / "dev");
  return device ? parse_device_number(*device) : std::nullopt;
}

// The drive and its partitions.
std::vector<dev_t> devices_of_disk(const std::string& disk, const std::vector<Partition>& partitions) {
  std::vector<dev_t> devices;
  if (const auto device = device_of_disk(disk)) devices.push_back(*device);
  for (const auto& partition : partitions) devices.push_back(partition.device);
  return devices;
}

// A missing device gives false. Mounts with no block device never match.
bool has_mount_on(std::optional<dev_t> device) {
  return device &&
         std::ranges::any_of(read_mounts(), [&](const MountEntry& mount) { return block_device_of(mount) == device; });
}

// Sends a six-byte SCSI command without data; returns 0 or an errno value.
int send_scsi_command(int fd, std::array<unsigned char, 6> command) {
  // Sense data is collected but not examined; only the status bits decide the result.
  std::array<unsigned char, 32> sense{};
  sg_io_hdr_t request{};
  request.interface_id = 'S';
  request.dxfer_direction = SG_DXFER_NONE;
  request.cmd_len = static_cast<unsigned char>(command.size());
  request.cmdp = command.data();
  request.mx_sb_len = static_cast<unsigned char>(sense.size());
  request.sbp = sense.data();
  // The SG_IO timeout is in milliseconds, so 10000 allows ten seconds.
  request.timeout = 10000;
  if (::ioctl(fd, SG_IO, &request) != 0) return errno;
  // A successful ioctl only means the command was delivered. A bad command status shows in info
  // and is turned into EIO.
  return (request.info & SG_INFO_OK_MASK) == SG_INFO_OK ? 0 : EIO;
}

constexpr std::array<unsigned char, 6> kAllowMediumRemoval{0x1E, 0, 0, 0, 0, 0};
constexpr std::array<unsigned char, 6> kStopAndEject{0x1B, 0, 0, 0, 0x02, 0};

}  // namespace

// Linux volumes are already paths, so the name passes through unchanged.
std::string volume_path(std::string_view volume) { return std::string(volume); }

std::expected<DeviceNumber, VolumeFailure> query_device_number(std::string_view volume) {
  const auto device = device_of_volume(volume);
  if (!device) return failed(VolumeStep::open, ENODEV);
  const auto location = locate_block_device(kSysfsRoot, *device);
  // Every lookup failure is ENODEV, and only the step differs. It is open when the volume has no
  // block device, and device_number when sysfs or the drive-number map has no entry.
  if (!location) return failed(VolumeStep::device_number, ENODEV);
  const auto number = drive_number_for_device_name(location->disk);
  if (!number) return failed(VolumeStep::device_number, ENODEV);
  return DeviceNumber{*number, location->partition_number};
}

std::expected<void, VolumeFailure> dismount_volume(std::string_view volume) {
  // A device node stands for its whole drive. Every mount on the drive or on any of its partitions
  // goes, whichever partition the node names. A mount point is unmounted on its own.
  if (const auto node = block_device_node(volume)) {
    const auto location = locate_block_device(kSysfsRoot, *node);
    if (!location) return failed(VolumeStep::open, ENODEV);
    return unmount_devices(devices_of_disk(location->disk, partitions_of(location->disk)));
  }
  if (::umount2(std::string(volume).c_str(), 0) != 0) return failed(VolumeStep::lock);
  return {};
}

std::expected<std::string, VolumeFailure> medium_of_volume(std::string_view volume) {
  const auto device = device_of_volume(volume);
  const auto location = device ? locate_block_device(kSysfsRoot, *device) : std::nullopt;
  if (!location) return failed(VolumeStep::open, ENODEV);
  // The result is always the whole drive's node, for example /dev/sdb for a volume on sdb1.
  return "/dev/" + location->disk;
}

std::expected<void, VolumeFailure> eject_medium(std::string_view medium) {
  // O_NONBLOCK lets a removable drive open even when no medium is loaded.
  UniqueFd fd(::open(std::string(medium).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return failed(VolumeStep::open);
  if (fs::path(medium).filename().string().starts_with("loop")) {
    // A loop device has no medium, so LOOP_CLR_FD detaches its backing file instead.
    if (::ioctl(fd.get(), LOOP_CLR_FD) != 0) return failed(VolumeStep::eject);
    return {};
  }
  // Medium removal is allowed first, because a drive that has removal prevented would refuse the
  // eject.
  if (const int error = send_scsi_command(fd.get(), kAllowMediumRemoval)) return failed(VolumeStep::eject, error);
  if (const int error = send_scsi_command(fd.get(), kStopAndEject)) return failed(VolumeStep::eject, error);
  return {};
}

HeldVolumes lock_volumes_on_drive(std::uint32_t drive_number) {
  HeldVolumes held;
  const auto disk = device_name_for_drive_number(drive_number);
  // An unknown drive number gives an empty set, not an error.
  if (!disk) return held;
  const auto partitions = partitions_of(*disk);
  const auto devices = devices_of_disk(*disk, partitions);
  // This is checked before unmounting, because afterwards no mount would remain to show that the
  // whole drive was in use.
  const bool whole_disk_mounted = has_mount_on(device_of_disk(*disk));
  // A mount that will not go away keeps its device claimed, so the exclusive open below skips it.
  (void)unmount_devices(devices);

  const auto hold = [&](const std::string& name) {
    const std::string node = "/dev/" + name;
    // O_EXCL on a block device claims it exclusively. The open fails while the device is mounted
    // or held elsewhere, and such devices are silently left out.
    UniqueFd fd(::open(node.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC));
    if (fd) held.volumes.push_back({node, VolumeFoundBy::enumeration, std::move(fd)});
  };
  for (const auto& partition : partitions) hold(partition.name);
  // A drive without partitions is claimed only if it held a mount, while partitions are claimed
  // whether or not they were mounted.
  if (partitions.empty() && whole_disk_mounted) hold(*disk);
  return held;
}

}  // namespace corvane::platform
