/*
 * Finds the per-user data folder the XDG way: XDG_DATA_HOME when it is an absolute path, otherwise
 * .local/share under the home folder.
 */
#include "corvane/platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace corvane::platform {

namespace {

const char* home_folder() {
  // HOME is used only when it is absolute. Otherwise the password entry for the real user id
  // supplies the home folder, or nothing if there is none.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_dir : nullptr;
}

}  // namespace

std::expected<std::string, std::string> roaming_app_data_folder() {
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home != nullptr && data_home[0] == '/') {
    return data_home;
  }
  const char* home = home_folder();
  if (home == nullptr) return std::unexpected("Roaming application data folder: the user has no home folder");
  return std::string(home) + "/.local/share";
}

}  // namespace corvane::platform
