/*
 * Routes service log lines into a shared list while the capture exists: construction installs a
 * sink that appends under the mutex, destruction clears the sink, and readers search a copy taken
 * under the same lock.
 */
#include "support/log_capture.h"

#include <algorithm>

namespace corvane::testing {

LogCapture::LogCapture() {
  // The sink holds its own copy of the shared_ptr, keeping the list alive as long as the sink is
  // kept.
  service::set_log_sink([shared = shared_](LogLevel level, std::string_view target, std::string_view message) {
    std::lock_guard lock(shared->mutex);
    shared->lines.push_back({level, std::string(target), std::string(message)});
  });
}

LogCapture::~LogCapture() { service::set_log_sink({}); }

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lines;
}

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> messages;
  for (const auto& line : lines()) messages.push_back(line.message);
  return messages;
}

bool LogCapture::contains(LogLevel level, std::string_view target, std::string_view message) const {
  const auto all = lines();
  return std::ranges::any_of(all, [&](const LogLine& line) {
    return line.level == level && line.target == target && line.message == message;
  });
}

}  // namespace corvane::testing
