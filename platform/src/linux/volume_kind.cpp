/*
 * Maps blkid filesystem names to the names the rest of the app uses, and decodes the \xNN escapes
 * found in udev link names.
 */
#include "volume_kind.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace corvane::platform {

std::string normalised_volume_kind(std::string_view type, std::string_view version) {
  // FAT12 and FAT16 both become fat, and only version FAT32 gets its own name.
  if (type == "vfat" || type == "msdos") return version == "FAT32" ? "fat32" : "fat";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRenamed{{
      {"ntfs3", "ntfs"}, {"ntfs-3g", "ntfs"}, {"hfsplus", "hfs"}, {"exfat-fuse", "exfat"}}};
  for (const auto& [linux_name, windows_name] : kRenamed) {
    if (type == linux_name) return std::string(windows_name);
  }
  std::string kind(type);
  std::ranges::transform(kind, kind.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return kind;
}

std::string decode_udev_escapes(std::string_view name) {
  std::string decoded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned value = 0;
    // An escape needs a backslash, an x and two hex digits. "My\x20Disk" becomes "My Disk", while
    // an incomplete escape such as a trailing "\x2" is copied as it is.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::from_chars(name.data() + i + 2, name.data() + i + 4, value, 16).ptr == name.data() + i + 4) {
      decoded.push_back(static_cast<char>(value));
      // This skips the x and both digits, and the loop's increment steps past the backslash.
      i += 3;
    } else {
      decoded.push_back(name[i]);
    }
  }
  return decoded;
}

}  // namespace corvane::platform
