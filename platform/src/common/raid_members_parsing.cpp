/*
 * Pulls RAID member names out of two text formats, one line at a time, with no state kept between
 * calls.
 */
#include <sstream>

#include "corvane/platform/raid_members.h"

namespace corvane::platform {

std::vector<std::string> parse_mdadm_list(std::string_view output) {
  static constexpr std::string_view kMemberLine = "\t\tmember index = ";
  std::vector<std::string> members;
  std::istringstream lines{std::string(output)};
  // getline removes only '\n', so a '\r' before it stays in the last part of the line.
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(kMemberLine)) continue;
    std::vector<std::string> parts;
    // Splits on ", ". For the line "\t\tmember index = 0, a, /dev/disk2" the parts are "member
    // index = 0" with the tabs, "a" and "/dev/disk2", and parts[2] is kept; the third part runs to
    // the next ", " or to the end of the line.
    for (std::size_t start = 0;;) {
      const auto comma = line.find(", ", start);
      parts.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 2;
    }
    // Member lines with fewer than three parts add nothing.
    if (parts.size() > 2) members.push_back(parts[2]);
  }
  return members;
}

// "md0 : active raid1 sdc1[1] sdb1[0](F)" → sdc1, sdb1.
std::vector<std::string> parse_mdstat(std::string_view text) {
  std::vector<std::string> members;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    // Only the array lines ("md... : ...") are read; the indented status lines below them are
    // skipped.
    if (!line.starts_with("md") || line.find(" : ") == std::string::npos) continue;
    std::istringstream words(line.substr(line.find(" : ") + 3));
    for (std::string word; words >> word;) {
      // "active" and "raid1" have no '[' and a word starting with '[' has bracket 0, so neither
      // adds a member. The kept name is the partition ("sdb1"), not its disk.
      if (const auto bracket = word.find('['); bracket != std::string::npos && bracket > 0) {
        members.push_back(word.substr(0, bracket));
      }
    }
  }
  return members;
}

}  // namespace corvane::platform
