#pragma once
// A camera card for tests: an image file with an exFAT filesystem on a free loop device, mounted through
// exfat-fuse under a private temporary folder. Everything it set up is torn down by its destructor.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace corvane::testing {

class LoopCard {
public:
  // The reason the machine cannot give a loop card (not root, no loop control, no exFAT tools), or nothing.
  static std::optional<std::string> unavailable_reason();

  static std::expected<std::unique_ptr<LoopCard>, std::string> create(const std::string& label,
                                                                      std::uint64_t size_mib = 16);
  ~LoopCard();
  LoopCard(const LoopCard&) = delete;
  LoopCard& operator=(const LoopCard&) = delete;

  const std::string& device() const { return device_; }       // "/dev/loop3"
  std::string disk_name() const;                              // "loop3"
  std::uint32_t drive_number() const;
  const std::filesystem::path& mount_point() const { return mount_point_; }
  const std::filesystem::path& image() const { return image_; }
  const std::filesystem::path& folder() const { return folder_; }

  std::expected<void, std::string> mount();
  void unmount();
  // Whether the loop device still serves this card's image (an eject detaches it).
  bool is_attached() const;
  // Puts the image behind a free loop device again after an eject, as re-inserting a card does.
  std::expected<void, std::string> reattach();

private:
  LoopCard() = default;
  std::filesystem::path folder_;
  std::filesystem::path image_;
  std::filesystem::path mount_point_;
  std::string device_;
};

// Runs a shell command line; its standard output, or the failure with the command.
std::expected<std::string, std::string> run_command(const std::string& command_line);

}  // namespace corvane::testing
