#pragma once
// The service's life: registration with the service manager, the service mode with its start-up and stop
// sequence, and the console mode.
#include <expected>
#include <filesystem>
#include <string>

#include "pipe_server/pipe_server.h"

namespace corvane::service {

std::expected<void, std::string> install();
std::expected<void, std::string> uninstall();

// Runs as the system service until the service manager stops it. Fails at once when the service manager did not
// start this process.
std::expected<void, std::string> run_service_mode(RequestHandler handle_request);

// Serves requests in the foreground, logging to the console and "{temporary folder}/corvane_service.log".
// Returns only the failure that ended the pipe server.
std::string run_console_mode(const RequestHandler& handle_request);

// Creates the log folder; only a folder that did not exist before gets restricted rights. A failure to restrict
// them is a warning on the error stream.
std::expected<void, std::string> prepare_log_folder(const std::filesystem::path& folder);

}  // namespace corvane::service
