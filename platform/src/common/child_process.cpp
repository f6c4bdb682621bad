/*
 * Runs a program to completion and returns its exit code; only a failure to start or to wait is an
 * error.
 */
#include "corvane/platform/child_process.h"

namespace corvane::platform {

std::expected<int, std::string> run_program(const std::string& program, const std::vector<std::string>& arguments) {
  auto child = ChildProcess::start(program, arguments);
  if (!child) return std::unexpected(child.error());
  auto outcome = child->wait();
  if (!outcome) return std::unexpected(outcome.error());
  // A non-zero exit code is still a success here; callers judge it themselves.
  return outcome->exit_code;
}

}  // namespace corvane::platform
