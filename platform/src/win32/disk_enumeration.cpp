/*
 * Lists mounted volumes that are not on C:, then removable or allowed-bus physical drives 1 to 15
 * that hold no listed volume, as EnumeratedDisk records. Volumes come from FindFirstVolumeW and
 * FindNextVolumeW; each is mapped to its first mount path, its physical drive number, its label
 * and its lowercased file system. Drive numbers seen there are collected so the raw-drive scan
 * skips them. Most failures are printed to stderr and leave placeholder values, but a
 * QueryDosDeviceW failure ends the whole call with an error.
 */
#include "corvane/platform/disk_enumeration.h"

#include <windows.h>
#include <winioctl.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "corvane/platform/device_properties.h"
#include "corvane/platform/win32/unique_handle.h"
#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {
namespace {

constexpr DWORD kBufferChars = 260;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kErrorNoMoreFiles = 18;
constexpr std::uint32_t kLastProbedDrive = 15;

// Owns a volume search handle and closes it only when the search started.
class VolumeSearch {
public:
  explicit VolumeSearch(HANDLE handle) : handle_(handle) {}
  VolumeSearch(const VolumeSearch&) = delete;
  VolumeSearch& operator=(const VolumeSearch&) = delete;
  ~VolumeSearch() {
    if (*this) ::FindVolumeClose(handle_);
  }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

private:
  HANDLE handle_;
};

void print_line(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

std::vector<std::wstring> get_volume_paths(const std::wstring& volume_name) {
  std::vector<wchar_t> buffer(kBufferChars);
  DWORD returned_length = kBufferChars;
  // A failed call, or a returned length of 1 or less, yields no paths.
  if (!::GetVolumePathNamesForVolumeNameW(volume_name.c_str(), buffer.data(), kBufferChars, &returned_length) ||
      returned_length <= 1) {
    return {};
  }
  std::vector<std::wstring> paths;
  // The result is a list of null-terminated strings ended by an empty one: E:\, then F:\mnt\, then
  // a final null give {E:\, F:\mnt\}.
  for (const wchar_t* path = buffer.data(); *path; path += std::wcslen(path) + 1) paths.emplace_back(path);
  return paths;
}

std::optional<std::uint32_t> get_disk_number_for_path(std::wstring path) {
  if (!path.starts_with(L"\\\\.\\")) {
    if (path.ends_with(L'\\')) path.pop_back();
    path = L"\\\\.\\" + path;
  }
  UniqueHandle device(::CreateFileW(path.c_str(), 0, kShareReadWrite, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!device) return std::nullopt;
  STORAGE_DEVICE_NUMBER number{};
  DWORD returned = 0;
  if (!::DeviceIoControl(device.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                         nullptr)) {
    return std::nullopt;
  }
  return number.DeviceNumber;
}

// The call wants the root with its trailing backslash: "E:" alone is a relative path and fails with
// ERROR_INVALID_NAME, which would leave every volume without label and kind.
std::expected<EnumeratedDisk, std::string> get_volume_information(const EnumeratedDisk& disk) {
  std::vector<wchar_t> label(kBufferChars);
  std::vector<wchar_t> file_system(kBufferChars);
  if (!::GetVolumeInformationW(to_wide(disk.path + "\\").c_str(), label.data(), kBufferChars, nullptr, nullptr, nullptr,
                               file_system.data(), kBufferChars)) {
    return std::unexpected("GetVolumeInformation failed with error code " + std::to_string(::GetLastError()));
  }
  EnumeratedDisk refined = disk;
  refined.name = to_utf8(label.data());
  refined.volume_kind = to_utf8(file_system.data());
  // Lowercased byte by byte, so NTFS becomes ntfs.
  for (auto& c : refined.volume_kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return refined;
}

bool is_removable_or_usb_disk(HANDLE device) {
  constexpr std::size_t kQuerySize = 12;
  constexpr std::size_t kDescriptorSize = 1024;
  constexpr std::size_t kRemovableMediaOffset = 10;
  constexpr std::size_t kBusTypeOffset = 28;
  unsigned char query[kQuerySize] = {};  // StorageDeviceProperty, PropertyStandardQuery
  std::vector<unsigned char> descriptor(kDescriptorSize);
  DWORD returned = 0;
  // Fewer than 12 bytes returned counts as neither removable nor an allowed bus.
  if (!::DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, query, kQuerySize, descriptor.data(), kDescriptorSize,
                         &returned, nullptr) ||
      returned < 12) {
    return false;
  }
  std::uint32_t bus_type = 0;
  std::memcpy(&bus_type, descriptor.data() + kBusTypeOffset, sizeof bus_type);
  // True when the RemovableMedia byte is set or the bus type passes is_allowed_bus.
  return descriptor[kRemovableMediaOffset] != 0 || is_allowed_bus(static_cast<BusType>(bus_type));
}

std::optional<EnumeratedDisk> get_physical_disk_info(std::uint32_t number) {
  const auto path = L"\\\\.\\PhysicalDrive" + std::to_wstring(number);
  UniqueHandle device(::CreateFileW(path.c_str(), 0, kShareReadWrite, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!device || !is_removable_or_usb_disk(device.get())) return std::nullopt;
  return EnumeratedDisk{.name = std::string(kRawDriveName),
                        .path = {},
                        .drive_number = number,
                        .unformatted = true,
                        .volume_kind = std::string(kRawDriveKind),
                        .media_name = {},
                        .device_vendor = {},
                        .device_model = {}};
}

// Drive 0 is the system's boot drive and is never probed.
std::vector<EnumeratedDisk> get_unformatted_physical_disks(const std::set<std::uint32_t>& numbers_with_volumes) {
  std::vector<EnumeratedDisk> raw_drives;
  // Drives 1 through 15 inclusive are probed; those already holding a listed volume are skipped,
  // so no drive appears twice.
  for (std::uint32_t number = 1; number <= kLastProbedDrive; ++number) {
    if (numbers_with_volumes.contains(number)) continue;
    if (auto raw = get_physical_disk_info(number)) raw_drives.push_back(std::move(*raw));
  }
  return raw_drives;
}

}  // namespace

std::expected<std::vector<EnumeratedDisk>, std::string> enumerate_disks() {
  // Drives without media must not raise system dialogs.
  ::SetErrorMode(SEM_FAILCRITICALERRORS);
  std::vector<wchar_t> volume_name(kBufferChars);
  VolumeSearch search(::FindFirstVolumeW(volume_name.data(), kBufferChars));
  // A failed volume search is printed and reported as success with an empty list.
  if (!search) {
    print_line("FindFirstVolume failed with error code " + std::to_string(::GetLastError()));
    return std::vector<EnumeratedDisk>{};
  }

  std::vector<EnumeratedDisk> disks;
  std::set<std::uint32_t> numbers_with_volumes;
  for (;;) {
    const std::wstring name(volume_name.data());  // the \\?\Volume{GUID}\ form
    std::vector<wchar_t> dos_device(kBufferChars);
    const auto device_name = name.size() > 5 ? name.substr(4, name.size() - 5) : std::wstring();
    // Failing here returns an error and discards the disks gathered so far.
    if (::QueryDosDeviceW(device_name.c_str(), dos_device.data(), kBufferChars) == 0) {
      return std::unexpected("QueryDosDevice failed with error code " + std::to_string(::GetLastError()));
    }
    const auto paths = get_volume_paths(name);
    // Volumes without a mount path, or whose first path is on C:, are skipped.
    if (!paths.empty() && !paths.front().starts_with(L"C:")) {
      const auto path = paths.front().substr(0, paths.front().size() - 1);
      const auto number = get_disk_number_for_path(path);
      EnumeratedDisk record{.name = std::string(kUnknownVolumeName),
                            .path = to_utf8(path),
                            .drive_number = number.value_or(0),
                            .unformatted = false,
                            .volume_kind = std::string(kUnknownVolumeKind),
                            .media_name = {},
                            .device_vendor = {},
                            .device_model = {}};
      // On failure the record keeps kUnknownVolumeName and kUnknownVolumeKind.
      if (auto refined = get_volume_information(record)) {
        record = std::move(*refined);
      } else {
        print_line("Exception: " + refined.error());
      }
      disks.push_back(std::move(record));
      if (number) numbers_with_volumes.insert(*number);
    }
    if (!::FindNextVolumeW(search.get(), volume_name.data(), kBufferChars)) {
      const DWORD error = ::GetLastError();
      // ERROR_NO_MORE_FILES is the normal end; other errors are printed, and either way the disks
      // found so far are kept.
      if (error != kErrorNoMoreFiles && error != 0) {
        print_line("FindNextVolume failed with error code " + std::to_string(error));
      }
      break;
    }
  }
  for (auto& raw : get_unformatted_physical_disks(numbers_with_volumes)) disks.push_back(std::move(raw));
  return disks;
}

}  // namespace corvane::platform
