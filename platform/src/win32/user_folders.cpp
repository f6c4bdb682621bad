/*
 * Finds the user's roaming application data folder as UTF-8.
 */
#include "corvane/platform/user_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>

#include "corvane/platform/system_error.h"
#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {

std::expected<std::string, std::string> roaming_app_data_folder() {
  PWSTR path = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path);
  // Freed on every return, since the result must be freed even when the lookup fails.
  const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> owned(path, &::CoTaskMemFree);
  if (FAILED(result)) {
    // HRESULT_CODE takes the low 16 bits, the Win32 code inside a wrapped error.
    return std::unexpected("Roaming application data folder: " +
                           system_error_text(static_cast<std::uint32_t>(HRESULT_CODE(result))));
  }
  return to_utf8(path);
}

}  // namespace corvane::platform
