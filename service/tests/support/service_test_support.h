#pragma once
// Helpers for tests that run the real service and client executables of this build.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corvane/platform/child_process.h"
#include "corvane/platform/process_image.h"
#include "corvane/platform/service_pipe.h"
#include "support/temp_dir.h"

namespace corvane::test {

namespace fs = std::filesystem;
using TempDir = service::testing::TempDir;

inline void set_environment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_environment(const std::string& name) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), "");
#else
  ::unsetenv(name.c_str());
#endif
}

// Sets environment variables for the children a test starts and restores the old values afterwards.
class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) set_environment(it->first, *it->second);
      else unset_environment(it->first);
    }
  }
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
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) set(name, folder.string());
  }

private:
  void save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The folder of the running test binary, where the build puts every executable.
inline fs::path binary_folder() { return fs::path(platform::current_executable_path().value()).parent_path(); }

inline fs::path executable(const fs::path& folder, const std::string& name) {
#ifdef _WIN32
  return folder / (name + ".exe");
#else
  return folder / name;
#endif
}

inline std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline bool file_contains(const fs::path& path, const std::string& text) {
  return read_file(path).find(text) != std::string::npos;
}

inline platform::ProgramOutcome run_captured(const fs::path& program, const std::vector<std::string>& arguments) {
  auto child = platform::ChildProcess::start(program.string(), arguments, platform::ChildOutput::captured);
  if (!child) return platform::ProgramOutcome{-1, "start failed: " + child.error()};
  auto outcome = child->wait();
  if (!outcome) return platform::ProgramOutcome{-1, "wait failed: " + outcome.error()};
  return *outcome;
}

// Lines of a log file with the time and level prefix removed ("12:00:00 [INFO] text" → "text").
inline std::vector<std::string> log_messages(const fs::path& path) {
  std::vector<std::string> messages;
  std::istringstream lines(read_file(path));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto tag_end = line.find("] ");
    messages.push_back(tag_end == std::string::npos ? line : line.substr(tag_end + 2));
  }
  return messages;
}

// corvane_service in console mode ("run") with `folder` as its temporary folder, so its log lands there; on Linux
// its socket lies in that folder too. The process ends with the object.
class ConsoleService {
public:
  explicit ConsoleService(const fs::path& folder) : folder_(folder) {
    environment_.set_temporary_folder(folder);
#ifndef _WIN32
    environment_.set("CORVANE_SERVICE_SOCKET", (folder / "run" / "service.sock").string());
#endif
  }

  // Empty when the service is waiting for clients, else what went wrong.
  std::string start() {
    auto process = platform::ChildProcess::start(executable(binary_folder(), "corvane_service").string(), {"run"},
                                                 platform::ChildOutput::discarded);
    if (!process) return process.error();
    process_.emplace(std::move(*process));
    if (!wait_until([&] { return file_contains(log_path(), "Waiting for client connection..."); }))
      return "service did not start: " + read_file(log_path());
    return {};
  }

  std::string pipe_name() const { return platform::service_pipe_name(); }
  fs::path log_path() const { return folder_ / "corvane_service.log"; }

private:
  fs::path folder_;
  ScopedEnvironment environment_;
  std::optional<platform::ChildProcess> process_;
};

}  // namespace corvane::test
