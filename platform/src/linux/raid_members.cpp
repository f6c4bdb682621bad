/*
 * Lists md RAID members as /dev/diskN names, from each member's disk and drive number; members on
 * a disk with no number are left out, and an unreadable /proc/mdstat gives an empty list, not an
 * error.
 */
#include <fstream>
#include <iterator>

#include "block_devices.h"
#include "corvane/platform/drive_number.h"
#include "corvane/platform/raid_members.h"

namespace corvane::platform {

std::expected<std::vector<std::string>, std::string> raid_members() {
  std::ifstream mdstat("/proc/mdstat");
  if (!mdstat) return std::vector<std::string>{};  // no md driver loaded
  const std::string text{std::istreambuf_iterator<char>(mdstat), std::istreambuf_iterator<char>()};
  std::vector<std::string> members;
  for (const auto& device : parse_mdstat(text)) {
    const auto disk = block_devices::disk_of_node("/dev/" + device);
    const auto number = disk ? drive_number_for_device_name(*disk) : std::nullopt;
    if (number) members.push_back("/dev/disk" + std::to_string(*number));
  }
  return members;
}

}  // namespace corvane::platform
