#pragma once
// App logging: one logger per module, named after its main class ("Cards", "Tray"); the root logger's name
// is empty. Every record goes to the outputs attached to the root (console, crash-report breadcrumbs,
// rotating file); records below INFO are dropped.
#include "core/clock.h"

#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corvane::app {

enum class LogLevel : int {
  finest = 300,
  finer = 400,
  fine = 500,
  config = 700,
  info = 800,
  warning = 900,
  severe = 1000,
  shout = 1200,
};

// "INFO", "WARNING", "SEVERE", ...
QString levelName(LogLevel level);

// The failure a record carries: its kind (the exception's type name) and its text, and the trace the
// error brings along, if any.
struct LogError {
  QString kind;
  QString text;
  std::optional<QString> stackTrace;

  static LogError fromException(const std::exception& error);
  // For use inside a catch block.
  static LogError fromCurrentException();

  bool operator==(const LogError&) const = default;
};

struct LogRecord {
  LogLevel level = LogLevel::info;
  QString message;
  QString loggerName;
  std::chrono::system_clock::time_point time;
  std::optional<LogError> error;
  std::optional<QString> stackTrace;

  bool operator==(const LogRecord&) const = default;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void publish(const LogRecord& record) = 0;
};

// The root logger's outputs. Records are handed to the sinks one at a time, so a sink needs no locking of
// its own even when a background worker logs.
class LogRouter {
 public:
  static LogRouter& instance();

  static constexpr LogLevel minimumLevel = LogLevel::info;

  void addSink(std::shared_ptr<LogSink> sink);
  void removeSink(const std::shared_ptr<LogSink>& sink);
  // Time stamps come from this clock (tests give a fixed one).
  void setClock(std::shared_ptr<IClock> clock);

  void publish(LogLevel level, const QString& loggerName, const QString& message,
               std::optional<LogError> error, std::optional<QString> stackTrace);

 private:
  LogRouter() = default;

  std::recursive_mutex mutex_;
  std::vector<std::shared_ptr<LogSink>> sinks_;
  std::shared_ptr<IClock> clock_ = std::make_shared<SystemClock>();
};

class Logger {
 public:
  explicit Logger(QString name) : name_(std::move(name)) {}
  static Logger root() { return Logger(QString()); }

  const QString& name() const { return name_; }

  void log(LogLevel level, const QString& message, std::optional<LogError> error = std::nullopt,
           std::optional<QString> stackTrace = std::nullopt) const;

  void info(const QString& message) const { log(LogLevel::info, message); }
  void warning(const QString& message, std::optional<LogError> error = std::nullopt,
               std::optional<QString> stackTrace = std::nullopt) const {
    log(LogLevel::warning, message, std::move(error), std::move(stackTrace));
  }
  // Written at level SEVERE.
  void error(const QString& message, std::optional<LogError> error = std::nullopt,
             std::optional<QString> stackTrace = std::nullopt) const {
    log(LogLevel::severe, message, std::move(error), std::move(stackTrace));
  }

 private:
  QString name_;
};

}  // namespace corvane::app
