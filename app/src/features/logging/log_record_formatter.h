#pragma once
// The one text form of a log record, shared by the console, the log file and the crash-report breadcrumbs.
#include "features/logging/logger.h"

#include <QString>

namespace corvane::app {

// "{time} | {LEVEL} | {message} | {logger}", time local as "YYYY-MM-DD HH:MM:SS.ffffff".
QString formatLogLine(const LogRecord& record);

// The line above, then "### {kind}: {text}" when the record has an error, then the stack trace: the
// record's own, else the error's. Lines are joined by '\n', with no line break at the end.
QString formatLogRecord(const LogRecord& record);

}  // namespace corvane::app
