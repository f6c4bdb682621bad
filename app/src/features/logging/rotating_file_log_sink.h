#pragma once
// The log file: one formatted record per line, rotated by size into numbered generations
// ("Corvane.log.1" is the newest of the older files), closed while nothing is logged.
#include "core/clock.h"
#include "features/logging/logger.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

namespace corvane::app {

class RotatingFileLogSink final : public LogSink {
 public:
  static constexpr qint64 rotateAtBytes = 5'242'880;
  static constexpr int keptGenerations = 50;
  static constexpr std::chrono::seconds rotationCheckInterval{300};
  static constexpr std::chrono::seconds closeAfterIdle{120};

  // Throws std::runtime_error when the file's folder does not exist. Checks the size at once.
  RotatingFileLogSink(QString path, std::shared_ptr<IClock> clock);

  void publish(const LogRecord& record) override;

  // Closes the file when no record came for closeAfterIdle; the next record reopens it. Called
  // periodically by the owner of the sink.
  void closeIfIdle();

 private:
  void _writeRecord(const LogRecord& record);
  bool _open();
  void _checkRotation();
  void _rotate();
  QString _generationPath(int generation) const;

  const QString path_;
  const std::shared_ptr<IClock> clock_;
  std::mutex mutex_;
  QFile file_;
  std::chrono::system_clock::time_point lastCheck_;
  std::chrono::system_clock::time_point lastRecord_;
};

}  // namespace corvane::app
