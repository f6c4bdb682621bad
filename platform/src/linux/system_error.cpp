#include "corvane/platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace corvane::platform {

std::string system_error_text(std::uint32_t code) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in buffer.
  const char* message = ::strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  return std::string(message) + " (errno " + std::to_string(code) + ")";
}

std::uint32_t last_system_error() { return static_cast<std::uint32_t>(errno); }

}  // namespace corvane::platform
