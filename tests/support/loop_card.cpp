/*
 * Builds and tears down loop-device camera cards by running losetup, sfdisk, mkfs.exfat and
 * mount.exfat-fuse through run_command, which captures combined output and turns a nonzero exit
 * into an error. create checks unavailable_reason, optionally mounts a tmpfs for the image, makes
 * the image, partitions it if asked, then calls reattach, formats and mounts in that order. An
 * early error return destroys the half-made card, whose destructor undoes what had been done.
 * reattach records device_, from which disk_name, volume_device and drive_number all derive, so
 * these only hold after it has succeeded.
 */
#include "loop_card.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "corvane/platform/drive_number.h"

namespace corvane::testing {
namespace fs = std::filesystem;

namespace {

// Wraps the text in single quotes, so a path with spaces reaches the shell as one word.
std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

// Read from the mount table rather than by path, so that a FUSE mount whose daemon died still counts.
bool is_mount_target(const fs::path& path) {
  // The fifth field of each mountinfo line is the mount point. It is compared with the path's
  // exact string.
  std::ifstream mountinfo("/proc/self/mountinfo");
  for (std::string line; std::getline(mountinfo, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, target;
    fields >> id >> parent >> device >> root >> target;
    if (target == path.string()) return true;
  }
  return false;
}

}  // namespace

std::expected<std::string, std::string> run_command(const std::string& command_line) {
  // Appends 2>&1, so error text reaches the captured output and the error message.
  std::unique_ptr<FILE, decltype(&::pclose)> pipe(::popen((command_line + " 2>&1").c_str(), "r"), &::pclose);
  if (!pipe) return std::unexpected("cannot run: " + command_line);
  std::string output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
  // release() hands the stream to this explicit pclose, so the unique_ptr does not close it a
  // second time. A nonzero exit status becomes an error that carries the command and its output.
  const int status = ::pclose(pipe.release());
  if (status != 0) return std::unexpected(command_line + " failed: " + output);
  return output;
}

std::optional<std::string> LoopCard::unavailable_reason() {
  // Checks in order and reports only the first problem: root, loop control, then each tool at its
  // fixed path.
  if (::geteuid() != 0) return "needs root for loop devices and mounts";
  if (!fs::exists("/dev/loop-control")) return "no loop device support (/dev/loop-control missing)";
  for (const char* tool :
       {"/usr/sbin/losetup", "/usr/sbin/sfdisk", "/usr/sbin/mkfs.exfat", "/usr/sbin/mount.exfat-fuse"}) {
    if (!fs::exists(tool)) return std::string("missing ") + tool;
  }
  return std::nullopt;
}

std::expected<std::unique_ptr<LoopCard>, std::string> LoopCard::create(const std::string& label,
                                                                       std::uint64_t size_mib) {
  // Converts MiB to bytes: the default 16 gives 16777216. The card is whole-disk exFAT and
  // mounted.
  return create(Options{.label = label, .size = size_mib * 1024 * 1024, .mounted = true});
}

std::expected<std::unique_ptr<LoopCard>, std::string> LoopCard::create(const Options& options) {
  if (auto reason = unavailable_reason()) return std::unexpected(*reason);
  std::unique_ptr<LoopCard> card(new LoopCard);
  card->options_ = options;
  // The tmpfs limit is options.image_room bytes, and image_room_ is set only after the mount
  // succeeds, so the destructor unmounts only a room that exists.
  if (options.image_room) {
    const fs::path room = card->folder() / "room";
    fs::create_directory(room);
    const auto mounted = run_command("mount -t tmpfs -o size=" + std::to_string(*options.image_room) +
                                     " corvane-card-room " + shell_quoted(room.string()));
    if (!mounted) return std::unexpected(mounted.error());
    card->image_room_ = room;
  }
  card->image_ = (card->image_room_.empty() ? card->folder() : card->image_room_) / "card.img";
  card->mount_point_ = card->folder() / "mnt";
  fs::create_directory(card->mount_point_);
  std::ofstream(card->image_).close();
  // Sizes the still-empty file to options.size without writing any data.
  fs::resize_file(card->image_, options.size);

  if (options.layout == Layout::mbr_partition) {
    // Writes a single-partition table starting at sector 2048 into the image before it is
    // attached.
    const auto partitioned = run_command("echo 'start=2048, type=7' | sfdisk -q " + shell_quoted(card->image_.string()));
    if (!partitioned) return std::unexpected(partitioned.error());
  }
  // The partition must exist before attaching, because -P makes the kernel read the table as it
  // attaches.
  if (auto attached = card->reattach(); !attached) return std::unexpected(attached.error());
  if (options.exfat) {
    // Formats the partition for mbr_partition and the whole device otherwise, with the label
    // quoted.
    const auto made = run_command("mkfs.exfat -L " + shell_quoted(options.label) + " " + shell_quoted(card->volume_device()));
    if (!made) return std::unexpected(made.error());
  }
  if (options.mounted) {
    if (auto mounted = card->mount(); !mounted) return std::unexpected(mounted.error());
  }
  return card;
}

LoopCard::~LoopCard() {
  // Unmounts first, because the loop device cannot be given up while the file system on it is
  // mounted.
  unmount();
  // Detach only the device still backed by our image: an eject in the test may have detached it already,
  // and its number may serve someone else by now.
  if (is_attached()) (void)run_command("losetup -d " + shell_quoted(device_));
  // The room is unmounted last, after the device that used the image has been detached.
  if (!image_room_.empty()) (void)run_command("umount " + shell_quoted(image_room_.string()));
}

std::expected<void, std::string> LoopCard::reattach() {
  // losetup takes a free device and attaches it in one step, retrying when another process wins the race.
  const bool partitioned = options_.layout == Layout::mbr_partition;
  // -f --show picks a free device, attaches the image and prints the device path. -P is added only
  // for partitioned cards.
  const auto device = run_command(std::string("losetup -f --show ") + (partitioned ? "-P " : "") +
                                  shell_quoted(image_.string()));
  if (!device) return std::unexpected(device.error());
  // Keeps the output only up to its first line break, such as "/dev/loop3".
  device_ = device->substr(0, device->find_first_of("\r\n"));
  // drive_number() dereferences this same lookup without checking, so a device outside the scheme
  // is rejected here.
  if (!platform::drive_number_for_device_name(disk_name())) return std::unexpected(device_ + " lies outside the drive numbers");
  if (partitioned) {
    wait_for_partition_device();
    if (!has_partition_device()) return std::unexpected("the kernel made no partition device for " + device_);
  }
  return {};
}

std::string LoopCard::disk_name() const { return fs::path(device_).filename().string(); }

std::string LoopCard::volume_device() const {
  // For "/dev/loop3" with a partition this gives "/dev/loop3p1".
  return options_.layout == Layout::mbr_partition ? device_ + "p1" : device_;
}

std::uint32_t LoopCard::drive_number() const { return *platform::drive_number_for_device_name(disk_name()); }

std::expected<void, std::string> LoopCard::mount() {
  // A partition read again from a restored table gets its device node a moment later.
  if (options_.layout == Layout::mbr_partition) wait_for_partition_device();
  auto mounted = run_command("mount.exfat-fuse " + shell_quoted(volume_device()) + " " + shell_quoted(mount_point_.string()));
  if (!mounted) return std::unexpected(mounted.error());
  return {};
}

void LoopCard::unmount() {
  // A FUSE mount may still be busy for a moment after its last file was closed.
  for (int attempt = 0; attempt < 20 && is_mounted(); ++attempt) {
    if (!run_command("umount " + shell_quoted(mount_point_.string()))) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool LoopCard::is_mounted() const {
  return !mount_point_.empty() && is_mount_target(mount_point_);
}

// The device counts as attached only while sysfs names this card's canonical image path as its
// backing file. That is false once the device is detached or serves another file.
bool LoopCard::is_attached() const {
  if (device_.empty()) return false;
  std::ifstream backing("/sys/block/" + disk_name() + "/loop/backing_file");
  std::string backing_file;
  return std::getline(backing, backing_file) && backing_file == fs::weakly_canonical(image_).string();
}

void LoopCard::wait_for_partition_device() const {
  // Polls at most 20 times at 50 ms, which is 1 s, and returns early as soon as the partition
  // appears.
  for (int wait = 0; wait < 20 && !has_partition_device(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool LoopCard::has_partition_device() const {
  struct stat status {};
  // Needs both the kernel's sysfs entry for partition 1 and a device node at the matching /dev
  // path.
  return fs::exists("/sys/block/" + disk_name() + "/" + disk_name() + "p1") &&
         ::stat((device_ + "p1").c_str(), &status) == 0;
}

}  // namespace corvane::testing
