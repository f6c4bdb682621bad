/*
 * Turns bytes into hexadecimal text, high nibble first.
 */
#include "upper_hex.h"

namespace corvane::platform {

std::string upper_hex(std::span<const unsigned char> bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  // For example 0x3A gives "3A". An empty span gives an empty string.
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace corvane::platform
