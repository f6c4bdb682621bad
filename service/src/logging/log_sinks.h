#pragma once
// The service's log outputs: the line format, the console and the append-only log file.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "logging/log.h"

namespace corvane::service {

// "14:02:11 [INFO] message\n"; debug records add the thread number and the target:
// "14:02:11 [DEBUG] (4242) fake_format::pipe_server: message\n". The time is UTC.
std::string format_log_line(LogLevel level, std::string_view target, std::string_view message,
                            std::chrono::system_clock::time_point time, std::uint64_t thread_number);

// Records up to `most_detailed` go to `sink`; the rest are dropped.
LogSink filter_log_level(LogLevel most_detailed, LogSink sink);

// Errors to the error stream, the rest to standard output; the level is coloured on a terminal.
LogSink console_log_sink();

// Appends to the file (created when missing, never truncated); each line is flushed at once.
std::expected<LogSink, std::string> file_log_sink(const std::filesystem::path& path);

// Every record to each of the sinks.
LogSink combine_log_sinks(LogSink first, LogSink second);

}  // namespace corvane::service
