/*
 * Replaces malformed UTF-8 with U+FFFD and copies well-formed sequences unchanged. shape_of gives
 * each lead byte its sequence length and the allowed range of its second byte. decode_utf8_lossy
 * counts how many bytes fit that shape, then either copies them all or emits one replacement for
 * the bytes that fitted.
 */
#include "pipe_server/utf8_text.h"

namespace corvane::service {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct SequenceShape {
  std::size_t length;  // 0 for a byte that cannot start a sequence
  unsigned char second_low;
  unsigned char second_high;
};

// The valid ranges of a sequence's second byte rule out overlong forms, surrogates and code points above U+10FFFF.
SequenceShape shape_of(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t position = 0;
  while (position < bytes.size()) {
    const SequenceShape shape = shape_of(static_cast<unsigned char>(bytes[position]));
    // A byte that cannot lead a sequence counts as zero fitting bytes and is replaced on its own.
    std::size_t valid = shape.length == 0 ? 0 : 1;
    while (valid > 0 && valid < shape.length && position + valid < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[position + valid]);
      const bool fits = valid == 1 ? byte >= shape.second_low && byte <= shape.second_high : byte >= 0x80 && byte <= 0xBF;
      if (!fits) break;
      ++valid;
    }
    if (valid > 0 && valid == shape.length) {
      text.append(bytes.substr(position, valid));
      position += valid;
    } else {
      text.append(replacement_character);
      // The fitting prefix is skipped as one unit. For example, "\xE2\x82" at the end of input
      // fits two of three bytes and gives one U+FFFD. "\xE0\x80" fails at the second byte, so the
      // lead alone is replaced, and 0x80 then gets a replacement of its own.
      position += valid == 0 ? 1 : valid;
    }
  }
  return text;
}

}  // namespace corvane::service
