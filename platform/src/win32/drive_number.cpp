#include "corvane/platform/drive_number.h"

namespace corvane::platform {

// Windows numbers its physical drives itself; the Linux name scheme has no meaning here.
std::optional<std::string> device_name_for_drive_number(std::uint64_t) { return std::nullopt; }

std::optional<std::uint32_t> drive_number_for_device_name(std::string_view) { return std::nullopt; }

std::string physical_drive_path(std::uint64_t drive_number) {
  return "\\\\.\\PhysicalDrive" + std::to_string(drive_number);
}

}  // namespace corvane::platform
