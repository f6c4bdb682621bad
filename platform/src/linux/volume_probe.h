#pragma once
// A volume's superblock facts from libblkid; needs read access to the device.
#include <optional>
#include <string>

namespace corvane::platform {

struct ProbedVolume {
  std::string label;
  std::string type;     // blkid's TYPE ("vfat", "exfat", "ntfs")
  std::string version;  // "FAT32", "FAT16", ...
};

std::optional<ProbedVolume> probe_volume(const std::string& device);

}  // namespace corvane::platform
