#pragma once
// UTF-8 (the project's text) to and from UTF-16 (the Win32 API's text).
#include <string>
#include <string_view>

namespace corvane::platform {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace corvane::platform
