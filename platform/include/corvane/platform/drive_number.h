#pragma once
// Physical drives are addressed by number, as on Windows (\\.\PhysicalDrive{N}). On Linux a fixed scheme
// maps the whole-disk device names to numbers so that the service and the app agree on them:
//   sda–sdz → 0–25, mmcblk0–mmcblk15 → 32–47, nvme0n1–nvme15n1 → 48–63, loop0–loop15 → 64–79.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// The path a physical drive is opened by: "\\.\PhysicalDrive{N}" on Windows, "/dev/{name}" on Linux.
// A Linux number outside the scheme gives "/dev/PhysicalDrive{N}", which does not exist.
std::string physical_drive_path(std::uint64_t drive_number);

// Linux device name ("sdb", "mmcblk0", "loop3") of a drive number, or nothing outside the scheme.
std::optional<std::string> device_name_for_drive_number(std::uint64_t drive_number);

// Drive number of a Linux whole-disk device name, or nothing outside the scheme (partitions included).
std::optional<std::uint32_t> drive_number_for_device_name(std::string_view device_name);

}  // namespace corvane::platform
