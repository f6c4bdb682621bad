#pragma once
// Records what the app logs while it exists, so tests can check the exact log lines a behaviour writes.
#include "features/logging/logger.h"

#include <QStringList>

#include <memory>
#include <mutex>

namespace corvane::app::testing {

class LogCapture {
 public:
  LogCapture() { LogRouter::instance().addSink(sink_); }
  ~LogCapture() { LogRouter::instance().removeSink(sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // "LEVEL logger: message" of every record so far.
  QStringList lines() const { return sink_->lines(); }
  bool contains(const QString& line) const { return lines().contains(line); }
  qsizetype count(const QString& prefix) const {
    qsizetype matching = 0;
    for (const QString& line : lines()) matching += line.startsWith(prefix) ? 1 : 0;
    return matching;
  }

 private:
  class Sink : public LogSink {
   public:
    void publish(const LogRecord& record) override {
      std::lock_guard lock(mutex_);
      lines_.append(levelName(record.level) + QLatin1Char(' ') + record.loggerName + QStringLiteral(": ") +
                    record.message);
    }
    QStringList lines() const {
      std::lock_guard lock(mutex_);
      return lines_;
    }

   private:
    mutable std::mutex mutex_;
    QStringList lines_;
  };

  std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
};

}  // namespace corvane::app::testing
