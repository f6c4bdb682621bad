/*
 * Maps drive numbers to Linux block device names and back in fixed ranges: 0 to 25 for sda to sdz,
 * 32 to 47 for mmcblk0 to mmcblk15, 48 to 63 for nvme0n1 to nvme15n1 and 64 to 79 for loop0 to
 * loop15. Other numbers have no device name.
 */
#include "corvane/platform/drive_number.h"

#include <array>
#include <charconv>

namespace corvane::platform {
namespace {

// A name family is prefix, decimal index, suffix, owning drive numbers first to first + count - 1.
struct NumberedFamily {
  std::string_view prefix;  // "mmcblk", "nvme", "loop"
  std::string_view suffix;  // "n1" for NVMe namespaces
  std::uint32_t first;
  std::uint32_t count;
};

constexpr std::uint32_t kSdFirst = 0;
constexpr std::uint32_t kSdCount = 26;
constexpr std::array<NumberedFamily, 3> kNumberedFamilies{{
    {"mmcblk", "", 32, 16},
    {"nvme", "n1", 48, 16},
    {"loop", "", 64, 16},
}};

}  // namespace

// E.g. 50 falls in the nvme range at index 2 and gives "nvme2n1"; 30 falls in no range and gives
// nothing.
std::optional<std::string> device_name_for_drive_number(std::uint64_t drive_number) {
  if (drive_number >= kSdFirst && drive_number < kSdFirst + kSdCount) {
    return std::string("sd") + static_cast<char>('a' + (drive_number - kSdFirst));
  }
  for (const auto& family : kNumberedFamilies) {
    if (drive_number >= family.first && drive_number < family.first + family.count) {
      return std::string(family.prefix) + std::to_string(drive_number - family.first) + std::string(family.suffix);
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> drive_number_for_device_name(std::string_view name) {
  // Only one letter after "sd"; partitions such as sda1 get no number.
  if (name.size() == 3 && name.starts_with("sd") && name[2] >= 'a' && name[2] <= 'z') {
    return kSdFirst + static_cast<std::uint32_t>(name[2] - 'a');
  }
  for (const auto& family : kNumberedFamilies) {
    if (!name.starts_with(family.prefix) || !name.ends_with(family.suffix)) continue;
    const auto digits = name.substr(family.prefix.size(), name.size() - family.prefix.size() - family.suffix.size());
    // Leading zeros are rejected so each number has one name, e.g. "loop01" is not 65.
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) continue;
    std::uint32_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // Partition names such as mmcblk0p1 fail because parsing stops before the end; indices past
    // the count, such as mmcblk16, fail too.
    if (error != std::errc{} || end != digits.data() + digits.size() || index >= family.count) continue;
    return family.first + index;
  }
  return std::nullopt;
}

// Numbers with no device name get a PhysicalDrive path under /dev.
std::string physical_drive_path(std::uint64_t drive_number) {
  if (auto name = device_name_for_drive_number(drive_number)) return "/dev/" + *name;
  return "/dev/PhysicalDrive" + std::to_string(drive_number);
}

}  // namespace corvane::platform
