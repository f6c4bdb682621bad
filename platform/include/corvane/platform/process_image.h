#pragma once
// Which executable a running process was started from.
#include <cstdint>
#include <expected>
#include <string>

namespace corvane::platform {

struct ProcessImageError {
  enum class Kind { open_process, image_path };
  Kind kind;
  std::uint32_t code;  // system error code
};

// Windows: OpenProcess + QueryFullProcessImageNameW. Linux: /proc/{pid} and its "exe" link, refused when the
// path does not lead to the file the process runs (another mount namespace, a replaced file).
std::expected<std::string, ProcessImageError> process_executable_path(std::uint32_t process_id);

// The full path of the running executable.
std::expected<std::string, std::uint32_t> current_executable_path();

}  // namespace corvane::platform
