#pragma once
// Service logging: levels error, warn, info, debug, and a target per module ("fake_format::commands").
#include <functional>
#include <string_view>

namespace corvane::service {

enum class LogLevel { error, warn, info, debug };

// Where records go. The lifecycle installs the console and file sinks; tests install a capturing one.
using LogSink = std::function<void(LogLevel level, std::string_view target, std::string_view message)>;
void set_log_sink(LogSink sink);

void log(LogLevel level, std::string_view target, std::string_view message);
inline void log_error(std::string_view target, std::string_view message) { log(LogLevel::error, target, message); }
inline void log_warn(std::string_view target, std::string_view message) { log(LogLevel::warn, target, message); }
inline void log_info(std::string_view target, std::string_view message) { log(LogLevel::info, target, message); }
inline void log_debug(std::string_view target, std::string_view message) { log(LogLevel::debug, target, message); }

}  // namespace corvane::service
