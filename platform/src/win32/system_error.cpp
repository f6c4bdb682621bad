/*
 * Turns a Win32 error code into readable text, adding the matching HRESULT in hex.
 */
#include "corvane/platform/system_error.h"

#include <windows.h>

#include <cstdio>

#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {
namespace {

std::string hresult_text(std::uint32_t code) {
  // Win32 code 5 becomes 0x80070005, while code 0 stays 0x00000000.
  const auto hresult = static_cast<std::uint32_t>(HRESULT_FROM_WIN32(code));
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", hresult);
  return text;
}

}  // namespace

std::string system_error_text(std::uint32_t code) {
  wchar_t* message = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // Without a system message, only the hex code is returned.
  if (length == 0 || message == nullptr) return hresult_text(code);
  std::wstring text(message, length);
  ::LocalFree(message);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return to_utf8(text) + " (" + hresult_text(code) + ")";
}

std::uint32_t last_system_error() { return ::GetLastError(); }

}  // namespace corvane::platform
