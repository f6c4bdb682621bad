#pragma once
// A camera card for tests: an image file behind a loop device, with an exFAT file system mounted through
// exfat-fuse. Everything it attaches or mounts it takes away again, and nothing else.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace corvane::service::testing {

class LoopCard {
 public:
  enum class Layout {
    whole_disk,     // the file system starts at byte 0 of the drive
    mbr_partition,  // an MBR partition table with one exFAT partition
  };
  struct Options {
    std::uint64_t size = 16 * 1024 * 1024;
    Layout layout = Layout::whole_disk;
    bool exfat = true;
    // Puts the image on a memory file system of this many bytes, so that writes the image has no room for
    // fail once they are flushed to it (a sparse image may be larger than its room).
    std::optional<std::uint64_t> image_room = std::nullopt;
  };

  // The card, or why none can be made on this machine (the caller skips with that text).
  static std::expected<std::unique_ptr<LoopCard>, std::string> create(Options options);
  ~LoopCard();
  LoopCard(const LoopCard&) = delete;
  LoopCard& operator=(const LoopCard&) = delete;

  const std::string& device() const { return device_; }  // /dev/loopN
  std::string volume_device() const;                     // the partition, or the drive itself
  std::optional<std::uint32_t> drive_number() const;
  const std::filesystem::path& image() const { return image_; }
  const std::filesystem::path& mount_point() const { return mount_point_; }

  bool mount();  // false when the file system is not recognised
  bool is_mounted() const;
  bool is_attached() const;  // the loop device still serves our image
  bool has_partition_device() const;

 private:
  LoopCard() = default;

  TempDir folder_;
  Options options_;
  std::filesystem::path image_;
  std::filesystem::path mount_point_;
  std::string device_;
  std::filesystem::path image_room_;  // mount point of the memory file system holding the image, if any
};

// Whether a mount point is in the current mount table.
bool is_mount_point(const std::filesystem::path& path);

}  // namespace corvane::service::testing
