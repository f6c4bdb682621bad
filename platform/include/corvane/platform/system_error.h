#pragma once
// The operating system's text for an error code, as every failure message of the service shows it.
#include <cstdint>
#include <string>

namespace corvane::platform {

// Windows: the system message, a space and the code as HRESULT in parentheses ("Access is denied.
// (0x80070005)"); the HRESULT alone when the system has no message. Linux: strerror and the errno in
// parentheses ("Permission denied (errno 13)").
std::string system_error_text(std::uint32_t code);

// GetLastError() on Windows, errno on Linux.
std::uint32_t last_system_error();

}  // namespace corvane::platform
