#include "loop_card.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "corvane/platform/drive_number.h"

namespace corvane::testing {
namespace fs = std::filesystem;

std::expected<std::string, std::string> run_command(const std::string& command_line) {
  std::unique_ptr<FILE, decltype(&::pclose)> pipe(::popen((command_line + " 2>&1").c_str(), "r"), &::pclose);
  if (!pipe) return std::unexpected("cannot run: " + command_line);
  std::string output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
  const int status = ::pclose(pipe.release());
  if (status != 0) return std::unexpected(command_line + " failed: " + output);
  return output;
}

std::optional<std::string> LoopCard::unavailable_reason() {
  if (::geteuid() != 0) return "needs root for loop devices and mounts";
  if (!fs::exists("/dev/loop-control")) return "no loop device support (/dev/loop-control missing)";
  for (const char* tool : {"/usr/sbin/mkfs.exfat", "/usr/sbin/mount.exfat-fuse", "/usr/sbin/losetup"}) {
    if (!fs::exists(tool)) return std::string("missing ") + tool;
  }
  return std::nullopt;
}

std::expected<std::unique_ptr<LoopCard>, std::string> LoopCard::create(const std::string& label,
                                                                       std::uint64_t size_mib) {
  std::unique_ptr<LoopCard> card(new LoopCard);
  std::string pattern = (fs::temp_directory_path() / "corvane-card-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::unexpected("mkdtemp failed");
  card->folder_ = pattern;
  card->image_ = card->folder_ / "card.img";
  card->mount_point_ = card->folder_ / "mnt";
  fs::create_directory(card->mount_point_);
  std::ofstream(card->image_).close();
  fs::resize_file(card->image_, size_mib * 1024 * 1024);
  if (auto made = run_command("mkfs.exfat -L '" + label + "' '" + card->image_.string() + "'"); !made) {
    return std::unexpected(made.error());
  }
  if (auto attached = card->reattach(); !attached) return std::unexpected(attached.error());
  if (auto mounted = card->mount(); !mounted) return std::unexpected(mounted.error());
  return card;
}

std::expected<void, std::string> LoopCard::mount() {
  auto mounted = run_command("mount.exfat-fuse '" + device_ + "' '" + mount_point_.string() + "'");
  if (!mounted) return std::unexpected(mounted.error());
  return {};
}

void LoopCard::unmount() {
  while (run_command("mountpoint -q '" + mount_point_.string() + "'")) {
    if (!run_command("umount '" + mount_point_.string() + "'")) break;
  }
}

std::expected<void, std::string> LoopCard::reattach() {
  // losetup takes a free device and attaches it in one step, retrying when another process wins the race.
  auto device = run_command("losetup -f --show '" + image_.string() + "'");
  if (!device) return std::unexpected(device.error());
  device_ = device->substr(0, device->find_first_of("\r\n"));
  return {};
}

bool LoopCard::is_attached() const {
  std::ifstream backing("/sys/block/" + disk_name() + "/loop/backing_file");
  std::string backing_file;
  std::getline(backing, backing_file);
  return backing_file == image_.string();
}

std::string LoopCard::disk_name() const { return fs::path(device_).filename().string(); }

std::uint32_t LoopCard::drive_number() const {
  return platform::drive_number_for_device_name(disk_name()).value_or(UINT32_MAX);
}

LoopCard::~LoopCard() {
  if (!mount_point_.empty()) unmount();
  // Detach only the device still backed by our image: an eject in the test may have detached it already.
  if (!device_.empty() && is_attached()) (void)run_command("losetup -d '" + device_ + "'");
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

}  // namespace corvane::testing
