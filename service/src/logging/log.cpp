/*
 * Keeps one process-wide sink behind a mutex, and log calls it under that lock, so records from
 * different threads never interleave; with no sink set they are dropped.
 */
#include "logging/log.h"

#include <mutex>

namespace corvane::service {
namespace {

std::mutex sink_mutex;
LogSink current_sink;

}  // namespace

void set_log_sink(LogSink sink) {
  std::lock_guard lock(sink_mutex);
  current_sink = std::move(sink);
}

void log(LogLevel level, std::string_view target, std::string_view message) {
  std::lock_guard lock(sink_mutex);
  if (current_sink) current_sink(level, target, message);
}

}  // namespace corvane::service
