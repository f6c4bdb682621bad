/*
 * Lists RAID arrays by running a fixed mdadm binary with --list and parsing its captured output.
 */
#include "corvane/platform/raid_members.h"

#include <filesystem>

#include "corvane/platform/child_process.h"

namespace corvane::platform {

std::expected<std::vector<std::string>, std::string> raid_members() {
  const std::string mdadm = "/usr/local/ridur/bin/mdadm";
  std::error_code error;
  // No binary means no arrays, not an error; the error_code form keeps exists from throwing.
  if (!std::filesystem::exists(mdadm, error)) return std::vector<std::string>{};
  auto child = ChildProcess::start(mdadm, {"--list"}, ChildOutput::captured);
  if (!child) return std::unexpected("Failed to run " + mdadm + ": " + child.error());
  auto outcome = child->wait();
  if (!outcome) return std::unexpected("Failed to run " + mdadm + ": " + outcome.error());
  // A failed listing is also treated as no arrays; only start and wait failures become errors.
  if (outcome->exit_code != 0) return std::vector<std::string>{};
  return parse_mdadm_list(outcome->output);
}

}  // namespace corvane::platform
