/*
 * Renders a LogRecord as text: a one-line form with the local time, level, message and logger
 * name, and a multi-line form that adds the error and one stack trace.
 */
#include "features/logging/log_record_formatter.h"

#include <QDateTime>

#include <chrono>

namespace corvane::app {

namespace {

QString localTimeText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto sinceEpoch = time.time_since_epoch();
  // floor, not truncation, keeps the microsecond part non-negative for times before the epoch. For
  // example, -1.5 s becomes -2 s plus 500000 µs.
  auto wholeSeconds = floor<seconds>(sinceEpoch);
  const auto micros = duration_cast<microseconds>(sinceEpoch - wholeSeconds).count();
  const auto local = QDateTime::fromSecsSinceEpoch(wholeSeconds.count(), Qt::LocalTime);
  return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.")) +
         QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
}

}  // namespace

QString formatLogLine(const LogRecord& record) {
  return QStringLiteral("%1 | %2 | %3 | %4")
      .arg(localTimeText(record.time), levelName(record.level), record.message, record.loggerName);
}

QString formatLogRecord(const LogRecord& record) {
  QString text = formatLogLine(record);
  if (record.error) {
    text += QStringLiteral("\n### ") + record.error->kind + QStringLiteral(": ") + record.error->text;
  }
  auto trace = record.stackTrace;
  // The record's own trace wins, and the error's trace is used only when the record has none, so
  // at most one trace is printed.
  if (!trace && record.error) {
    trace = record.error->stackTrace;
  }
  if (trace) {
    text += QLatin1Char('\n') + *trace;
  }
  return text;
}

}  // namespace corvane::app
