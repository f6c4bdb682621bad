#pragma once
// The format check and the fake format: inverting the first 2 MiB of a physical drive, which a second run
// undoes exactly.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "fake_format/disk_error.h"

namespace corvane::service {

inline constexpr std::size_t kCheckWindowSize = 66048;   // 64 KiB + 512: room for every signature
inline constexpr std::size_t kFakeFormatSize = 2097152;  // 2 MiB from byte 0

struct FormatStatus {
  enum class Kind { fake_formatted, normal_disk, unknown_format };
  Kind kind;
  std::string signature;  // empty for unknown_format

  // NormalDisk { signature: "MBR (55 AA)" }, FakeFormatted { signature: "..." } or UnknownFormat.
  std::string text() const;
};

std::expected<FormatStatus, DiskError> check_format(std::uint32_t drive_number);
std::expected<std::uint64_t, DiskError> fake_format(std::uint32_t drive_number);

// The same on a drive reached by its path (tests reach image files this way on Windows).
std::expected<FormatStatus, DiskError> check_format_at(const std::string& path);
std::expected<std::uint64_t, DiskError> fake_format_at(const std::string& path, std::uint32_t drive_number);

}  // namespace corvane::service
