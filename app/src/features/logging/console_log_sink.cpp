/*
 * Writes each log record, formatted by formatLogRecord, as one UTF-8 line to the given stream,
 * wrapped in an ANSI colour chosen by level when colouring is on, and flushes after every line so
 * each record appears at once.
 */
#include "features/logging/console_log_sink.h"

#include "features/logging/log_record_formatter.h"

#ifdef Q_OS_WIN
#include <io.h>
#define CORVANE_ISATTY _isatty
#define CORVANE_FILENO _fileno
#else
#include <unistd.h>
#define CORVANE_ISATTY isatty
#define CORVANE_FILENO fileno
#endif

namespace corvane::app {

namespace {

// ANSI colours; INFO keeps the terminal's own colour.
const char* colourOf(LogLevel level) {
  // Checks run from the highest level down, so each level takes the first band it reaches; levels
  // below info fall through to the last colour.
  if (level >= LogLevel::shout) return "\x1b[1;31m";
  if (level >= LogLevel::severe) return "\x1b[31m";
  if (level >= LogLevel::warning) return "\x1b[33m";
  if (level >= LogLevel::info) return "";
  return "\x1b[90m";
}

}  // namespace

ConsoleLogSink::ConsoleLogSink(std::FILE* out, bool coloured) : out_(out), coloured_(coloured) {}

std::shared_ptr<ConsoleLogSink> ConsoleLogSink::forStandardOutput() {
  return std::make_shared<ConsoleLogSink>(stdout, CORVANE_ISATTY(CORVANE_FILENO(stdout)) != 0);
}

void ConsoleLogSink::publish(const LogRecord& record) {
  const QByteArray text = formatLogRecord(record).toUtf8();
  const char* colour = coloured_ ? colourOf(record.level) : "";
  // The reset is written only after a non-empty colour, so info lines and uncoloured output carry
  // no escape codes at all.
  const char* reset = *colour != '\0' ? "\x1b[0m" : "";
  std::fprintf(out_, "%s%s%s\n", colour, text.constData(), reset);
  std::fflush(out_);
}

}  // namespace corvane::app
