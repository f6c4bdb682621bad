/*
 * Checks the scheme that maps Linux block device names to drive numbers and back, and the physical
 * drive paths built from those numbers. On Linux, sda–sdz take 0–25, mmcblk0–15 take 32–47,
 * nvme0n1–nvme15n1 take 48–63 and loop0–15 take 64–79. On Windows a number just becomes a
 * PhysicalDrive path.
 */
#include "corvane/platform/drive_number.h"

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

#ifdef _WIN32
TEST(DriveNumber, WindowsPathIsPhysicalDrive) {
  EXPECT_EQ(physical_drive_path(0), "\\\\.\\PhysicalDrive0");
  EXPECT_EQ(physical_drive_path(99), "\\\\.\\PhysicalDrive99");
}
#else
// Each case is checked in both directions, and its path must be the device name under /dev/.
TEST(DriveNumber, SchemeMapsBothWays) {
  const struct {
    const char* name;
    std::uint32_t number;
  } cases[] = {{"sda", 0},      {"sdz", 25},      {"mmcblk0", 32}, {"mmcblk15", 47},
               {"nvme0n1", 48}, {"nvme15n1", 63}, {"loop0", 64},   {"loop15", 79}};
  for (const auto& c : cases) {
    EXPECT_EQ(drive_number_for_device_name(c.name), c.number) << c.name;
    EXPECT_EQ(device_name_for_drive_number(c.number), c.name) << c.number;
    EXPECT_EQ(physical_drive_path(c.number), std::string("/dev/") + c.name);
  }
}

// Partitions, second namespaces, leading zeros, indices above 15 and numbers in the gaps have no
// mapping. A number outside the scheme still gets a path, under the PhysicalDrive name.
TEST(DriveNumber, OutsideTheSchemeHasNoMapping) {
  for (const char* name : {"sda1", "sdaa", "mmcblk16", "mmcblk0p1", "nvme0n1p1", "nvme0n2", "loop16", "loop01",
                           "loop", "dm-0", "md0", "sr0", ""}) {
    EXPECT_EQ(drive_number_for_device_name(name), std::nullopt) << name;
  }
  for (std::uint64_t number : {26ull, 31ull, 80ull, 99ull, 4294967297ull}) {
    EXPECT_EQ(device_name_for_drive_number(number), std::nullopt) << number;
  }
  EXPECT_EQ(physical_drive_path(85), "/dev/PhysicalDrive85");
}
#endif

}  // namespace
}  // namespace corvane::platform
