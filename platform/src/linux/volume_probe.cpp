/*
 * Reads a block device's filesystem label, type and version through libblkid's superblock probing;
 * it returns nothing when the device cannot be opened or the probe does not succeed.
 */
#include "volume_probe.h"

#include <blkid/blkid.h>

#include <memory>

namespace corvane::platform {

std::optional<ProbedVolume> probe_volume(const std::string& device) {
  std::unique_ptr<blkid_struct_probe, decltype(&blkid_free_probe)> probe(
      blkid_new_probe_from_filename(device.c_str()), &blkid_free_probe);
  if (!probe) return std::nullopt;
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
  // Any nonzero result, including nothing detected, yields nullopt; a tag the probe did not report
  // comes back as an empty string.
  if (blkid_do_safeprobe(probe.get()) != 0) return std::nullopt;
  const auto value = [&](const char* name) -> std::string {
    const char* text = nullptr;
    return blkid_probe_lookup_value(probe.get(), name, &text, nullptr) == 0 && text ? text : "";
  };
  return ProbedVolume{value("LABEL"), value("TYPE"), value("VERSION")};
}

}  // namespace corvane::platform
