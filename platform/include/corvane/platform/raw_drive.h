#pragma once
// Raw access to a whole drive (or, on Windows, a volume) from its first byte: one system call per transfer,
// no chunking and no caching of our own.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "corvane/platform/native_handle.h"

namespace corvane::platform {

enum class DriveAccess { read_only, read_write };

// Which step failed, with the system's error code (GetLastError / errno).
enum class DriveStep { open, seek, read, write, flush, refresh_partition_table };
struct DriveFailure {
  DriveStep step;
  std::uint32_t code;
};

class RawDrive {
 public:
  // Windows: CreateFileW, shared read/write, OPEN_EXISTING. Linux: open(2) of the device node.
  static std::expected<RawDrive, DriveFailure> open(std::string path, DriveAccess access);

  const std::string& path() const { return path_; }

  // Moves to byte 0 and fills the buffer with one read; returns how many bytes arrived (fewer at the end of
  // a small device). The buffer length must fit in 32 bits.
  std::expected<std::size_t, DriveFailure> read_from_start(std::span<std::byte> buffer);

  // Moves to byte 0 and writes the whole buffer with one write; returns how many bytes were written.
  std::expected<std::size_t, DriveFailure> write_at_start(std::span<const std::byte> buffer);

  // Pushes written data through every cache to the medium (FlushFileBuffers / fsync).
  std::expected<void, DriveFailure> flush();

  // Makes the system read the drive's partition table again (IOCTL_DISK_UPDATE_PROPERTIES / BLKRRPART).
  std::expected<void, DriveFailure> refresh_partition_table();

 private:
  RawDrive(std::string path, NativeHandle handle) : path_(std::move(path)), handle_(std::move(handle)) {}

  std::string path_;
  NativeHandle handle_;
};

}  // namespace corvane::platform
