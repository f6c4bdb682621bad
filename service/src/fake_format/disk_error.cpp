/*
 * Turns platform drive and volume failures into DiskError values and renders each as a kind prefix
 * followed by a detail. from() picks the kind by the step that failed. Open, read and write
 * failures name the path before the system's text. Seek and control-code failures carry only the
 * system text or a bare numeric code.
 */
#include "fake_format/disk_error.h"

#include "corvane/platform/system_error.h"

namespace corvane::service {
namespace {

// Builds the detail for open, read and write failures: the path, then the system's description of
// the code.
std::string with_path(const std::string& path, std::uint32_t code) {
  return path + ": " + platform::system_error_text(code);
}

// Control-code failures show the bare number, so code 5 on lock gives "Lock failed: error code 5".
std::string code_text(std::uint32_t code) { return std::to_string(code); }

}  // namespace

std::string DiskError::text() const {
  switch (kind) {
    case Kind::open_failed: return "Failed to open disk: " + detail;
    case Kind::read_failed: return "Failed to read from disk: " + detail;
    case Kind::write_failed: return "Failed to write to disk: " + detail;
    case Kind::seek_failed: return "Failed to seek: " + detail;
    case Kind::io_error: return "I/O error: " + detail;
  }
  // This is reached only for a kind outside the enumerators, and the detail is then returned
  // without a prefix.
  return detail;
}

DiskError DiskError::from(const platform::DriveFailure& failure, const std::string& path) {
  using platform::DriveStep;
  switch (failure.step) {
    case DriveStep::open: return {Kind::open_failed, with_path(path, failure.code)};
    // A seek failure carries no path, only the system text.
    case DriveStep::seek: return {Kind::seek_failed, platform::system_error_text(failure.code)};
    case DriveStep::read: return {Kind::read_failed, with_path(path, failure.code)};
    case DriveStep::write:
    case DriveStep::flush: return {Kind::write_failed, with_path(path, failure.code)};
    // A failed partition table refresh is reported by its numeric code alone.
    case DriveStep::refresh_partition_table:
      return {Kind::io_error, "IOCTL_DISK_UPDATE_PROPERTIES failed: error code " + code_text(failure.code)};
  }
  // A step outside the enumerators falls back to io_error with the path.
  return {Kind::io_error, with_path(path, failure.code)};
}

DiskError DiskError::from(const platform::VolumeFailure& failure, const std::string& path) {
  using platform::VolumeStep;
  switch (failure.step) {
    case VolumeStep::open: return {Kind::open_failed, with_path(path, failure.code)};
    case VolumeStep::lock: return {Kind::io_error, "Lock failed: error code " + code_text(failure.code)};
    case VolumeStep::dismount: return {Kind::io_error, "Dismount failed: error code " + code_text(failure.code)};
    case VolumeStep::eject: return {Kind::io_error, "Eject failed: error code " + code_text(failure.code)};
    case VolumeStep::device_number:
      return {Kind::io_error, "IOCTL_STORAGE_GET_DEVICE_NUMBER failed: " + code_text(failure.code)};
  }
  // As with drive failures, an unlisted step becomes io_error naming the path.
  return {Kind::io_error, with_path(path, failure.code)};
}

}  // namespace corvane::service
