#pragma once
// Linux filesystem names in the app's (Windows) vocabulary.
#include <string>
#include <string_view>

namespace corvane::platform {

// blkid's TYPE (and VERSION for FAT) → "fat32", "fat", "exfat", "ntfs", "udf", "hfs"; others lower-cased.
std::string normalised_volume_kind(std::string_view type, std::string_view version);

// udev link names escape blanks and other bytes as "\x20".
std::string decode_udev_escapes(std::string_view name);

}  // namespace corvane::platform
