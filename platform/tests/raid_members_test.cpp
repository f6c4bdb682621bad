/*
 * Tests the two parsers that list RAID member devices: one for mdadm list output and one for the
 * mdstat text format.
 */
#include "corvane/platform/raid_members.h"

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

// The member at index 1 (disk9) has one leading tab and index 3 has no third comma-separated part,
// so both are skipped. Anything after the third part, such as "extra", is dropped. Empty input
// gives an empty list.
TEST(RaidMembers, MdadmListGivesTheThirdPartOfEachMemberLine) {
  const std::string output =
      "/dev/md0:\n"
      "\t\tmember index = 0, state = active, /dev/disk4\n"
      "\tmember index = 1, state = active, /dev/disk9\n"
      "\t\tmember index = 2, state = spare, /dev/disk5, extra\n"
      "\t\tmember index = 3\n";
  EXPECT_EQ(parse_mdadm_list(output), (std::vector<std::string>{"/dev/disk4", "/dev/disk5"}));
  EXPECT_TRUE(parse_mdadm_list("").empty());
}

// The [n] index and (F) suffixes are stripped, the header, blocks and "unused devices" lines are
// ignored, and members come out in array order.
TEST(RaidMembers, MdstatGivesTheMemberDevicesOfEveryArray) {
  const std::string mdstat =
      "Personalities : [raid1] [raid0]\n"
      "md0 : active raid1 sdc1[1] sdb1[0](F)\n"
      "      1046528 blocks super 1.2 [2/2] [UU]\n"
      "md127 : active raid0 nvme0n1p2[0]\n"
      "unused devices: <none>\n";
  EXPECT_EQ(parse_mdstat(mdstat), (std::vector<std::string>{"sdc1", "sdb1", "nvme0n1p2"}));
}

}  // namespace
}  // namespace corvane::platform
