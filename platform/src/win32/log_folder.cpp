/*
 * Finds the folder for the service's logs under ProgramData and narrows who may use it by running
 * icacls once per step.
 */
#include "corvane/platform/log_folder.h"

#include <windows.h>
#include <shlobj.h>

#include "corvane/platform/child_process.h"
#include "corvane/platform/win32/wide_text.h"

namespace corvane::platform {

std::string service_log_folder() {
  PWSTR program_data = nullptr;
  // Used when the known-folder lookup fails; CoTaskMemFree then receives the still-null pointer,
  // which it accepts.
  std::string folder = R"(C:\ProgramData)";
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &program_data))) folder = to_utf8(program_data);
  ::CoTaskMemFree(program_data);
  return folder + R"(\Corvane)";
}

std::expected<void, std::string> restrict_folder_to_administrators(const std::string& folder) {
  struct Step {
    std::vector<std::string> arguments;
    const char* name;
  };
  // Order matters: inheritance is cut first, so after both grants only SYSTEM and Administrators
  // hold full control, passed on by (OI)(CI) to files and subfolders created inside.
  const Step steps[] = {
      {{folder, "/inheritance:r"}, "icacls /inheritance:r"},
      {{folder, "/grant", "SYSTEM:(OI)(CI)F"}, "icacls grant SYSTEM"},
      {{folder, "/grant", "Administrators:(OI)(CI)F"}, "icacls grant Administrators"},
  };
  for (const auto& step : steps) {
    const auto status = run_program("icacls", step.arguments);
    // A launch failure passes its own text through; a nonzero exit names the step and stops before
    // any later grant runs.
    if (!status) return std::unexpected(status.error());
    if (*status != 0)
      return std::unexpected(std::string(step.name) + " failed with status exit code: " + std::to_string(*status));
  }
  return {};
}

}  // namespace corvane::platform
