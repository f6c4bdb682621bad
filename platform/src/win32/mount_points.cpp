/*
 * Answers mount questions about a Windows path by asking for the root of the volume that holds it.
 * Each public call first gives the path one trailing backslash, the form the volume calls want for
 * folders.
 */
#include "corvane/platform/mount_points.h"

#include <windows.h>

#include <vector>

#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {
namespace {

constexpr DWORD kBufferChars = 260;

std::string normalized_path(std::string_view path) {
  std::string normalized(path);
  if (normalized.size() == 2 && normalized[1] == ':') return normalized + "\\";
  if (!normalized.ends_with('\\')) normalized += '\\';
  return normalized;
}

std::expected<std::string, std::string> volume_path(std::string_view path) {
  std::vector<wchar_t> buffer(kBufferChars);
  if (!::GetVolumePathNameW(to_wide(normalized_path(path)).c_str(), buffer.data(), kBufferChars)) {
    return std::unexpected("GetVolumePathName failed for \"" + std::string(path) +
                           "\" with error code: " + std::to_string(::GetLastError()));
  }
  return to_utf8(buffer.data());
}

}  // namespace

std::expected<bool, std::string> is_mount_point(std::string_view folder) {
  const auto normalized = normalized_path(folder);
  auto volume = volume_path(normalized);
  if (!volume) return std::unexpected(volume.error());
  const auto wide_normalized = to_wide(normalized);
  const auto wide_volume = to_wide(*volume);
  return ::CompareStringOrdinal(wide_normalized.c_str(), -1, wide_volume.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::expected<std::string, std::string> find_mount_point(std::string_view path) {
  auto volume = volume_path(normalized_path(path));
  if (volume && volume->ends_with('\\')) volume->pop_back();
  return volume;
}

std::expected<std::string, std::string> device_of_mount_point(std::string_view path) {
  const auto normalized = normalized_path(path);
  std::vector<wchar_t> buffer(kBufferChars);
  if (::GetVolumeNameForVolumeMountPointW(to_wide(normalized).c_str(), buffer.data(), kBufferChars)) {
    return to_utf8(buffer.data());
  }
  const DWORD error = ::GetLastError();
  // Any path starting with two backslashes is handed back unchanged as its own device.
  if (normalized.starts_with("\\\\")) return std::string(path);  // a network share has no volume name
  return std::unexpected("GetVolumeNameForVolumeMountPoint failed for \"" + std::string(path) +
                         "\" with error code: " + std::to_string(error));
}

}  // namespace corvane::platform
