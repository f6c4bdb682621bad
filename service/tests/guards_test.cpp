// The drive guards against made-up sysfs trees (Linux) and the system's own drive letters (Windows).
#include <gtest/gtest.h>

#include "guards/drive_guards.h"
#include "support/log_capture.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/sysfs_fixture.h"
#endif

namespace corvane::service {
namespace {

using testing::LogCapture;
using testing::TempDir;

// Turns a guard result into one comparable string: "passed" on success, or the error text
// otherwise. That way a failing expectation prints the refusal reason.
std::string refusal(const std::expected<void, SecurityError>& result) {
  return result ? "passed" : result.error().text();
}

TEST(PhysicalDriveGuard, NumbersAbove99AreRefusedOnTheirFullValue) {
  // 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1, a valid drive number, so the message
  // must show the whole value.
  EXPECT_EQ(refusal(validate_physical_drive(100)), "Invalid drive: Drive number 100 out of range (max 99)");
  EXPECT_EQ(refusal(validate_physical_drive(4294967297)),
            "Invalid drive: Drive number 4294967297 out of range (max 99)");
}

#ifndef _WIN32
namespace paths = testing::sysfs_paths;

// Builds a made-up sysfs tree in a temporary folder and gives that folder to the guards with loop
// devices not admitted. A test can flip allow_loop_devices on its own copy.
class LinuxGuards : public ::testing::Test {
 protected:
  TempDir folder_;
  testing::SysfsFixture sysfs_{folder_.path()};
  GuardSettings guards_{folder_.path(), false};

  // Each disk is given a name, a device path under the tree, a removable flag, a major:minor
  // number and, for the two MMC disks, a type. The expected messages below show drives 0 to 3
  // naming sda to sdd, 32 and 33 the MMC disks, 48 the NVMe disk and 64 the loop device.
  void SetUp() override {
    sysfs_.add_disk("sda", paths::sata, false, "8:0");
    sysfs_.add_disk("sdb", paths::usb, false, "8:16");
    sysfs_.add_disk("sdc", paths::firewire, false, "8:32");
    // sdd reports removable media although its path is an internal host, the case that passes on
    // the removable flag alone.
    sysfs_.add_disk("sdd", "pci0000:00/0000:00:1f.2/host2/target2:0:0/2:0:0:0", true, "8:48");
    // Both MMC disks sit under an MMC host. The SD type passes and the MMC type is refused as not
    // removable.
    sysfs_.add_disk("mmcblk0", paths::mmc_card, false, "179:0", "SD");
    sysfs_.add_disk("mmcblk1", "platform/fe330000.mmc/mmc_host/mmc1/mmc1:0001", false, "179:256", "MMC");
    sysfs_.add_disk("nvme0n1", paths::nvme, false, "259:0");
    sysfs_.add_disk("loop0", paths::loop, false, "7:0");
  }
};

TEST_F(LinuxGuards, CardsAndRemovableBusesPassInternalDrivesAreRefused) {
  // Drives 7 and 99 have no entry in the tree, so the query itself fails rather than any
  // removability rule.
  const std::vector<std::pair<std::uint64_t, std::string>> cases{
      {1, "passed"},                                 // USB disk reporting fixed media
      {2, "passed"},                                 // FireWire disk
      {3, "passed"},                                 // removable media on an internal bus
      {32, "passed"},                                // SD card in an MMC host
      {33, "Drive is not removable: /dev/mmcblk1"},  // eMMC
      {0, "Drive is not removable: /dev/sda"},       // internal SATA
      {48, "Drive is not removable: /dev/nvme0n1"},  // internal NVMe
      {64, "Drive is not removable: /dev/loop0"},    // loop devices are never cards
      {7, "Security check failed: Failed to open /dev/sdh for query"},
      {99, "Security check failed: Failed to open /dev/PhysicalDrive99 for query"},
  };
  for (const auto& [drive, expected] : cases) {
    EXPECT_EQ(refusal(validate_physical_drive(drive, guards_)), expected) << "drive " << drive;
  }
}

// A passing drive logs its report line and then the pass line. A refused drive logs only its
// report line, so two calls yield these three messages.
TEST_F(LinuxGuards, LogsWhatTheDriveReports) {
  LogCapture log;
  ASSERT_TRUE(validate_physical_drive(1, guards_));
  ASSERT_FALSE(validate_physical_drive(48, guards_));
  EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                "/dev/sdb removable_media=false, bus_type=7, is_allowed_bus=true",
                                "Security check passed for PhysicalDrive1",
                                "/dev/nvme0n1 removable_media=false, bus_type=17, is_allowed_bus=false",
                            }));
  EXPECT_TRUE(
      log.contains(LogLevel::info, "fake_format::security::windows", "Security check passed for PhysicalDrive1"));
}

// Admitting loop devices lets drive 64 through but leaves the internal SATA disk refused.
TEST_F(LinuxGuards, LoopDevicesPassOnlyWhenAdmitted) {
  guards_.allow_loop_devices = true;
  EXPECT_EQ(refusal(validate_physical_drive(64, guards_)), "passed");
  EXPECT_EQ(refusal(validate_physical_drive(0, guards_)), "Drive is not removable: /dev/sda");
}

