#include "block_devices.h"

#include <libmount/libmount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace corvane::platform::block_devices {
namespace fs = std::filesystem;
namespace {

const fs::path kSysClassBlock = "/sys/class/block";

std::string read_sysfs_text(const fs::path& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n");
  return text.substr(first, last - first + 1);
}

// "sdb1" → "sdb": a partition's sysfs folder sits inside its disk's folder.
std::optional<std::string> whole_disk_of_name(const std::string& name) {
  std::error_code error;
  const auto device_folder = fs::canonical(kSysClassBlock / name, error);
  if (error) return std::nullopt;
  if (fs::exists(device_folder / "partition", error)) return device_folder.parent_path().filename().string();
  return device_folder.filename().string();
}

void add_with_lower_layers(const std::string& disk, std::set<std::string>& disks) {
  if (!disks.insert(disk).second) return;
  std::error_code error;
  for (const auto& slave : fs::directory_iterator(kSysClassBlock / disk / "slaves", error)) {
    if (auto lower = whole_disk_of_name(slave.path().filename().string())) add_with_lower_layers(*lower, disks);
  }
}

bool loop_devices_allowed() {
  const char* flag = std::getenv("CORVANE_ALLOW_LOOP_DEVICES");
  return flag && std::string_view(flag) == "1";
}

// The bus shows in the resolved sysfs path: .../usb2/2-1/... or .../fw1/fw1.0/...
bool on_bus(const fs::path& device_folder, std::string_view bus_prefix) {
  for (const auto& component : device_folder) {
    const auto text = component.string();
    if (text.size() > bus_prefix.size() && text.starts_with(bus_prefix) &&
        std::isdigit(static_cast<unsigned char>(text[bus_prefix.size()]))) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> whole_disk_of_device(dev_t device) {
  const auto link = fs::path("/sys/dev/block") / (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  std::error_code error;
  const auto device_folder = fs::canonical(link, error);
  if (error) return std::nullopt;
  return whole_disk_of_name(device_folder.filename().string());
}

std::optional<std::string> whole_disk_of_path(std::string_view device_path) {
  struct stat status {};
  if (::stat(std::string(device_path).c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return std::nullopt;
  return whole_disk_of_device(status.st_rdev);
}

std::set<std::string> system_disks(libmnt_table* mounts) {
  std::set<std::string> disks;
  const auto add_source = [&](const char* source) {
    if (!source) return;
    if (auto disk = whole_disk_of_path(source)) add_with_lower_layers(*disk, disks);
  };
  for (const char* target : {"/", "/boot"}) {
    if (auto* fs = mnt_table_find_target(mounts, target, MNT_ITER_BACKWARD)) {
      add_source(mnt_fs_get_srcpath(fs));
      // "/dev/root" and similar aliases have no node; the device number in mountinfo still names the disk.
      if (auto disk = whole_disk_of_device(mnt_fs_get_devno(fs))) add_with_lower_layers(*disk, disks);
    }
  }
  std::unique_ptr<libmnt_table, decltype(&mnt_unref_table)> swaps(mnt_new_table(), &mnt_unref_table);
  if (swaps && mnt_table_parse_swaps(swaps.get(), nullptr) == 0) {
    std::unique_ptr<libmnt_iter, decltype(&mnt_free_iter)> iter(mnt_new_iter(MNT_ITER_FORWARD), &mnt_free_iter);
    libmnt_fs* swap = nullptr;
    while (mnt_table_next_fs(swaps.get(), iter.get(), &swap) == 0) add_source(mnt_fs_get_srcpath(swap));
  }
  return disks;
}

bool is_removable_media_disk(const std::string& disk) {
  if (disk.starts_with("loop")) return loop_devices_allowed();
  const auto disk_folder = kSysClassBlock / disk;
  if (read_sysfs_text(disk_folder / "removable") == "1") return true;
  std::error_code error;
  const auto device_folder = fs::canonical(disk_folder, error);
  if (error) return false;
  if (on_bus(device_folder, "usb") || on_bus(device_folder, "fw")) return true;
  // An SD card in an MMC host is removable media; soldered eMMC reports "MMC".
  return read_sysfs_text(disk_folder / "device" / "type") == "SD";
}

bool has_medium(const std::string& disk) {
  const auto size = read_sysfs_text(kSysClassBlock / disk / "size");
  return !size.empty() && size != "0";
}

DiskDescription describe_disk(const std::string& disk) {
  const auto device_folder = kSysClassBlock / disk / "device";
  if (auto card_name = trimmed(read_sysfs_text(device_folder / "name")); !card_name.empty()) {
    return {card_name, {}, card_name};  // MMC/SD: the card's product name, no vendor text
  }
  // SCSI inquiry data: the vendor padded to eight characters followed by the product, as the media name.
  const auto raw_vendor = read_sysfs_text(device_folder / "vendor");
  const auto model = trimmed(read_sysfs_text(device_folder / "model"));
  if (raw_vendor.empty() && model.empty()) return {};
  auto padded_vendor = raw_vendor.substr(0, 8);
  padded_vendor.resize(8, ' ');
  return {padded_vendor + model, trimmed(raw_vendor), model};
}

}  // namespace corvane::platform::block_devices
