#pragma once
// Disks that are members of software RAID sets: a card reader never hands out such a disk as a card.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// Members as device names. Linux reads /proc/mdstat and names each member's disk "/dev/disk{N}" (N the drive
// number); Windows runs "/usr/local/ridur/bin/mdadm --list" when that tool exists (it never does there).
// No RAID support or a tool that exits non-zero gives an empty list; an error only when reading failed.
std::expected<std::vector<std::string>, std::string> raid_members();

// Members from the output of "mdadm --list": lines beginning with two tabs and "member index = ", split at
// ", ", third part.
std::vector<std::string> parse_mdadm_list(std::string_view output);

// Device names of the members in /proc/mdstat's text ("sdb1", "sdc1").
std::vector<std::string> parse_mdstat(std::string_view text);

}  // namespace corvane::platform
