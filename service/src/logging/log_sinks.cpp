/*
 * Turns records into text lines and supplies the sinks that log.cpp can hold: a level filter, the
 * console, an appending file and a combination of two. Each writing sink formats its line at the
 * moment of writing, stamping the current thread number. It flushes after every line, so nothing
 * waits in a buffer when the process ends without running destructors.
 */
#include "logging/log_sinks.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#include "corvane/platform/console.h"
#include "corvane/platform/thread_number.h"

namespace corvane::service {
namespace {

std::string_view level_tag(LogLevel level) {
  switch (level) {
    case LogLevel::error: return "[ERROR]";
    case LogLevel::warn: return "[WARN]";
    case LogLevel::info: return "[INFO]";
    case LogLevel::debug: return "[DEBUG]";
  }
  // Reached only for a value outside the four enumerators.
  return "[INFO]";
}

std::string_view level_colour(LogLevel level) {
  switch (level) {
    case LogLevel::error: return "\x1b[31m";
    case LogLevel::warn: return "\x1b[33m";
    case LogLevel::info: return "\x1b[32m";
    case LogLevel::debug: return "\x1b[34m";
  }
  return "";
}

std::string line_now(LogLevel level, std::string_view target, std::string_view message) {
  return format_log_line(level, target, message, std::chrono::system_clock::now(),
                         platform::current_thread_number());
}

}  // namespace

std::string format_log_line(LogLevel level, std::string_view target, std::string_view message,
                            std::chrono::system_clock::time_point time, std::uint64_t thread_number) {
  // system_clock counts from the UTC epoch, so subtracting the start of the day leaves the UTC
  // time of day; 14:02:11.750 is cut to 14:02:11 by the floor below.
  const auto since_midnight = time - std::chrono::floor<std::chrono::days>(time);
  const std::chrono::hh_mm_ss clock(std::chrono::floor<std::chrono::seconds>(since_midnight));
  // "HH:MM:SS " is nine characters plus the terminator, well within the buffer.
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d ", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  std::string line = prefix;
  line += level_tag(level);
  line += ' ';
  if (level == LogLevel::debug) {
    line += "(" + std::to_string(thread_number) + ") ";
    line += target;
    line += ": ";
  }
  line += message;
  line += '\n';
  return line;
}

LogSink filter_log_level(LogLevel most_detailed, LogSink sink) {
  return [most_detailed, sink = std::move(sink)](LogLevel level, std::string_view target, std::string_view message) {
    // Relies on the enumerator order error < warn < info < debug: with info as the limit, only
    // debug records are dropped.
    if (level <= most_detailed) sink(level, target, message);
  };
}

LogSink console_log_sink() {
  return [](LogLevel level, std::string_view target, std::string_view message) {
    std::FILE* stream = level == LogLevel::error ? stderr : stdout;
    std::string line = line_now(level, target, message);
    if (platform::console_shows_colour(stream)) {
      // The prefix holds only digits, colons and a space, so the first match is always the tag and
      // never text inside the message.
      const auto tag = line.find(level_tag(level));
      // The reset is inserted after the tag first, so the tag's offset still holds for the colour
      // insert; for "14:02:11 [INFO] x" the reset lands at 15, then the colour at 9.
      line.insert(tag + level_tag(level).size(), "\x1b[0m");
      line.insert(tag, level_colour(level));
    }
    std::fputs(line.c_str(), stream);
    std::fflush(stream);
  };
}

std::expected<LogSink, std::string> file_log_sink(const std::filesystem::path& path) {
  // Shared, so every copy of the returned function writes through the one stream.
  auto file = std::make_shared<std::ofstream>(path, std::ios::app);
  if (!*file)
    return std::unexpected("Failed to open log file " + path.string() + ": " +
                           std::error_code(errno, std::generic_category()).message());
  return [file](LogLevel level, std::string_view target, std::string_view message) {
    *file << line_now(level, target, message) << std::flush;
  };
}

LogSink combine_log_sinks(LogSink first, LogSink second) {
  return [first = std::move(first), second = std::move(second)](LogLevel level, std::string_view target,
                                                                 std::string_view message) {
    first(level, target, message);
    second(level, target, message);
  };
}

}  // namespace corvane::service
