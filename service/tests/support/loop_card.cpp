/*
 * Builds a test drive from shell tools: create checks for root, loop devices and programs, makes
 * an image of options.size bytes (optionally on a sized tmpfs), partitions it if asked, attaches
 * it, waits for the partition node and formats exFAT. Since create returns early out of a
 * unique_ptr, a half-built card is torn down by the same destructor that undoes a finished one.
 */
#include "support/loop_card.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "corvane/platform/drive_number.h"

namespace corvane::service::testing {
namespace fs = std::filesystem;

namespace {

// Output and errors are discarded; success means the shell command exited with status 0.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Returns stdout with trailing newlines removed; nullopt only when popen itself fails, so a
// failing command yields whatever it printed.
std::optional<std::string> output_of(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// Asks the shell whether the name resolves to a command.
bool has_program(const std::string& name) { return run("command -v " + name); }

std::string device_name(const std::string& device) { return fs::path(device).filename().string(); }

}  // namespace

// The fifth field of each mountinfo line is the mount point; it must equal path's string exactly.
bool is_mount_point(const fs::path& path) {
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mountinfo, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, target;
    fields >> id >> parent >> device >> root >> target;
    if (target == path.string()) return true;
  }
  return false;
}

std::expected<std::unique_ptr<LoopCard>, std::string> LoopCard::create(Options options) {
  if (::geteuid() != 0) return std::unexpected("loop devices and mounts need root");
  if (!fs::exists("/dev/loop-control")) return std::unexpected("this machine has no loop devices");
  for (const char* program : {"losetup", "sfdisk", "mkfs.exfat", "mount.exfat-fuse"}) {
    if (!has_program(program)) return std::unexpected(std::string(program) + " is not installed");
  }

  // new rather than make_unique, since the constructor is private.
  std::unique_ptr<LoopCard> card(new LoopCard());
  card->options_ = options;
  if (options.image_room) {
    card->image_room_ = card->folder_.path() / "room";
    fs::create_directory(card->image_room_);
    if (!run("mount -t tmpfs -o size=" + std::to_string(*options.image_room) + " corvane-card-room " +
             card->image_room_.string())) {
      // Cleared so the destructor does not unmount a room that was never mounted.
      card->image_room_.clear();
      return std::unexpected("no memory file system could be mounted for the image");
    }
  }
  card->image_ = (card->image_room_.empty() ? card->folder_.path() : card->image_room_) / "card.img";
  card->mount_point_ = card->folder_.path() / "mnt";
  fs::create_directory(card->mount_point_);
  std::ofstream(card->image_).close();
  fs::resize_file(card->image_, options.size);

  const bool partitioned = options.layout == Layout::mbr_partition;
  // One partition starting at sector 2048, written into the image before it is attached.
  if (partitioned && !run("echo 'start=2048, type=7' | sfdisk -q " + card->image_.string())) {
    return std::unexpected("sfdisk could not write a partition table");
  }
  // -f picks a free device, --show prints its name, and -P makes the kernel scan the partition
  // table.
  const auto device = output_of(std::string("losetup -f --show ") + (partitioned ? "-P " : "") + card->image_.string());
  if (!device || !device->starts_with("/dev/loop")) return std::unexpected("no free loop device");
  card->device_ = *device;

  if (partitioned) {
    // Waits up to 20 × 50 ms = 1 s for the partition to appear.
    for (int wait = 0; wait < 20 && !card->has_partition_device(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!card->has_partition_device())
      return std::unexpected("the kernel made no partition device for the loop device");
  }
  if (options.exfat && !run("mkfs.exfat -L CARD " + card->volume_device())) {
    return std::unexpected("mkfs.exfat failed on " + card->volume_device());
  }
  return card;
}

// Order matters: the file system comes off before the loop device is detached, and the device
// before the memory file system holding its image; up to 20 unmount attempts, pausing 100 ms after
// each failure.
LoopCard::~LoopCard() {
  for (int attempt = 0; attempt < 20 && is_mounted(); ++attempt) {
    if (!run("umount " + mount_point_.string())) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // A test may have detached the device already; then the number may serve someone else by now.
  if (is_attached()) run("losetup -d " + device_);
  if (!image_room_.empty()) run("umount " + image_room_.string());
}

std::string LoopCard::volume_device() const {
  return options_.layout == Layout::mbr_partition ? device_ + "p1" : device_;
}

std::optional<std::uint32_t> LoopCard::drive_number() const {
  return platform::drive_number_for_device_name(device_name(device_));
}

bool LoopCard::mount() { return run("mount.exfat-fuse " + volume_device() + " " + mount_point_.string()); }

bool LoopCard::is_mounted() const { return is_mount_point(mount_point_); }

// The device counts as ours only while sysfs names our image, in canonical form, as its backing
// file.
bool LoopCard::is_attached() const {
  if (device_.empty()) return false;
  std::ifstream backing("/sys/block/" + device_name(device_) + "/loop/backing_file");
  std::string file;
  return std::getline(backing, file) && file == fs::weakly_canonical(image_).string();
}

bool LoopCard::has_partition_device() const {
  const std::string name = device_name(device_);
  struct stat status {};
  // Both the sysfs entry and the device node for p1 must exist.
  return fs::exists("/sys/block/" + name + "/" + name + "p1") && ::stat((device_ + "p1").c_str(), &status) == 0;
}

}  // namespace corvane::service::testing
