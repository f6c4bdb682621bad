/*
 * Takes a volume off a folder or drive letter, puts it back by its GUID name, and ejects removable
 * media. unmount_volume reads the GUID name before dismounting, so that mount_volume can later
 * attach the same volume to a path. Failures of the low-level steps are printed to standard error
 * and are also returned as text.
 */
#include "corvane/platform/volume_mounting.h"

#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "corvane/platform/win32/unique_handle.h"
#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {
namespace {

constexpr DWORD kBufferChars = 260;

void print_line(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// E: becomes E:\, the form the mount point calls require.
std::string with_trailing_backslash(std::string_view path) {
  std::string result(path);
  if (!result.ends_with('\\')) result += '\\';
  return result;
}

std::optional<std::string> volume_guid_for_path(std::string_view path) {
  std::vector<wchar_t> buffer(kBufferChars);
  if (!::GetVolumeNameForVolumeMountPointW(to_wide(with_trailing_backslash(path)).c_str(), buffer.data(),
                                           kBufferChars)) {
    return std::nullopt;
  }
  return to_utf8(buffer.data());
}

// Opens "\\.\E:" for a volume request; the caller's name goes into the failure print.
UniqueHandle open_volume(std::string_view path, const char* caller) {
  std::string device_path(path);
  if (device_path.ends_with('\\')) device_path.pop_back();
  device_path = "\\\\.\\" + device_path;
  UniqueHandle volume(::CreateFileW(to_wide(device_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!volume) {
    print_line(std::string(caller) + ": CreateFile(" + device_path + ") failed with error " +
               std::to_string(::GetLastError()));
  }
  return volume;
}

// For requests with neither input nor output.
bool control(HANDLE volume, DWORD code) {
  DWORD returned = 0;
  return ::DeviceIoControl(volume, code, nullptr, 0, nullptr, 0, &returned, nullptr);
}

// The lock lasts as long as the handle; failing to take it does not stop the dismount.
bool dismount_volume(std::string_view path) {
  auto volume = open_volume(path, "_dismountVolume");
  if (!volume) return false;
  if (!control(volume.get(), FSCTL_LOCK_VOLUME)) {
    print_line("_dismountVolume: FSCTL_LOCK_VOLUME failed with error " + std::to_string(::GetLastError()) +
               ", continuing");
  }
  // Only a failed dismount makes the result false.
  if (!control(volume.get(), FSCTL_DISMOUNT_VOLUME)) {
    print_line("_dismountVolume: FSCTL_DISMOUNT_VOLUME failed with error " + std::to_string(::GetLastError()));
    return false;
  }
  return true;
}

bool eject_volume_medium(std::string_view path) {
  auto volume = open_volume(path, "_ejectVolume");
  if (!volume) return false;
  // Lock and dismount failures are printed and passed over; only the eject request decides the
  // result.
  if (!control(volume.get(), FSCTL_LOCK_VOLUME)) {
    print_line("_ejectVolume: FSCTL_LOCK_VOLUME failed with error " + std::to_string(::GetLastError()) +
               ", continuing");
  }
  if (!control(volume.get(), FSCTL_DISMOUNT_VOLUME)) {
    print_line("_ejectVolume: FSCTL_DISMOUNT_VOLUME failed with error " + std::to_string(::GetLastError()) +
               ", continuing");
  }
  if (!control(volume.get(), IOCTL_STORAGE_EJECT_MEDIA)) {
    print_line("_ejectVolume: IOCTL_STORAGE_EJECT_MEDIA failed with error " + std::to_string(::GetLastError()));
    return false;
  }
  return true;
}

}  // namespace

std::expected<UnmountedVolume, std::string> unmount_volume(std::string_view path) {
  const auto guid = volume_guid_for_path(path);
  // The GUID name is needed to mount the volume again, so it is read while the volume is still
  // mounted.
  if (!guid) return std::unexpected("Could not get volume GUID for " + std::string(path));
  if (!dismount_volume(path)) return std::unexpected("Failed to dismount " + std::string(path));
  return UnmountedVolume{*guid, {}, {}};
}

std::expected<void, std::string> mount_volume(const UnmountedVolume& volume, std::string_view path) {
  // volume.source must hold a volume GUID name such as the one unmount_volume stored.
  if (!::SetVolumeMountPointW(to_wide(with_trailing_backslash(path)).c_str(), to_wide(volume.source).c_str())) {
    return std::unexpected("Failed to mount " + std::string(path));
  }
  return {};
}

std::expected<void, std::string> eject_volume(std::string_view path) {
  // The details were already printed by eject_volume_medium; the returned text names only the
  // path.
  if (!eject_volume_medium(path)) return std::unexpected("Failed to eject " + std::string(path));
  return {};
}

}  // namespace corvane::platform
