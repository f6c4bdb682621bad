#pragma once
#include <string>
#include <string_view>

namespace corvane::service {

// The bytes as UTF-8 text, each malformed sequence (its maximal invalid part) replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace corvane::service
