#pragma once
// A made-up sysfs tree for the drive guards: whole drives placed under devices/ where their bus puts them,
// with the block/ and dev/block/ links the kernel makes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::testing {

// Device paths below devices/ as the kernel lays them out for each kind of drive.
namespace sysfs_paths {
inline constexpr std::string_view usb = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
inline constexpr std::string_view firewire = "pci0000:00/0000:00:1e.0/0000:05:00.0/fw1/fw1.0/host7/target7:0:0/7:0:0:0";
inline constexpr std::string_view sata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
inline constexpr std::string_view nvme = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";
inline constexpr std::string_view mmc_card = "platform/fe320000.mmc/mmc_host/mmc0/mmc0:aaaa";
inline constexpr std::string_view loop = "virtual";
}  // namespace sysfs_paths

class SysfsFixture {
 public:
  explicit SysfsFixture(std::filesystem::path root) : root_(std::move(root)) {}

  // device_number is the "major:minor" text of the drive; mmc_type is device/type of a card in an MMC host.
  void add_disk(std::string_view name, std::string_view device_path, bool removable, std::string_view device_number,
                std::optional<std::string_view> mmc_type = std::nullopt);

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace corvane::testing
