#pragma once
// A camera card for tests: an image file on a free loop device, with an exFAT file system mounted through
// exfat-fuse under a private temporary folder. Everything it attaches or mounts it takes away again, and
// nothing else.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "temp_dir.h"

namespace corvane::testing {

class LoopCard {
public:
  enum class Layout {
    whole_disk,     // the file system starts at byte 0 of the drive
    mbr_partition,  // an MBR partition table with one exFAT partition
  };
  struct Options {
    std::string label = "CARD";
    std::uint64_t size = 16 * 1024 * 1024;
    Layout layout = Layout::whole_disk;
    bool exfat = true;
    bool mounted = false;
    // Puts the image on a memory file system of this many bytes, so that writes the image has no room for
    // fail once they are flushed to it (a sparse image may be larger than its room).
    std::optional<std::uint64_t> image_room = std::nullopt;
  };

  // The reason the machine cannot give a loop card (not root, no loop control, no exFAT tools), or nothing.
  static std::optional<std::string> unavailable_reason();

  // The card, or why none can be made here (callers skip with that text). Its device always lies inside the
  // drive-number scheme.
  static std::expected<std::unique_ptr<LoopCard>, std::string> create(const Options& options);
  // A mounted whole-disk exFAT card.
  static std::expected<std::unique_ptr<LoopCard>, std::string> create(const std::string& label,
                                                                      std::uint64_t size_mib = 16);
  ~LoopCard();
  LoopCard(const LoopCard&) = delete;
  LoopCard& operator=(const LoopCard&) = delete;

  const std::string& device() const { return device_; }  // "/dev/loop3"
  std::string disk_name() const;                         // "loop3"
  std::string volume_device() const;                     // the partition, or the drive itself
  std::uint32_t drive_number() const;
  const std::filesystem::path& mount_point() const { return mount_point_; }
  const std::filesystem::path& image() const { return image_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  std::expected<void, std::string> mount();  // fails when the file system is not recognised
  void unmount();
  bool is_mounted() const;
  // Whether the loop device still serves this card's image (an eject detaches it).
  bool is_attached() const;
  bool has_partition_device() const;
  // Puts the image behind a free loop device again after an eject, as re-inserting a card does.
  std::expected<void, std::string> reattach();

private:
  LoopCard() = default;
  void wait_for_partition_device() const;

  TempDir folder_;
  Options options_;
  std::filesystem::path image_;
  std::filesystem::path mount_point_;
  std::string device_;
  std::filesystem::path image_room_;  // mount point of the memory file system holding the image, if any
};

// Runs a shell command line; its standard output, or the failure with the command.
std::expected<std::string, std::string> run_command(const std::string& command_line);

}  // namespace corvane::testing
