#include <cstdio>
#include <filesystem>
#include <memory>

#include "corvane/platform/raid_members.h"

namespace corvane::platform {

std::expected<std::vector<std::string>, std::string> raid_members() {
  constexpr const char* kMdadm = "/usr/local/ridur/bin/mdadm";
  std::error_code error;
  if (!std::filesystem::exists(kMdadm, error)) return std::vector<std::string>{};
  std::unique_ptr<FILE, decltype(&::_pclose)> pipe(::_popen("\"/usr/local/ridur/bin/mdadm\" --list", "r"), &::_pclose);
  if (!pipe) return std::unexpected(std::string("Failed to run ") + kMdadm);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
  if (::_pclose(pipe.release()) != 0) return std::vector<std::string>{};
  return parse_mdadm_list(output);
}

}  // namespace corvane::platform
