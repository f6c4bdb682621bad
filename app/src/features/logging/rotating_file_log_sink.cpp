/*
 * Appends formatted records to one file and checks its size at most every rotationCheckInterval.
 * At rotateAtBytes the file is shifted into numbered generations and a fresh file is started.
 * publish and closeIfIdle take the same mutex, so they never use the QFile at the same time. The
 * file is opened lazily on the first write and reopened after any close.
 */
#include "features/logging/rotating_file_log_sink.h"

#include "features/logging/log_record_formatter.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

namespace corvane::app {

namespace {

// Failures of the log file itself can only go to the console.
void printFailure(const QString& text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}

}  // namespace

RotatingFileLogSink::RotatingFileLogSink(QString path, std::shared_ptr<IClock> clock)
    : path_(std::move(path)), clock_(std::move(clock)), file_(path_) {
  const QString directory = QFileInfo(path_).absolutePath();
  if (!QDir(directory).exists()) {
    throw std::runtime_error(
        QStringLiteral("When initializing file logger, %1 must exist.").arg(directory).toStdString());
  }
  // The private helpers expect mutex_ to be held. Checking at once means an oversized file left
  // from a previous run rotates before the first record is written.
  std::lock_guard lock(mutex_);
  _checkRotation();
}

void RotatingFileLogSink::publish(const LogRecord& record) {
  std::lock_guard lock(mutex_);
  _writeRecord(record);
  // Rotation is checked after the write and at most every 300 s, so the file can grow past 5242880
  // bytes by whatever is logged in between.
  if (clock_->now() - lastCheck_ >= rotationCheckInterval) {
    _checkRotation();
  }
}

void RotatingFileLogSink::closeIfIdle() {
  std::lock_guard lock(mutex_);
  // With closeAfterIdle at 120 s and the owner's 10 s timer, the file closes between 120 and 130 s
  // after the last record.
  if (file_.isOpen() && clock_->now() - lastRecord_ >= closeAfterIdle) {
    file_.close();
  }
}

void RotatingFileLogSink::_writeRecord(const LogRecord& record) {
  lastRecord_ = clock_->now();
  const QByteArray line = (formatLogRecord(record) + QLatin1Char('\n')).toUtf8();
  // There are two attempts. When the first write or open fails, the file is closed so the second
  // attempt writes through a freshly opened handle. If both fail, the record is dropped and only
  // stderr shows the failure.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    if ((file_.isOpen() || _open()) && file_.write(line) == line.size()) {
      return;
    }
    printFailure(QStringLiteral("Failed to write log file %1: %2").arg(path_, file_.errorString()));
    file_.close();
  }
}

bool RotatingFileLogSink::_open() {
  // Unbuffered: every record is in the file once publish returns.
  return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void RotatingFileLogSink::_checkRotation() {
  // lastCheck_ moves even when the file does not exist, so the next check waits a full interval.
  lastCheck_ = clock_->now();
  const QFileInfo info(path_);
  if (!info.exists()) {
    return;  // no length to read: skip this check
  }
  if (info.size() >= rotateAtBytes) {
    _rotate();
  }
}

void RotatingFileLogSink::_rotate() {
  file_.close();
  // Oldest first, so no generation overwrites a younger one.
  for (int generation = keptGenerations - 1; generation >= 1; --generation) {
    const QString from = _generationPath(generation);
    if (QFileInfo::exists(from)) {
      const QString to = _generationPath(generation + 1);
      // The target is removed first because QFile::rename does not replace an existing file. With
      // keptGenerations at 50, .49 replaces .50, so at most 50 older files remain.
      QFile::remove(to);
      if (!QFile::rename(from, to)) {
        printFailure(QStringLiteral("Failed to rename log file %1 to %2").arg(from, to));
      }
    }
  }
  // Clears the slot for the live file in case a .1 is still present after a failed rename.
  QFile::remove(_generationPath(1));
  if (!QFile::rename(path_, _generationPath(1))) {
    printFailure(QStringLiteral("Failed to rename log file %1 to %2").arg(path_, _generationPath(1)));
  }
  // The marker goes through _writeRecord, not publish, so the non-recursive mutex already held is
  // not locked again. This write opens the new file, and because _writeRecord never checks
  // rotation, it cannot rotate again.
  _writeRecord(LogRecord{LogLevel::info, QStringLiteral("Rotated log."), QStringLiteral("_"), clock_->now(),
                         std::nullopt, std::nullopt});
}

QString RotatingFileLogSink::_generationPath(int generation) const {
  return path_ + QLatin1Char('.') + QString::number(generation);
}

}  // namespace corvane::app
