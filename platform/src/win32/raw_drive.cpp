/*
 * Reads, writes and controls a raw drive opened by path, always at byte offset zero. Each failure
 * reports the step that failed together with the Win32 error code read right after it.
 */
#include "corvane/platform/raw_drive.h"

#include <windows.h>
#include <winioctl.h>

#include <limits>

#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {
namespace {

// Must run straight after the failing call, before anything else can change the last error.
std::unexpected<DriveFailure> failed(DriveStep step) { return std::unexpected(DriveFailure{step, ::GetLastError()}); }

// ReadFile and WriteFile take a DWORD count, so larger spans are refused with
// ERROR_INVALID_PARAMETER rather than cut short by the cast.
bool fits_in_32_bits(std::size_t size) { return size <= std::numeric_limits<DWORD>::max(); }

bool seek_to_start(HANDLE handle) {
  LARGE_INTEGER zero{};
  return ::SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

std::expected<RawDrive, DriveFailure> RawDrive::open(std::string path, DriveAccess access) {
  const DWORD desired = access == DriveAccess::read_write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  // Shared read and write, so the open succeeds while other handles to the drive read or write it.
  UniqueHandle handle(::CreateFileW(to_wide(path).c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  if (!handle) return failed(DriveStep::open);
  return RawDrive(std::move(path), std::move(handle));
}

std::expected<std::size_t, DriveFailure> RawDrive::read_from_start(std::span<std::byte> buffer) {
  if (!fits_in_32_bits(buffer.size())) return std::unexpected(DriveFailure{DriveStep::read, ERROR_INVALID_PARAMETER});
  if (!seek_to_start(handle_.get())) return failed(DriveStep::seek);
  DWORD read = 0;
  if (!::ReadFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
    return failed(DriveStep::read);
  }
  // May be fewer bytes than the buffer holds; the count is returned, not checked.
  return read;
}

std::expected<std::size_t, DriveFailure> RawDrive::write_at_start(std::span<const std::byte> buffer) {
  if (!fits_in_32_bits(buffer.size())) return std::unexpected(DriveFailure{DriveStep::write, ERROR_INVALID_PARAMETER});
  if (!seek_to_start(handle_.get())) return failed(DriveStep::seek);
  DWORD written = 0;
  if (!::WriteFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &written, nullptr)) {
    return failed(DriveStep::write);
  }
  return written;
}

std::expected<void, DriveFailure> RawDrive::flush() {
  if (!::FlushFileBuffers(handle_.get())) return failed(DriveStep::flush);
  return {};
}

std::expected<void, DriveFailure> RawDrive::refresh_partition_table() {
  DWORD returned = 0;
  // Asks the system to reread the drive's layout, so a partition table written at the start takes
  // effect.
  if (!::DeviceIoControl(handle_.get(), IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &returned, nullptr)) {
    return failed(DriveStep::refresh_partition_table);
  }
  return {};
}

}  // namespace corvane::platform
