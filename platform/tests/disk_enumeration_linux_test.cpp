/*
 * Tests Linux disk enumeration against a loop-backed exFAT card from LinuxCardTest, and also tests
 * the pure helpers that map filesystem names and decode udev escapes. Each fixture test starts
 * with the card mounted as "A001" and CORVANE_ALLOW_LOOP_DEVICES set. Each test then unmounts the
 * card, overwrites its start or unsets the flag, and calls enumerate_disks again to see how the
 * listing changes. The two lookup helpers return null when nothing matches, so a test can assert
 * either presence or absence.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "corvane/platform/disk_enumeration.h"
#include "corvane/platform/linux/unique_fd.h"
#include "linux_card_fixture.h"
#include "volume_kind.h"

namespace corvane::platform {
namespace {

// Matches the path exactly. Raw drives are listed with an empty path, so only a mounted volume can
// match a real mount point.
const EnumeratedDisk* find_by_path(const std::vector<EnumeratedDisk>& disks, const std::string& path) {
  auto found = std::ranges::find(disks, path, &EnumeratedDisk::path);
  return found == disks.end() ? nullptr : &*found;
}

const EnumeratedDisk* find_raw(const std::vector<EnumeratedDisk>& disks, std::uint32_t number) {
  // Needs both the unformatted flag and the number, so a formatted volume on the same drive never
  // counts as a raw drive.
  auto found = std::ranges::find_if(disks, [&](const auto& d) { return d.unformatted && d.drive_number == number; });
  return found == disks.end() ? nullptr : &*found;
}

// What the fake format does to a card: every bit of the first 2 MiB inverted.
void invert_start_of(const std::string& device) {
  // O_SYNC makes each write finish at the device before pwrite returns, so the next enumeration
  // reads the changed bytes.
  UniqueFd fd(::open(device.c_str(), O_RDWR | O_SYNC));
  ASSERT_TRUE(fd);
  std::vector<unsigned char> bytes(2 * 1024 * 1024);
  ASSERT_EQ(::pread(fd.get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  // Inversion undoes itself: doing it twice gives back the original bytes.
  for (auto& byte : bytes) byte = static_cast<unsigned char>(~byte);
  ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
}

using DiskEnumerationLinux = LinuxCardTest;

// The card is found by its mount point string, because listed volumes carry their mount path.
TEST_F(DiskEnumerationLinux, MountedExfatCardIsListedWithLabelKindPathAndDriveNumber) {
  auto disks = enumerate_disks();
  ASSERT_TRUE(disks) << disks.error();
  const auto* listed = find_by_path(*disks, card->mount_point().string());
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->name, "A001");
  EXPECT_EQ(listed->volume_kind, "exfat");  // the mount itself says "fuseblk"
  EXPECT_EQ(listed->drive_number, card->drive_number());
  EXPECT_FALSE(listed->unformatted);
  EXPECT_EQ(find_raw(*disks, card->drive_number()), nullptr) << "a drive with a volume is not also raw";
}

// After unmounting and inverting the first 2 MiB, the card has no volume it can recognise. It must
// then appear as a raw entry with a fixed name, kind "raw" and an empty path. Once the flag is
// unset, the same drive must vanish, so the flag also controls whether raw loop drives are listed.
TEST_F(DiskEnumerationLinux, FakeFormattedCardIsListedAsRawDriveOnlyWhileLoopDevicesAreAdmitted) {
  card->unmount();
  invert_start_of(card->device());

  auto disks = enumerate_disks();
  ASSERT_TRUE(disks) << disks.error();
  const auto* raw = find_raw(*disks, card->drive_number());
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->name, "Unformatted Disk");
  EXPECT_EQ(raw->volume_kind, "raw");
  EXPECT_EQ(raw->path, "");

  ::unsetenv("CORVANE_ALLOW_LOOP_DEVICES");
  disks = enumerate_disks();
  ASSERT_TRUE(disks) << disks.error();
  EXPECT_EQ(find_raw(*disks, card->drive_number()), nullptr);
}

TEST_F(DiskEnumerationLinux, LoopVolumesAreNotListedWithoutTheFlag) {
  ::unsetenv("CORVANE_ALLOW_LOOP_DEVICES");
  auto disks = enumerate_disks();
  ASSERT_TRUE(disks) << disks.error();
  EXPECT_EQ(find_by_path(*disks, card->mount_point().string()), nullptr);
}

// Both cards are unmounted, so neither has a volume and both must appear as raw drives. The loop
// records whether a raw entry has already been seen, which fails the test if any volume comes
// after one. The collected raw numbers must be in ascending order.
TEST_F(DiskEnumerationLinux, RawDrivesFollowVolumesInAscendingNumber) {
  auto second = testing::LoopCard::create("B002");
  ASSERT_TRUE(second) << second.error();
  card->unmount();
  (*second)->unmount();
  auto disks = enumerate_disks();
  ASSERT_TRUE(disks) << disks.error();
  std::vector<std::uint32_t> raw_numbers;
  bool raw_seen = false;
  for (const auto& disk : *disks) {
    if (disk.unformatted) {
      raw_numbers.push_back(disk.drive_number);
      raw_seen = true;
    } else {
      EXPECT_FALSE(raw_seen) << "volume " << disk.path << " after a raw drive";
    }
  }
  EXPECT_TRUE(std::ranges::is_sorted(raw_numbers));
  EXPECT_NE(find_raw(*disks, card->drive_number()), nullptr);
  EXPECT_NE(find_raw(*disks, (*second)->drive_number()), nullptr);
}

// This test has no fixture, so it sets the flag itself. It unsets the flag straight after the
// call, before any ASSERT could return early and leave it set.
TEST(DiskEnumerationSystemDisk, DiskHoldingRootIsNeverListed) {
  ::setenv("CORVANE_ALLOW_LOOP_DEVICES", "1", 1);
  auto disks = enumerate_disks();
  ::unsetenv("CORVANE_ALLOW_LOOP_DEVICES");
  ASSERT_TRUE(disks) << disks.error();
  struct stat root {};
  ASSERT_EQ(::stat("/", &root), 0);
  for (const auto& disk : *disks) {
    EXPECT_NE(disk.path, "/");
    // Raw drives have no path to stat.
    if (disk.path.empty()) continue;
    struct stat volume {};
    ASSERT_EQ(::stat(disk.path.c_str(), &volume), 0) << disk.path;
    // Equal st_dev means the listed path sits on the same filesystem as "/".
    EXPECT_NE(volume.st_dev, root.st_dev) << disk.path << " lies on the root filesystem";
  }
}

// The vfat kind depends on the version: FAT32 gives "fat32", while FAT16 and FAT12 give "fat".
// Both ntfs and ntfs3 give "ntfs", and the upper-case "EXT4" comes out lower-cased.
TEST(VolumeKind, LinuxNamesBecomeWindowsNames) {
  const struct {
    const char* type;
    const char* version;
    const char* kind;
  } cases[] = {{"vfat", "FAT32", "fat32"}, {"vfat", "FAT16", "fat"}, {"vfat", "FAT12", "fat"},
               {"exfat", "1.0", "exfat"},  {"ntfs", "", "ntfs"},     {"ntfs3", "", "ntfs"},
               {"udf", "2.01", "udf"},     {"hfsplus", "", "hfs"},   {"EXT4", "1.0", "ext4"}};
  for (const auto& c : cases) EXPECT_EQ(normalised_volume_kind(c.type, c.version), c.kind) << c.type;
}

// A \x escape followed by two hex digits becomes that byte. The truncated "\x2" stays as it is,
// and text without escapes passes through unchanged.
TEST(VolumeKind, UdevEscapesAreDecoded) {
  EXPECT_EQ(decode_udev_escapes("EOS\\x20DIGITAL"), "EOS DIGITAL");
  EXPECT_EQ(decode_udev_escapes("A\\x2fB\\x5c"), "A/B\\");
  EXPECT_EQ(decode_udev_escapes("cut\\x2"), "cut\\x2");
  EXPECT_EQ(decode_udev_escapes("PLAIN"), "PLAIN");
}

}  // namespace
}  // namespace corvane::platform
