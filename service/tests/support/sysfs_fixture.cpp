/*
 * Builds a fake sysfs tree under root_ for tests. add_disk writes a drive's removable, dev and
 * optional device/type files below devices/, then links the drive from block/ and dev/block/. All
 * links are relative, so the tree still resolves wherever root_ lies.
 */
#include "support/sysfs_fixture.h"

#include <fstream>

namespace corvane::testing {
namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders first, and ends the text with a newline as kernel attribute
// files do.
void write_text(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << '\n';
}

}  // namespace

void SysfsFixture::add_disk(std::string_view name, std::string_view device_path, bool removable,
                            std::string_view device_number, std::optional<std::string_view> mmc_type) {
  // For example, name "sdb" with sysfs_paths::usb gives devices/<usb path>/block/sdb.
  const fs::path relative = fs::path("devices") / device_path / "block" / name;
  const fs::path disk = root_ / relative;
  write_text(disk / "removable", removable ? "1" : "0");
  write_text(disk / "dev", device_number);
  if (mmc_type) write_text(disk / "device" / "type", *mmc_type);
  fs::create_directories(root_ / "block");
  // block/ lies one level below root_, so the link climbs one ".." to reach devices/.
  fs::create_directory_symlink(fs::path("..") / relative, root_ / "block" / name);
  fs::create_directories(root_ / "dev" / "block");
  // dev/block/ is two levels deep, so this link climbs two. It is named by the "major:minor" text,
  // which lets lookups go from a device number to the drive.
  fs::create_directory_symlink(fs::path("../..") / relative, root_ / "dev" / "block" / device_number);
}

}  // namespace corvane::testing
