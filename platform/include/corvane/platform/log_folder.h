#pragma once
// The folder of the service's log file and its access rights.
#include <expected>
#include <string>

namespace corvane::platform {

// Windows: "C:\ProgramData\Corvane". Linux: $CORVANE_SERVICE_LOG_DIR or "/var/log/corvane".
std::string service_log_folder();

// Leaves the folder to the system and administrators only. Windows: icacls removes inheritance and grants
// SYSTEM and Administrators full control. Linux: mode 0700.
std::expected<void, std::string> restrict_folder_to_administrators(const std::string& folder);

}  // namespace corvane::platform
