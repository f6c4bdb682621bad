/*
 * Sets and unsets environment variables for the span of a ScopedEnvironment object. Each change
 * first records the variable's earlier value or absence. The destructor replays the records in
 * reverse, setting or unsetting each name back to what it was.
 */
#pragma once
// Environment variables set for the span of a test (and for the children it starts), restored afterwards.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

inline void set_environment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

// On Windows, _putenv_s with an empty value removes the variable.
inline void unset_environment(const std::string& name) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), "");
#else
  ::unsetenv(name.c_str());
#endif
}

class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  // Restores in reverse order. If a name was changed twice, the first record, which holds the
  // value from before the object existed, is applied last and wins.
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) set_environment(it->first, *it->second);
      else unset_environment(it->first);
    }
  }
  // Records before changing, so a later set of the same name cannot lose the original value.
  void set(const std::string& name, const std::string& value) {
    save(name);
    set_environment(name, value);
  }
  void unset(const std::string& name) {
    save(name);
    unset_environment(name);
  }
  // The children's temporary folder.
  void set_temporary_folder(const std::filesystem::path& folder) {
    // Sets all three names, so a child finds the folder whichever variable it reads.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) set(name, folder.string());
  }

private:
  void save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // A null getenv result is stored as nullopt, which the destructor turns into an unset rather
    // than an empty value.
    saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }
  // Records in call order, duplicates included.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace corvane::testing
