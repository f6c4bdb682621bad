/*
 * Answers questions about a whole Linux disk by reading files under /sys/block/<disk>. A device
 * node is first mapped to its disk through stat and sysfs. Card checks combine the drive-number
 * scheme with device properties, and the description comes from the MMC card name or else from
 * SCSI vendor and model text. A missing attribute reads as empty text, so each query falls back to
 * "no" or to empty fields.
 */
#include "block_devices.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "corvane/platform/device_properties.h"
#include "corvane/platform/drive_number.h"
#include "sysfs_block.h"

namespace corvane::platform::block_devices {
namespace fs = std::filesystem;
namespace {

const fs::path kSysfsRoot = "/sys";

std::string attribute(const fs::path& file) { return linux_detail::read_attribute(file).value_or(""); }

// Strips spaces, tabs and newlines at both ends. Text made only of these gives an empty string.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\n") - first + 1));
}

bool loop_devices_allowed() {
  const char* flag = std::getenv("CORVANE_ALLOW_LOOP_DEVICES");
  // Only the exact value "1" allows loop devices; "true" or "yes" do not.
  return flag && std::string_view(flag) == "1";
}

}  // namespace

std::optional<std::string> disk_of_node(const std::string& device_node) {
  struct stat status {};
  // A path that cannot be stat'ed or is not a block device gives nothing; st_rdev is the device
  // number sysfs is searched for.
  if (::stat(device_node.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return std::nullopt;
  const auto location = linux_detail::locate_block_device(kSysfsRoot, status.st_rdev);
  if (!location) return std::nullopt;
  return location->disk;
}

bool is_card_drive(const std::string& disk) {
  // Names outside the drive-number scheme, partitions among them, are never card drives.
  const auto number = drive_number_for_device_name(disk);
  if (!number) return false;
  const auto properties = query_device_properties(*number, kSysfsRoot);
  if (!properties) return false;
  // A loop device is decided by the environment flag alone, whatever its removable or bus facts
  // say.
  if (properties->is_loop_device) return loop_devices_allowed();
  return properties->removable_media || is_allowed_bus(properties->bus_type);
}

bool has_medium(const std::string& disk) {
  const auto size = attribute(kSysfsRoot / "block" / disk / "size");
  // A missing size file and a size of "0" both count as no medium.
  return !size.empty() && size != "0";
}

DiskDescription describe_disk(const std::string& disk) {
  const auto device_folder = kSysfsRoot / "block" / disk / "device";
  if (auto card_name = trimmed(attribute(device_folder / "name")); !card_name.empty()) {
    return {card_name, {}, card_name};  // MMC/SD: the card's product name, no vendor text
  }
  // SCSI inquiry data: the vendor padded to eight characters followed by the product, as the media name.
  const auto raw_vendor = attribute(device_folder / "vendor");
  const auto model = trimmed(attribute(device_folder / "model"));
  if (raw_vendor.empty() && model.empty()) return {};
  // The vendor is cut to eight characters and padded with spaces. Vendor "ABC" and model "Reader"
  // give "ABC     Reader", while the vendor field gets the trimmed "ABC".
  auto padded_vendor = raw_vendor.substr(0, 8);
  padded_vendor.resize(8, ' ');
  return {padded_vendor + model, trimmed(raw_vendor), model};
}

}  // namespace corvane::platform::block_devices
