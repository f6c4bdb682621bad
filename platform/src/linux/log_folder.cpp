/*
 * The service log folder comes from CORVANE_SERVICE_LOG_DIR, or /var/log/corvane when that is
 * unset or empty; restricting a folder sets mode 0700, owner only.
 */
#include "corvane/platform/log_folder.h"

#include <sys/stat.h>

#include <cstdlib>

#include "corvane/platform/system_error.h"

namespace corvane::platform {

std::string service_log_folder() {
  const char* folder = std::getenv("CORVANE_SERVICE_LOG_DIR");
  return folder != nullptr && *folder != '\0' ? folder : "/var/log/corvane";
}

std::expected<void, std::string> restrict_folder_to_administrators(const std::string& folder) {
  if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected("chmod 0700 failed: " + system_error_text(last_system_error()));
  return {};
}

}  // namespace corvane::platform
