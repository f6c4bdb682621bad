#pragma once
// The checks that keep the service's raw-disk commands away from anything but removable media and off the
// system drive. They only query; they change nothing.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::service {

inline constexpr std::string_view kSecurityTarget = "fake_format::security::windows";
inline constexpr std::uint64_t kHighestDriveNumber = 99;

struct GuardSettings {
  std::filesystem::path sysfs_root = "/sys";  // Linux: where device facts are read; tests point it at a fixture
  bool allow_loop_devices = false;            // only the console mode's test flag sets it
};

struct SecurityError {
  enum class Kind { not_allowed, invalid_drive, query_failed };
  Kind kind;
  std::string detail;

  std::string text() const;
};

std::expected<void, SecurityError> validate_physical_drive(std::uint64_t drive_number,
                                                           const GuardSettings& settings = {});

// volume: a drive letter on Windows, a mount point on Linux.
std::expected<void, SecurityError> validate_volume(std::string_view volume, const GuardSettings& settings = {});

}  // namespace corvane::service
