// corvane_service: the Windows service / systemd service, its installer, a console mode and a version probe.
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>

#include "commands/handle_command.h"
#include "corvane/platform/console.h"
#include "lifecycle/lifecycle.h"
#include "pipe_server/command_requests.h"

namespace {

using namespace corvane::service;

int fail(const std::string& error) {
  std::fprintf(stderr, "Error: %s\n", error.c_str());
  return 1;
}

int succeed_with(const std::expected<void, std::string>& outcome, const char* message) {
  if (!outcome) return fail(outcome.error());
  std::puts(message);
  return 0;
}

void print_usage(std::string_view program) {
  const std::string name(program);
  std::printf("Corvane Windows Service v%.*s\n\nUsage:\n", static_cast<int>(kServiceVersion.size()), kServiceVersion.data());
  std::printf("  %s install    - Install the service\n", name.c_str());
  std::printf("  %s uninstall  - Uninstall the service\n", name.c_str());
  std::printf("  %s run        - Run in console mode (for debugging)\n", name.c_str());
  std::printf("  %s -v         - Print version\n", name.c_str());
}

// Only the console mode admits loop devices, and only when asked to: tests use them as cards.
bool loop_devices_requested() {
  const char* value = std::getenv("CORVANE_ALLOW_LOOP_DEVICES");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

int main(int argc, char** argv) {
  // Output lines end in "\n" on every system; the version probe reads them byte for byte.
  corvane::platform::use_binary_standard_output();
  if (argc < 2) {
    if (auto served = run_service_mode(command_request_handler({})); !served) return fail(served.error());
    // The pipe thread is not joined; leave without running static destructors under it.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  const std::string_view command = argv[1];
  if (command == "install") return succeed_with(install(), "Service installed successfully");
  if (command == "uninstall") return succeed_with(uninstall(), "Service uninstalled successfully");
  if (command == "run")
    return fail(run_console_mode(command_request_handler(GuardSettings{.allow_loop_devices = loop_devices_requested()})));
  if (command == "-v" || command == "--version" || command == "version") {
    std::printf("%.*s\n", static_cast<int>(kServiceVersion.size()), kServiceVersion.data());
    return 0;
  }
  print_usage(argv[0]);
  return 0;
}
