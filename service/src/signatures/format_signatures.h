#pragma once
// The on-disk marks of partition tables and file systems that tell a normal drive from an inverted one.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace corvane::service {

struct FormatSignature {
  std::string_view name;
  std::string_view pattern;  // raw bytes
  std::size_t offset;        // from the first byte of the physical drive
};

// Scanned in this order; the first match wins.
extern const std::array<FormatSignature, 21> kFormatSignatures;

// The name of the first row whose pattern lies at its offset; rows that do not fit in data are skipped.
std::optional<std::string_view> detect_signature(std::span<const std::byte> data);

}  // namespace corvane::service
