/*
 * Asks Windows for a physical drive's removable-media flag and bus type, and for a volume's drive
 * type, refusing C: outright. Drive queries open the drive without data access and read
 * STORAGE_DEVICE_DESCRIPTOR fields by raw byte offset. A failure reports which step failed, with
 * its error code.
 */
#include "corvane/platform/device_properties.h"

#include <windows.h>
#include <winioctl.h>

#include <array>
#include <cstring>

#include "corvane/platform/drive_number.h"
#include "corvane/platform/win32/unique_handle.h"
#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {
namespace {

constexpr std::size_t kDeviceQueryBufferSize = 1024;
constexpr std::size_t kRemovableMediaOffset = 10;  // STORAGE_DEVICE_DESCRIPTOR.RemovableMedia
constexpr std::size_t kBusTypeOffset = 28;         // STORAGE_DEVICE_DESCRIPTOR.BusType

}  // namespace

std::expected<DeviceProperties, QueryFailure> query_device_properties(std::uint64_t drive_number,
                                                                      const std::filesystem::path&) {
  // Access 0: a query handle that reads no data and needs no lock.
  UniqueHandle drive(::CreateFileW(to_wide(physical_drive_path(drive_number)).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!drive) return std::unexpected(QueryFailure{QueryStep::open, ::GetLastError()});

  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  // The zeroed buffer holds the fixed descriptor and whatever follows it; only two fields are read
  // from it, by offset.
  std::array<unsigned char, kDeviceQueryBufferSize> descriptor{};
  DWORD returned = 0;
  if (!::DeviceIoControl(drive.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor.data(),
                         static_cast<DWORD>(descriptor.size()), &returned, nullptr)) {
    return std::unexpected(QueryFailure{QueryStep::query, ::GetLastError()});
  }

  std::uint32_t bus_type = 0;
  // memcpy reads the 4-byte BusType without an unaligned pointer cast.
  std::memcpy(&bus_type, descriptor.data() + kBusTypeOffset, sizeof bus_type);
  DeviceProperties properties;
  properties.removable_media = descriptor[kRemovableMediaOffset] != 0;
  properties.bus_type = static_cast<BusType>(bus_type);
  return properties;
}

VolumeProperties query_volume_properties(std::string_view volume, const std::filesystem::path&) {
  VolumeProperties properties;
  // When the volume is refused, drive_type keeps its default value.
  properties.on_system_disk = volume == "C:";  // the one protected system letter
  if (properties.on_system_disk) return properties;  // refused before its drive type is asked
  // GetDriveTypeW takes a root path, so "E:" becomes "E:\".
  const std::wstring root = to_wide(volume) + L"\\";
  properties.drive_type = static_cast<DriveType>(::GetDriveTypeW(root.c_str()));
  return properties;
}

}  // namespace corvane::platform
