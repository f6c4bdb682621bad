#pragma once
// The service's version: printed by "-v" and answered by "get_version"; the app compares it with its own.
#include <string_view>

namespace corvane::service {

inline constexpr std::string_view service_version = "2.0.0";

}  // namespace corvane::service
