/*
 * Checks where roaming_app_data_folder points. On Windows it is the known AppData\Roaming folder.
 * Elsewhere it is XDG_DATA_HOME when that is absolute, and otherwise HOME followed by
 * .local/share.
 */
#include "corvane/platform/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::platform {
namespace {

#ifdef _WIN32
TEST(UserFolders, RoamingAppDataIsTheKnownFolder) {
  const auto folder = roaming_app_data_folder();
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_TRUE(std::filesystem::path(*folder).is_absolute()) << *folder;
  EXPECT_TRUE(folder->ends_with("\\AppData\\Roaming")) << *folder;
  EXPECT_TRUE(std::filesystem::is_directory(*folder)) << *folder;
}
#else
// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  // Remembers any previous value first; a null value unsets the variable instead of setting it.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // Restores the remembered value, or unsets the variable if it was absent before the constructor
  // ran.
  ~ScopedEnvironment() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object, as the string literals here do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserFolders, XdgDataHomeWhenAbsolute) {
  ScopedEnvironment data_home("XDG_DATA_HOME", "/srv/data home");
  EXPECT_EQ(roaming_app_data_folder(), "/srv/data home");
}

TEST(UserFolders, HomeLocalShareOtherwise) {
  ScopedEnvironment home("HOME", "/home/photographer");
  // Unset, empty and relative values are all ignored in the same way and fall back to HOME.
  for (const char* data_home : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    ScopedEnvironment unset("XDG_DATA_HOME", data_home);
    EXPECT_EQ(roaming_app_data_folder(), "/home/photographer/.local/share") << (data_home ? data_home : "unset");
  }
}
#endif

}  // namespace
}  // namespace corvane::platform
