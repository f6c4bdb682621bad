/*
 * Tests mount-point lookup and volume mounting on Linux against the fixture's card. The card is
 * mounted at card->mount_point(), while card->folder() is a plain directory outside any card.
 * Further tests add a tmpfs whose source looks like a network share and a bind mount of the card,
 * then check that unmount, remount and eject work and name the path when they fail.
 */
#include <sys/mount.h>

#include <filesystem>
#include <fstream>

#include "corvane/platform/mount_points.h"
#include "corvane/platform/volume_mounting.h"
#include "linux_card_fixture.h"

namespace corvane::platform {
namespace {
namespace fs = std::filesystem;

using MountPointsLinux = LinuxCardTest;

// find_mount_point walks up from the nested folder to the card's root, and that root resolves to
// itself. device_of_mount_point gives the loop device behind it.
TEST_F(MountPointsLinux, NestedFolderLivesOnTheCardsMountPoint) {
  const auto nested = card->mount_point() / "DCIM" / "100CANON";
  fs::create_directories(nested);
  EXPECT_EQ(find_mount_point(nested.string()), card->mount_point().string());
  EXPECT_EQ(find_mount_point(card->mount_point().string()), card->mount_point().string());
  EXPECT_EQ(is_mount_point(card->mount_point().string()), true);
  EXPECT_EQ(is_mount_point(nested.string()), false);
  EXPECT_EQ(device_of_mount_point(card->mount_point().string()), card->device());
}

// A plain folder is not a mount point, and the error quotes its path. A path that does not exist
// yields no mount point at all.
TEST_F(MountPointsLinux, FolderOutsideAnyCardIsNoMountPoint) {
  EXPECT_EQ(is_mount_point(card->folder().string()), false);
  const auto device = device_of_mount_point(card->folder().string());
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error(), "\"" + card->folder().string() + "\" is not a mount point");
  EXPECT_FALSE(find_mount_point((card->folder() / "missing").string()));
}

// The tmpfs is reported by its source string as given. The bind mount is reported by the card's
// device, and a folder lookup stops at the bind mount itself, not at the card's mount point.
TEST_F(MountPointsLinux, BindAndNetworkStyleSourcesAreReportedAsMounted) {
  const auto share = card->folder() / "share";
  fs::create_directory(share);
  ASSERT_EQ(::mount("//server/share", share.c_str(), "tmpfs", 0, "size=1m"), 0);
  const auto bound = card->folder() / "bound";
  fs::create_directory(bound);
  ASSERT_EQ(::mount(card->mount_point().c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0);

  EXPECT_EQ(device_of_mount_point(share.string()), "//server/share");
  EXPECT_EQ(is_mount_point(share.string()), true);
  EXPECT_EQ(device_of_mount_point(bound.string()), card->device());
  EXPECT_EQ(find_mount_point((bound / "x").parent_path().string()), bound.string());

  ::umount(bound.c_str());
  ::umount(share.c_str());
}

using VolumeMountingLinux = LinuxCardTest;

// unmount_volume returns a record of the mount, whose source is the device. Handing that record
// back to mount_volume restores the volume, and the file written before unmounting is still
// readable.
TEST_F(VolumeMountingLinux, UnmountThenMountPutsTheSameVolumeBack) {
  std::ofstream(card->mount_point() / "clip.mov") << "frames";
  auto unmounted = unmount_volume(card->mount_point().string());
  ASSERT_TRUE(unmounted) << unmounted.error();
  EXPECT_EQ(unmounted->source, card->device());
  EXPECT_EQ(is_mount_point(card->mount_point().string()), false);

  auto mounted = mount_volume(*unmounted, card->mount_point().string());
  ASSERT_TRUE(mounted) << mounted.error();
  EXPECT_EQ(is_mount_point(card->mount_point().string()), true);
  std::string content;
  std::getline(std::ifstream(card->mount_point() / "clip.mov"), content);
  EXPECT_EQ(content, "frames");
}

TEST_F(VolumeMountingLinux, FailuresNameThePath) {
  const auto folder = card->folder().string();
  EXPECT_EQ(unmount_volume(folder).error(), "Could not find the mount of " + folder);
  EXPECT_EQ(mount_volume({"/dev/null", "exfat", ""}, folder).error(), "Failed to mount " + folder);
  EXPECT_EQ(eject_volume("").error(), "Failed to eject ");
  EXPECT_EQ(eject_volume(folder).error(), "Failed to eject " + folder);
}

// Ejecting a loop card both unmounts it and detaches its loop device.
TEST_F(VolumeMountingLinux, EjectOfALoopCardUnmountsAndDetachesIt) {
  ASSERT_TRUE(eject_volume(card->mount_point().string()));
  EXPECT_EQ(is_mount_point(card->mount_point().string()), false);
  EXPECT_FALSE(card->is_attached());
}

}  // namespace
}  // namespace corvane::platform
