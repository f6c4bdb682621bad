/*
 * Each captured line keeps level, target and message in a mutex-guarded list held by shared_ptr
 * and shared between the installed sink and the accessors, which return copies; copying is deleted
 * because the destructor resets the service's sink.
 */
#pragma once
// Collects the service's log lines for as long as it lives.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log.h"

namespace corvane::testing {

using service::LogLevel;

struct LogLine {
  LogLevel level;
  std::string target;
  std::string message;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  std::vector<std::string> messages() const;
  bool contains(LogLevel level, std::string_view target, std::string_view message) const;

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<LogLine> lines;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace corvane::testing
