#pragma once
// Disks that are members of software RAID sets: a card reader never hands out such a disk as a card.
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// Members as "/dev/disk{N}" (N the drive number). Linux reads /proc/mdstat; Windows runs the mdadm tool at
// "/usr/local/ridur/bin/mdadm" when it exists (it never does there). Any failure gives an empty list.
std::vector<std::string> raid_members();

// Members from the output of "mdadm --list": lines beginning with two tabs and "member index = ", split at
// ", ", third part.
std::vector<std::string> parse_mdadm_list(std::string_view output);

// Device names of the members in /proc/mdstat's text ("sdb1", "sdc1").
std::vector<std::string> parse_mdstat(std::string_view text);

}  // namespace corvane::platform
