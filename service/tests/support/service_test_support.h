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
#include "scoped_environment.h"
#include "temp_dir.h"

namespace corvane::test {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::TempDir;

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
