/*
 * Opens a drive by path and does whole-buffer reads and writes at byte offset zero, plus fsync and
 * a partition-table reread. Each read and write seeks back to offset 0 first, so calls can come in
 * any order. Failures carry the step that failed and the errno value set at that moment.
 */
#include "corvane/platform/raw_drive.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

namespace corvane::platform {
namespace {

// Reads errno when called, so it must run right after the failing system call, before anything
// else can change errno.
std::unexpected<DriveFailure> failed(DriveStep step) {
  return std::unexpected(DriveFailure{step, static_cast<std::uint32_t>(errno)});
}

// Reads and writes are limited to sizes that fit in 32 bits. Larger buffers fail with EINVAL
// before any seek happens.
bool fits_in_32_bits(std::size_t size) { return size <= std::numeric_limits<std::uint32_t>::max(); }

}  // namespace

std::expected<RawDrive, DriveFailure> RawDrive::open(std::string path, DriveAccess access) {
  const int flags = (access == DriveAccess::read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  UniqueFd fd(::open(path.c_str(), flags));
  if (!fd) return failed(DriveStep::open);
  return RawDrive(std::move(path), std::move(fd));
}

std::expected<std::size_t, DriveFailure> RawDrive::read_from_start(std::span<std::byte> buffer) {
  if (!fits_in_32_bits(buffer.size())) return std::unexpected(DriveFailure{DriveStep::read, EINVAL});
  // Every transfer starts at byte 0, whatever offset an earlier read or write left behind.
  if (::lseek(handle_.get(), 0, SEEK_SET) != 0) return failed(DriveStep::seek);
  const ssize_t read = ::read(handle_.get(), buffer.data(), buffer.size());
  if (read < 0) return failed(DriveStep::read);
  // A short count is returned as is, not as a failure, so the caller must compare it with the
  // buffer size.
  return static_cast<std::size_t>(read);
}

std::expected<std::size_t, DriveFailure> RawDrive::write_at_start(std::span<const std::byte> buffer) {
  if (!fits_in_32_bits(buffer.size())) return std::unexpected(DriveFailure{DriveStep::write, EINVAL});
  if (::lseek(handle_.get(), 0, SEEK_SET) != 0) return failed(DriveStep::seek);
  const ssize_t written = ::write(handle_.get(), buffer.data(), buffer.size());
  if (written < 0) return failed(DriveStep::write);
  return static_cast<std::size_t>(written);
}

std::expected<void, DriveFailure> RawDrive::flush() {
  if (::fsync(handle_.get()) != 0) return failed(DriveStep::flush);
  return {};
}

std::expected<void, DriveFailure> RawDrive::refresh_partition_table() {
  // BLKRRPART asks the kernel to reread the drive's partition table, so new partitions show up
  // without reattaching the drive.
  if (::ioctl(handle_.get(), BLKRRPART) != 0) return failed(DriveStep::refresh_partition_table);
  return {};
}

}  // namespace corvane::platform
