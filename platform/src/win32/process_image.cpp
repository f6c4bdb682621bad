/*
 * Finds the executable file of a running process or of this one, converting the wide path to
 * UTF-8.
 */
#include "corvane/platform/process_image.h"

#include <windows.h>

#include "corvane/platform/win32/unique_handle.h"
#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {

std::expected<std::string, ProcessImageError> process_executable_path(std::uint32_t process_id) {
  UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process) return std::unexpected(ProcessImageError{ProcessImageError::Kind::open_process, ::GetLastError()});
  wchar_t path[MAX_PATH];
  DWORD length = MAX_PATH;
  const bool found = ::QueryFullProcessImageNameW(process.get(), 0, path, &length);
  // Saved before the handle is closed, so closing it cannot replace the failure code.
  const DWORD error = ::GetLastError();
  process.reset();
  if (!found) return std::unexpected(ProcessImageError{ProcessImageError::Kind::image_path, error});
  // On success length holds the characters written, without the terminator.
  return to_utf8(std::wstring_view(path, length));
}

std::expected<std::string, std::uint32_t> current_executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::unexpected(::GetLastError());
    // A result equal to the buffer size means the name may be cut short, so the buffer doubles and
    // the call repeats: 260, 520, 1040 characters.
    if (length < path.size()) return to_utf8(std::wstring_view(path.data(), length));
    path.resize(path.size() * 2);
  }
}

}  // namespace corvane::platform
