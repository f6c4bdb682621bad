#include "corvane/platform/volume_control.h"

#include <windows.h>
#include <winioctl.h>

#include <array>
#include <memory>

#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {
namespace {

constexpr DWORD kVolumeNameBufferLength = 50;

struct VolumeSearchClose {
  void operator()(HANDLE search) const { ::FindVolumeClose(search); }
};
using VolumeSearch = std::unique_ptr<void, VolumeSearchClose>;

std::unexpected<VolumeFailure> failed(VolumeStep step) {
  return std::unexpected(VolumeFailure{step, ::GetLastError()});
}

// Shared read and write, so the open succeeds while others use the volume; an empty handle signals
// failure.
UniqueHandle open_volume(const std::string& path) {
  return UniqueHandle(::CreateFileW(to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
}

// Only for requests that take no input; output is optional.
bool send_control(HANDLE handle, DWORD code, void* output = nullptr, DWORD output_size = 0) {
  DWORD returned = 0;
  return ::DeviceIoControl(handle, code, nullptr, 0, output, output_size, &returned, nullptr) != 0;
}

std::optional<STORAGE_DEVICE_NUMBER> device_number_of(HANDLE volume) {
  STORAGE_DEVICE_NUMBER number{};
  if (!send_control(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, &number, sizeof number)) return std::nullopt;
  return number;
}

// Locks the volume if it lies on the drive; the returned handle holds the lock.
UniqueHandle lock_if_on_drive(const std::string& path, std::uint32_t drive_number) {
  UniqueHandle volume = open_volume(path);
  if (!volume) return {};
  const auto number = device_number_of(volume.get());
  // Volumes on other drives, or whose number cannot be read, are left untouched.
  if (!number || number->DeviceNumber != drive_number) return {};
  // A refused lock, for example because the volume is in use or already locked, skips the volume.
  if (!send_control(volume.get(), FSCTL_LOCK_VOLUME)) return {};
  send_control(volume.get(), FSCTL_DISMOUNT_VOLUME);  // the lock is what keeps others out
  return volume;
}

// \\?\Volume{GUID}\ → \\.\Volume{GUID}
std::string device_path_of_volume_name(std::wstring name) {
  // Trailing backslashes are dropped as well, since with one the name denotes the root folder
  // rather than the volume device.
  for (auto at = name.find(L"\\\\?\\"); at != std::wstring::npos; at = name.find(L"\\\\?\\", at + 4)) {
    name.replace(at, 4, L"\\\\.\\");
  }
  while (!name.empty() && name.back() == L'\\') name.pop_back();
  return to_utf8(name);
}

}  // namespace

// Turns a name such as E: into \\.\E:.
std::string volume_path(std::string_view volume) { return "\\\\.\\" + std::string(volume); }

std::expected<DeviceNumber, VolumeFailure> query_device_number(std::string_view volume) {
  const UniqueHandle handle = open_volume(volume_path(volume));
  if (!handle) return failed(VolumeStep::open);
  const auto number = device_number_of(handle.get());
  if (!number) return failed(VolumeStep::device_number);
  // DeviceNumber is the physical drive and PartitionNumber the partition on it.
  return DeviceNumber{number->DeviceNumber, number->PartitionNumber};
}

std::expected<void, VolumeFailure> dismount_volume(std::string_view volume) {
  const UniqueHandle handle = open_volume(volume_path(volume));
  if (!handle) return failed(VolumeStep::open);
  // The lock is taken before the dismount and released when handle closes on return.
  if (!send_control(handle.get(), FSCTL_LOCK_VOLUME)) return failed(VolumeStep::lock);
  if (!send_control(handle.get(), FSCTL_DISMOUNT_VOLUME)) return failed(VolumeStep::dismount);
  return {};
}

// The medium is the volume's device path itself.
std::expected<std::string, VolumeFailure> medium_of_volume(std::string_view volume) { return volume_path(volume); }

std::expected<void, VolumeFailure> eject_medium(std::string_view medium) {
  const UniqueHandle handle = open_volume(std::string(medium));
  if (!handle) return failed(VolumeStep::open);
  if (!send_control(handle.get(), IOCTL_STORAGE_EJECT_MEDIA)) return failed(VolumeStep::eject);
  return {};
}

HeldVolumes lock_volumes_on_drive(std::uint32_t drive_number) {
  HeldVolumes held;
  std::array<wchar_t, kVolumeNameBufferLength> name{};
  const HANDLE first = ::FindFirstVolumeW(name.data(), kVolumeNameBufferLength);
  // A failed enumeration is recorded, but the drive-letter scan still runs.
  if (first == INVALID_HANDLE_VALUE) {
    held.enumeration_failure = ::GetLastError();
  } else {
    const VolumeSearch search(first);
    do {
      const std::string path = device_path_of_volume_name(name.data());
      if (UniqueHandle lock = lock_if_on_drive(path, drive_number)) {
        held.volumes.push_back({path, VolumeFoundBy::enumeration, std::move(lock)});
      }
    } while (::FindNextVolumeW(search.get(), name.data(), kVolumeNameBufferLength));
  }
  // Volumes already locked above refuse a second lock and are skipped here.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Drive C is never locked.
    if (letter == 'C') continue;
    const std::string volume{letter, ':'};
    if (UniqueHandle lock = lock_if_on_drive(volume_path(volume), drive_number)) {
      held.volumes.push_back({volume, VolumeFoundBy::drive_letter, std::move(lock)});
    }
  }
  return held;
}

}  // namespace corvane::platform
