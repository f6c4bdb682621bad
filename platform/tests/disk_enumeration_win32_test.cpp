// Runs under Wine, whose prefix has the volumes C: (the prefix's drive_c) and Z: (the Unix root).
#include <gtest/gtest.h>

#include <algorithm>

#include "corvane/platform/disk_enumeration.h"
#include "corvane/platform/mount_points.h"
#include "corvane/platform/volume_mounting.h"

namespace corvane::platform {
namespace {

// In the Wine prefix the system drive is C:, so no listed path may start with it. Paths carry no
// trailing backslash, and media, vendor and model stay empty. Z: must be listed as formatted, with
// a known filesystem kind in lower case.
TEST(DiskEnumerationWin32, ListsEveryVolumeButTheSystemDrive) {
  auto disks = enumerate_disks();
  ASSERT_TRUE(disks) << disks.error();
  for (const auto& disk : *disks) {
    EXPECT_FALSE(disk.path.starts_with("C:")) << disk.path;
    EXPECT_FALSE(disk.path.ends_with("\\")) << disk.path;
    EXPECT_TRUE(disk.media_name.empty() && disk.device_vendor.empty() && disk.device_model.empty());
  }
  auto z = std::ranges::find(*disks, std::string("Z:"), &EnumeratedDisk::path);
  ASSERT_NE(z, disks->end());
  EXPECT_FALSE(z->unformatted);
  EXPECT_NE(z->volume_kind, "Unknown Filesystem");
  EXPECT_TRUE(std::ranges::all_of(z->volume_kind, [](char c) { return !std::isupper(static_cast<unsigned char>(c)); }))
      << z->volume_kind;
}

// A folder resolves to its bare drive letter. The root counts as a mount point in lower case and
// with a trailing backslash, but a folder under it does not.
TEST(MountPointsWin32, FoldersResolveToTheirDriveRoot) {
  EXPECT_EQ(find_mount_point("C:\\windows\\system32"), "C:");
  EXPECT_EQ(find_mount_point("C:"), "C:");
  EXPECT_EQ(is_mount_point("C:"), true);
  EXPECT_EQ(is_mount_point("c:\\"), true);
  EXPECT_EQ(is_mount_point("C:\\windows"), false);
}

// A drive root maps to a volume GUID path, and a UNC share comes back unchanged. A plain folder
// fails with a message that quotes the path and the system error code.
TEST(MountPointsWin32, VolumeNamesAndNetworkPaths) {
  auto volume = device_of_mount_point("C:");
  ASSERT_TRUE(volume) << volume.error();
  EXPECT_TRUE(volume->starts_with("\\\\?\\Volume{")) << *volume;
  EXPECT_EQ(device_of_mount_point("\\\\server\\share"), "\\\\server\\share");
  EXPECT_EQ(device_of_mount_point("C:\\windows").error(),
            "GetVolumeNameForVolumeMountPoint failed for \"C:\\windows\" with error code: 4390");
}

// Each failure message ends with the path as given, so an empty path leaves only the trailing
// space.
TEST(VolumeMountingWin32, FailuresNameThePath) {
  EXPECT_EQ(eject_volume("").error(), "Failed to eject ");
  EXPECT_EQ(unmount_volume("C:\\windows").error(), "Could not get volume GUID for C:\\windows");
  EXPECT_EQ(mount_volume({"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\", {}, {}}, "C:\\nowhere").error(),
            "Failed to mount C:\\nowhere");
}

}  // namespace
}  // namespace corvane::platform
