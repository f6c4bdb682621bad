/*
 * Implements level names, the conversion of caught exceptions into LogError values, and the
 * process-wide LogRouter. The router stamps each record with its clock and hands it to every
 * registered sink. Logger objects hold only a name and forward every call to
 * LogRouter::instance(), so all loggers share one sink list, one clock and one lock.
 */
#include "features/logging/logger.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace corvane::app {

QString levelName(LogLevel level) {
  switch (level) {
    case LogLevel::finest: return QStringLiteral("FINEST");
    case LogLevel::finer: return QStringLiteral("FINER");
    case LogLevel::fine: return QStringLiteral("FINE");
    case LogLevel::config: return QStringLiteral("CONFIG");
    case LogLevel::info: return QStringLiteral("INFO");
    case LogLevel::warning: return QStringLiteral("WARNING");
    case LogLevel::severe: return QStringLiteral("SEVERE");
    case LogLevel::shout: return QStringLiteral("SHOUT");
  }
  // Values outside the enumerators print as their number, so a level cast from 850 prints as
  // "850".
  return QString::number(static_cast<int>(level));
}

namespace {

// "corvane::app::DiskFormatException" -> "DiskFormatException".
QString shortTypeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates with malloc, so the buffer is released with std::free. When it fails,
  // status is non-zero and the raw mangled name is used instead.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
  const auto templateStart = name.indexOf(QLatin1Char('<'));
  // Searches backwards for the last "::" before any template argument list, so "ns::Box<ns::Item>"
  // gives "Box<ns::Item>". With no '<', templateStart is -1 and the search starts at the end, so
  // "a::B" gives "B".
  const auto scopeEnd = name.lastIndexOf(QStringLiteral("::"), templateStart);
  return scopeEnd < 0 ? name : name.mid(scopeEnd + 2);
}

}  // namespace

LogError LogError::fromException(const std::exception& error) {
  return LogError{shortTypeName(typeid(error)), QString::fromUtf8(error.what()), std::nullopt};
}

LogError LogError::fromCurrentException() {
  try {
    // Rethrows the exception currently being handled. Outside a catch block there is none, and
    // std::terminate is called.
    throw;
  } catch (const std::exception& error) {
    return fromException(error);
  } catch (...) {
    return LogError{QStringLiteral("UnknownException"), QStringLiteral("unknown exception"), std::nullopt};
  }
}

LogRouter& LogRouter::instance() {
  static LogRouter router;
  return router;
}

void LogRouter::addSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(std::move(sink));
}

void LogRouter::removeSink(const std::shared_ptr<LogSink>& sink) {
  std::lock_guard lock(mutex_);
  std::erase(sinks_, sink);
}

void LogRouter::setClock(std::shared_ptr<IClock> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

void LogRouter::publish(LogLevel level, const QString& loggerName, const QString& message,
                        std::optional<LogError> error, std::optional<QString> stackTrace) {
  // The level filter runs before the lock is taken. With minimumLevel INFO (800), FINE (500)
  // returns at once, while WARNING (900) goes through.
  if (static_cast<int>(level) < static_cast<int>(minimumLevel)) {
    return;
  }
  // The mutex is recursive, so a sink that logs, adds or removes sinks while publishing re-enters
  // on the same thread without deadlock. It also serialises all sinks across threads.
  std::lock_guard lock(mutex_);
  // The parameters come as loggerName then message, but LogRecord stores them as message then
  // loggerName.
  const LogRecord record{level, message, loggerName, clock_->now(), std::move(error), std::move(stackTrace)};
  // A copy: a sink may add or remove sinks while it publishes.
  const auto sinks = sinks_;
  for (const auto& sink : sinks) {
    sink->publish(record);
  }
}

void Logger::log(LogLevel level, const QString& message, std::optional<LogError> error,
                 std::optional<QString> stackTrace) const {
  LogRouter::instance().publish(level, name_, message, std::move(error), std::move(stackTrace));
}

}  // namespace corvane::app
