/*
 * Reads the start of a physical drive to classify its format, and performs the fake format by
 * bitwise inverting the first kFakeFormatSize bytes. classify looks for a known signature in the
 * data as read and, failing that, in its inversion; a match only in the inversion marks a
 * fake-formatted drive. fake_format_at locks and dismounts the drive's volumes, then reads,
 * inverts, writes and flushes the range. It then drops the locks and requests a partition table
 * refresh, whose failure is only logged. The drive-number entry points reach the drive through its
 * platform path.
 */
#include "fake_format/fake_format.h"

#include <algorithm>
#include <span>
#include <vector>

#include "corvane/platform/drive_number.h"
#include "corvane/platform/raw_drive.h"
#include "fake_format/volume_operations.h"
#include "logging/log.h"
#include "signatures/format_signatures.h"

namespace corvane::service {
namespace {

using platform::DriveAccess;
using platform::RawDrive;

void invert(std::span<std::byte> bytes) {
  // Flips every bit in place, and ~ on std::byte keeps each result within one byte.
  std::ranges::transform(bytes, bytes.begin(), [](std::byte b) { return ~b; });
}

FormatStatus classify(std::span<const std::byte> data) {
  // The data as read is tried first, so a range whose plain bytes match a signature counts as a
  // normal disk even if its inversion would match too.
  if (const auto name = detect_signature(data)) return {FormatStatus::Kind::normal_disk, std::string(*name)};
  // Inverting a copy leaves the caller's window unchanged.
  std::vector<std::byte> inverted(data.begin(), data.end());
  invert(inverted);
  if (const auto name = detect_signature(inverted)) return {FormatStatus::Kind::fake_formatted, std::string(*name)};
  return {FormatStatus::Kind::unknown_format, {}};
}

// The expected count is always kFakeFormatSize, because only the full-range read and write report
// short transfers.
std::unexpected<DiskError> short_transfer(DiskError::Kind kind, std::string_view verb, std::size_t done) {
  return std::unexpected(DiskError{kind, "Only " + std::string(verb) + " " + std::to_string(done) +
                                             " bytes, expected " + std::to_string(kFakeFormatSize)});
}

}  // namespace

std::string FormatStatus::text() const {
  switch (kind) {
    case Kind::fake_formatted: return "FakeFormatted { signature: \"" + signature + "\" }";
    case Kind::normal_disk: return "NormalDisk { signature: \"" + signature + "\" }";
    case Kind::unknown_format: return "UnknownFormat";
  }
  return {};
}

std::expected<FormatStatus, DiskError> check_format(std::uint32_t drive_number) {
  return check_format_at(platform::physical_drive_path(drive_number));
}

std::expected<std::uint64_t, DiskError> fake_format(std::uint32_t drive_number) {
  return fake_format_at(platform::physical_drive_path(drive_number), drive_number);
}

std::expected<FormatStatus, DiskError> check_format_at(const std::string& path) {
  log_info(kDiskIoTarget, "Checking fake format on " + path);
  // The drive is opened read-only and no volumes are locked, since the check only reads.
  auto drive = RawDrive::open(path, DriveAccess::read_only);
  if (!drive) return std::unexpected(DiskError::from(drive.error(), path));

  std::vector<std::byte> window(kCheckWindowSize);
  // A short read, as from a drive smaller than the window, is classified on the bytes actually
  // read rather than treated as an error.
  const auto read = drive->read_from_start(window);
  if (!read) return std::unexpected(DiskError::from(read.error(), path));

  const FormatStatus status = classify(std::span(window).first(*read));
  log_info(kDiskIoTarget, "Check result for " + path + ": " + status.text());
  return status;
}

std::expected<std::uint64_t, DiskError> fake_format_at(const std::string& path, std::uint32_t drive_number) {
  log_info(kDiskIoTarget, "Performing fake format on " + path);
  // drive_number alone picks which volumes are locked and which partition table is refreshed,
  // independently of path.
  auto locks = lock_volumes_on_disk(drive_number);
  log_info(kDiskIoTarget,
           "Locked " + std::to_string(locks.size()) + " volumes on disk " + std::to_string(drive_number));

  // Every return from here on closes the drive and then the held volumes, releasing their locks.
  auto drive = RawDrive::open(path, DriveAccess::read_write);
  if (!drive) return std::unexpected(DiskError::from(drive.error(), path));

  std::vector<std::byte> range(kFakeFormatSize);
  const auto read = drive->read_from_start(range);
  if (!read) return std::unexpected(DiskError::from(read.error(), path));
  // A drive shorter than the range is refused before anything is written.
  if (*read < kFakeFormatSize) return short_transfer(DiskError::Kind::read_failed, "read", *read);

  invert(range);

  const auto written = drive->write_at_start(range);
  if (!written) return std::unexpected(DiskError::from(written.error(), path));
  // A partly written range is a half-inverted card: never report it as done.
  if (*written < kFakeFormatSize) return short_transfer(DiskError::Kind::write_failed, "wrote", *written);
  // On the medium before the locks go: a card pulled after "success" must hold the whole inverted range.
  if (auto flushed = drive->flush(); !flushed) return std::unexpected(DiskError::from(flushed.error(), path));

  // This releases the volume locks before the refresh below, which opens the drive a second time
  // while this handle is still open.
  locks.clear();

  if (auto refreshed = update_partition_table(drive_number); !refreshed) {
    // The inverted range is already flushed, so a failed refresh only logs a warning and the byte
    // count is still returned.
    log_warn(kDiskIoTarget, "Failed to update partition table: " + refreshed.error().text() + " (continuing anyway)");
  }
  log_info(kDiskIoTarget, "Fake format complete: " + std::to_string(*written) + " bytes processed");
  return *written;
}

}  // namespace corvane::service
