#pragma once
// Per-user folders the programs keep their data in.
#include <expected>
#include <string>

namespace corvane::platform {

// The user's roaming application-data folder, UTF-8. Windows: the known folder RoamingAppData.
// Linux: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
std::expected<std::string, std::string> roaming_app_data_folder();

}  // namespace corvane::platform
