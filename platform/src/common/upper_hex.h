#pragma once
#include <span>
#include <string>

namespace corvane::platform {

// Two upper-case hexadecimal digits per byte, as certificate thumbprints are written.
std::string upper_hex(std::span<const unsigned char> bytes);

}  // namespace corvane::platform
