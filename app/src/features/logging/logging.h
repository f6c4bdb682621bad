#pragma once
// Sets up the app's log outputs for the run and writes the start-up lines.
#include "core/app_context.h"
#include "features/logging/logger.h"
#include "features/logging/rotating_file_log_sink.h"

#include <QTimer>

#include <memory>
#include <vector>

namespace corvane::app {

class Logging {
 public:
  // Attaches the console, the crash-report breadcrumbs and the rotating file at getLogPath() to the root
  // logger, then writes "Starting app version ...", "Platform: ..." and "Executable: ..." at INFO.
  // Throws std::runtime_error when the log folder does not exist. The outputs stay attached while the
  // returned object lives.
  static std::unique_ptr<Logging> configureLogging(const AppContext& context);

  ~Logging();
  Logging(const Logging&) = delete;
  Logging& operator=(const Logging&) = delete;

 private:
  Logging() = default;

  std::vector<std::shared_ptr<LogSink>> sinks_;
  // Lets the file close while nothing is logged.
  QTimer idleCheck_;
};

}  // namespace corvane::app
