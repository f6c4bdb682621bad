/*
 * Decides whether a request may touch a physical drive or a volume, refusing with a SecurityError
 * whose kind picks the prefix of its text. validate_physical_drive checks the number range and
 * queries the device properties. It refuses system disks and any drive that is neither removable
 * nor on an allowed bus, and it admits loop devices only when the settings allow them.
 * validate_volume first normalises the name for the platform. It then refuses volumes on the
 * system disk, volumes whose drive type is neither removable nor fixed, and loop devices the
 * settings do not allow.
 */
#include "guards/drive_guards.h"

#include "corvane/platform/device_properties.h"
#include "corvane/platform/drive_number.h"
#include "logging/log.h"

namespace corvane::service {
namespace {

using platform::BusType;
using platform::DriveType;

std::unexpected<SecurityError> refuse(SecurityError::Kind kind, std::string detail) {
  return std::unexpected(SecurityError{kind, std::move(detail)});
}

const char* yes_no(bool value) { return value ? "true" : "false"; }

// Fixed drives are accepted here along with removable ones, so a volume on a fixed drive relies on
// the system-disk and loop checks instead.
bool is_accepted_drive_type(DriveType type) { return type == DriveType::removable || type == DriveType::fixed; }

// How a request names a volume on this system: `label` in the protection warning, `name` in every other text.
struct VolumeName {
  std::string label;
  std::string name;
};

#ifdef _WIN32
std::expected<VolumeName, SecurityError> volume_name(std::string_view given) {
  const bool is_letter =
      given.size() == 1 && ((given[0] >= 'A' && given[0] <= 'Z') || (given[0] >= 'a' && given[0] <= 'z'));
  if (!is_letter) return refuse(SecurityError::Kind::invalid_drive, "Invalid drive letter: " + std::string(given));
  // A lower-case letter is folded up, so "e" gives label "E" and name "E:".
  const char letter = given[0] >= 'a' ? static_cast<char>(given[0] - 'a' + 'A') : given[0];
  return VolumeName{std::string(1, letter), std::string{letter, ':'}};
}
#else
std::expected<VolumeName, SecurityError> volume_name(std::string_view given) {
  if (!given.starts_with('/'))
    return refuse(SecurityError::Kind::invalid_drive, "Invalid mount point: " + std::string(given));
  // The mount point is used unchanged as both label and name.
  return VolumeName{std::string(given), std::string(given)};
}
#endif

}  // namespace

std::string SecurityError::text() const {
  switch (kind) {
    case Kind::not_allowed: return "Drive is not removable: " + detail;
    case Kind::invalid_drive: return "Invalid drive: " + detail;
    case Kind::query_failed: return "Security check failed: " + detail;
  }
  return detail;
}

std::expected<void, SecurityError> validate_physical_drive(std::uint64_t drive_number, const GuardSettings& settings) {
  // Numbers above kHighestDriveNumber are refused before any device is queried.
  if (drive_number > kHighestDriveNumber) {
    return refuse(SecurityError::Kind::invalid_drive,
                  "Drive number " + std::to_string(drive_number) + " out of range (max 99)");
  }
  const std::string path = platform::physical_drive_path(drive_number);
  const auto properties = platform::query_device_properties(drive_number, settings.sysfs_root);
  if (!properties) {
    // Only a failure to open names the path; any other query failure reads "IOCTL failed".
    return refuse(SecurityError::Kind::query_failed, properties.error().step == platform::QueryStep::open
                                                         ? "Failed to open " + path + " for query"
                                                         : std::string("IOCTL failed"));
  }
  const bool allowed_bus = platform::is_allowed_bus(properties->bus_type);
  log_info(kSecurityTarget, path + " removable_media=" + yes_no(properties->removable_media) +
                                ", bus_type=" + std::to_string(static_cast<std::uint32_t>(properties->bus_type)) +
                                ", is_allowed_bus=" + yes_no(allowed_bus));

  // A system disk is refused even when it is removable or on an allowed bus.
  if (properties->holds_system_files) {
    log_warn(kSecurityTarget, "Rejecting operation on system disk " + path);
    return refuse(SecurityError::Kind::not_allowed, path);
  }
  // Loop devices stand in for cards only in the console mode's tests.
  const bool admitted_loop = properties->is_loop_device && settings.allow_loop_devices;
  // A non-loop drive with removable_media passes whatever its bus, and a non-loop drive without it
  // passes only on an allowed bus. A loop device passes only when allow_loop_devices is set,
  // whatever else it reports.
  if (!admitted_loop && (properties->is_loop_device || !(properties->removable_media || allowed_bus))) {
    return refuse(SecurityError::Kind::not_allowed, path);
  }
  log_info(kSecurityTarget, "Security check passed for PhysicalDrive" + std::to_string(drive_number));
  return {};
}

std::expected<void, SecurityError> validate_volume(std::string_view volume, const GuardSettings& settings) {
  const auto name = volume_name(volume);
  if (!name) return std::unexpected(name.error());

  // The volume is queried by its normalised name, either "E:" or the mount point.
  const auto properties = platform::query_volume_properties(name->name, settings.sysfs_root);
  if (properties.on_system_disk) {
    log_warn(kSecurityTarget, "Rejecting operation on protected drive " + name->label);
    // The system-disk check comes first, so a protected volume is refused whatever its type.
    return refuse(SecurityError::Kind::not_allowed, name->name + "  is a protected system drive");
  }
  const auto type = std::to_string(static_cast<std::uint32_t>(properties.drive_type));
  if (!is_accepted_drive_type(properties.drive_type)) {
    return refuse(SecurityError::Kind::not_allowed, name->name + "  has unexpected type " + type);
  }
  // Loop volumes are refused unless the settings admit them, matching the rule for physical
  // drives.
  if (properties.on_loop_device && !settings.allow_loop_devices) {
    return refuse(SecurityError::Kind::not_allowed, name->name + "  is a loop device");
  }
  log_info(kSecurityTarget, "Security check passed for volume " + name->name + "  (type=" + type + ")");
  return {};
}

}  // namespace corvane::service