TEST_F(LinuxGuards, ADriveMissingItsRemovableAttributeFailsTheQuery) {
  // Without the removable attribute the drive's report cannot be built. The guard then answers
  // with the query error instead of a removability refusal.
  std::filesystem::remove(folder_.path() / "block" / "sdb" / "removable");
  EXPECT_EQ(refusal(validate_physical_drive(1, guards_)), "Security check failed: IOCTL failed");
}

// The block device under / as the mount table names it, or nothing when / is not on one.
std::optional<dev_t> root_block_device() {
  std::ifstream mounts("/proc/self/mounts");
  std::string line, root_source;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string source, target;
    fields >> source >> target;
    // Later entries overwrite earlier ones, so the last mount on / is the one kept.
    if (target == "/") root_source = source;
  }
  struct stat status {};
  // There is no result when no entry targets /, when the source cannot be stat'ed, or when the
  // source is not a block device, as with a virtual root file system.
  if (root_source.empty() || ::stat(root_source.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return std::nullopt;
  return status.st_rdev;
}

// sde is set up as a removable USB disk that carries the root file system's device number, so only
// the system-disk rule can refuse it. Drive 4 names sde, following the sda-to-sdd numbering above.
TEST_F(LinuxGuards, TheDriveHoldingTheRootFileSystemIsRefusedEvenOnUsb) {
  const auto root = root_block_device();
  if (!root) GTEST_SKIP() << "/ is not on a block device here";
  // The root's number is written in the same major:minor form the other disks are given.
  const std::string number = std::to_string(major(*root)) + ":" + std::to_string(minor(*root));
  sysfs_.add_disk("sde", paths::usb, true, number);
  LogCapture log;
  EXPECT_EQ(refusal(validate_physical_drive(4, guards_)), "Drive is not removable: /dev/sde");
  EXPECT_TRUE(
      log.contains(LogLevel::warn, "fake_format::security::windows", "Rejecting operation on system disk /dev/sde"));
}

TEST_F(LinuxGuards, VolumeCheck) {
  LogCapture log;
  // / is refused as a protected drive. A path with no mount behind it gets the unexpected type 1
  // reply. A relative path is rejected as an invalid mount point.
  EXPECT_EQ(refusal(validate_volume("/", guards_)), "Drive is not removable: /  is a protected system drive");
  EXPECT_TRUE(
      log.contains(LogLevel::warn, "fake_format::security::windows", "Rejecting operation on protected drive /"));
  EXPECT_EQ(refusal(validate_volume("/corvane-no-such-mount", guards_)),
            "Drive is not removable: /corvane-no-such-mount  has unexpected type 1");
  EXPECT_EQ(refusal(validate_volume("media/card", guards_)), "Invalid drive: Invalid mount point: media/card");
}

TEST_F(LinuxGuards, AMemoryFileSystemHasAnUnexpectedType) {
  // Mounting a small tmpfs needs root. The result is taken and the file system unmounted before
  // the expectation runs, so a failing check cannot leave the mount behind in the temporary
  // folder.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const auto mount_point = folder_.path() / "ram";
  std::filesystem::create_directory(mount_point);
  ASSERT_EQ(::mount("corvane-test", mount_point.c_str(), "tmpfs", 0, "size=64k"), 0);
  const auto result = validate_volume(mount_point.string(), guards_);
  ::umount2(mount_point.c_str(), 0);
  EXPECT_EQ(refusal(result), "Drive is not removable: " + mount_point.string() + "  has unexpected type 6");
}
#else
TEST(WindowsVolumeGuard, ProtectedLettersAndUnexpectedTypes) {
  LogCapture log;
  // Letters match regardless of case and are reported upper-case with a colon. "1" is not a
  // letter, so it fails as an invalid drive instead of being looked up.
  EXPECT_EQ(refusal(validate_volume("c")), "Drive is not removable: C:  is a protected system drive");
  EXPECT_EQ(refusal(validate_volume("C")), "Drive is not removable: C:  is a protected system drive");
  EXPECT_TRUE(
      log.contains(LogLevel::warn, "fake_format::security::windows", "Rejecting operation on protected drive C"));
  EXPECT_EQ(refusal(validate_volume("Q")), "Drive is not removable: Q:  has unexpected type 1");
  EXPECT_EQ(refusal(validate_volume("1")), "Invalid drive: Invalid drive letter: 1");
}

TEST(WindowsVolumeGuard, AFixedVolumeOtherThanCPasses) {
  // Wine maps Z: to the host's root folder, a fixed drive.
  LogCapture log;
  EXPECT_EQ(refusal(validate_volume("Z")), "passed");
  // A pass logs the volume together with the type it reported, here 3.
  EXPECT_TRUE(
      log.contains(LogLevel::info, "fake_format::security::windows", "Security check passed for volume Z:  (type=3)"));
}
#endif

}  // namespace
}  // namespace corvane::service
